/*
 * Performs one blocking HTTPS GET through libcurl, handing the body to the caller's sink piece by
 * piece and returning the HTTP status. Each call sets up its own easy handle, runs it and then
 * reads the outcome in order: a stop by the sink, curl's error code sorted into an HttpFailure,
 * and last the status. A status such as 404 is returned as a value, not as an error.
 */
#include "update/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace nimbra {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
// A transfer slower than this for this long has stalled.
constexpr long kStallBytesPerSecond = 1024;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Lives on the stack of get during the transfer. It takes the sink into curl's C callback and
// brings the sink's refusal back out.
struct Transfer {
  const HttpClient::BodySink* sink;
  bool stopped_by_sink = false;
};

// Called by curl for each piece of the body. Any return other than the full byte count makes curl
// end the transfer, so an accepted piece must report all its bytes.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (!(*transfer->sink)(std::string_view(data, bytes))) {
    transfer->stopped_by_sink = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

HttpFailure failure_kind(CURLcode code, CURL* handle) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected_after = 0;
      // curl uses one code for all timeouts. The connect time stays 0 until a connection is made,
      // which tells a server that was never reached from a transfer that ran out of time later.
      // The handle must still be open for this.
      curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected_after);
      return connected_after == 0 ? HttpFailure::ConnectTimedOut : HttpFailure::TimedOut;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HttpFailure::UntrustedServer;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
      return HttpFailure::SecureChannel;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpFailure::Interrupted;
    // Only https is allowed, and the first address is checked before the request: an
    // unsupported protocol can only come from a redirect.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpFailure::InsecureRedirect;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpFailure::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpFailure::TooLarge;
    default:
      return HttpFailure::Other;
  }
}

}  // namespace

CurlHttpClient::CurlHttpClient(CurlHttpClientOptions options) : options_(std::move(options)) {
  // The global setup must come before any other curl call and runs once per process, however many
  // clients are made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<int, HttpError> CurlHttpClient::get(const HttpRequest& request, const BodySink& on_body) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpError{HttpFailure::Other, "cannot start an HTTP request"});
  CURL* handle = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer transfer{&on_body};

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (!request.accept.empty()) {
    // curl copies the string, so the temporary may go; the list itself must live until the
    // transfer ends.
    headers.reset(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
  }

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Never anything but HTTPS, not even after a redirect.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (options_.trusted_certificates_for_testing) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, options_.trusted_certificates_for_testing->c_str());
    // Clears the default certificate directory, which would otherwise be trusted alongside the
    // given file.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // Zero or less sets no limit on the whole transfer; the connect and stall limits still apply.
  if (request.total_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
  }
  if (request.max_body_bytes > 0) {
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
  if (!options_.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.user_agent.c_str());
  if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(handle);
  // Tested before the code, because a refusal by the sink also comes back as a curl write error,
  // which failure_kind would turn into Other.
  if (transfer.stopped_by_sink) return std::unexpected(HttpError{HttpFailure::Stopped, "the transfer was stopped"});
  if (code != CURLE_OK) {
    // The buffer holds the more detailed text, but curl does not fill it for every error, hence
    // the general text for the code.
    return std::unexpected(HttpError{failure_kind(code, handle),
                                     error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code)});
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

}  // namespace nimbra
