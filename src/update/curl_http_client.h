#pragma once
// HttpClient over libcurl: HTTPS only (redirects too), certificates and host names always
// verified against the system's trust store.
#include <filesystem>
#include <optional>
#include <string>

#include "update/http_client.h"

namespace nimbra {

struct CurlHttpClientOptions {
  std::string user_agent;
  // Trust only the certificates in this file instead of the system store. For tests that
  // run their own certificate authority; production leaves it empty.
  std::optional<std::filesystem::path> trusted_certificates_for_testing;
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlHttpClientOptions options);

  std::expected<int, HttpError> get(const HttpRequest& request, const BodySink& on_body) override;

 private:
  CurlHttpClientOptions options_;
};

}  // namespace nimbra
