/*
 * Sorts an engine error by its domain text first and its code second, because each GLib domain
 * numbers its codes separately; whatever matches no case becomes other.
 */
#include "platform/load_failure_cause.h"

namespace nimbra {
namespace {

// GIOErrorEnum, GResolverError.
constexpr int kIoErrorTimedOut = 24;
constexpr int kIoErrorConnectionRefused = 39;
constexpr int kResolverErrorNotFound = 0;
constexpr int kResolverErrorTemporaryFailure = 1;

}  // namespace

LoadFailureCause load_failure_cause(std::string_view error_domain, int code) {
  // Every TLS error: the handshake with a plain-http server, an untrusted certificate.
  if (error_domain == "g-tls-error-quark") return LoadFailureCause::tls;
  // Code 39 means a refused connection only in this domain; with the resolver domain it falls
  // through to other.
  if (error_domain == "g-io-error-quark") {
    if (code == kIoErrorConnectionRefused) return LoadFailureCause::connection_refused;
    if (code == kIoErrorTimedOut) return LoadFailureCause::timed_out;
    return LoadFailureCause::other;
  }
  if (error_domain == "g-resolver-error-quark" &&
      (code == kResolverErrorNotFound || code == kResolverErrorTemporaryFailure)) {
    return LoadFailureCause::host_not_found;
  }
  return LoadFailureCause::other;
}

}  // namespace nimbra
