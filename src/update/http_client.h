#pragma once
// The one thing updates need from the network: an HTTPS GET whose body arrives in pieces.
// Behind an interface so tests can script the answers.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace nimbra {

struct HttpRequest {
  std::string url;
  std::string accept;  // the Accept header; empty for none
  // The whole transfer's limit; zero for none (a download is limited by the stall time).
  std::chrono::seconds total_timeout{0};
  // Larger bodies are refused, if possible before they arrive.
  uint64_t max_body_bytes = 0;
};

// Why a request got no complete answer, in the terms the user is told about.
enum class HttpFailure {
  CannotConnect,     // the host name did not resolve, or the connection was refused or unreachable
  ConnectTimedOut,   // no connection within the connect time
  TimedOut,          // connected, but the answer stalled or took too long
  UntrustedServer,   // the server's certificate or host name did not verify
  SecureChannel,     // any other TLS failure
  Interrupted,       // the connection broke before the answer was complete
  InsecureRedirect,  // a redirect to an address that is not https
  TooManyRedirects,
  TooLarge,          // the body is larger than the request's limit
  Stopped,           // the body sink stopped the transfer
  Other,
};

struct HttpError {
  HttpFailure kind = HttpFailure::Other;
  std::string detail;  // the transport's own words, for the rare failure of kind Other
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Receives the body; returning false stops the transfer and fails the request.
  using BodySink = std::function<bool(std::string_view piece)>;

  // Follows redirects and answers the final HTTP status; fails only when no complete
  // answer arrived (network, TLS, time-out, or the sink stopped it).
  virtual std::expected<int, HttpError> get(const HttpRequest& request, const BodySink& on_body) = 0;
};

}  // namespace nimbra
