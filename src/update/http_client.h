#pragma once
// The one thing updates need from the network: an HTTPS GET whose body arrives in pieces.
// Behind an interface so tests can script the answers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

struct HttpRequest {
  std::string url;
  std::string accept;  // the Accept header; empty for none
  // The whole transfer's limit; zero for none (a download is limited by the stall time).
  std::chrono::seconds total_timeout{0};
  // Larger bodies are refused, if possible before they arrive.
  uint64_t max_body_bytes = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Receives the body; returning false stops the transfer and fails the request.
  using BodySink = std::function<bool(std::string_view piece)>;

  // Follows redirects and answers the final HTTP status; fails only when no complete
  // answer arrived (network, TLS, time-out, or the sink stopped it).
  virtual Result<int> get(const HttpRequest& request, const BodySink& on_body) = 0;
};

}  // namespace nimbra
