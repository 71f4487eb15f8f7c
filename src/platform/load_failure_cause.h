#pragma once
// Why a page could not be loaded, in the few kinds the user can act on: a TLS failure
// (an https address on a server that speaks only http, or a bad certificate), a refused
// connection, an unknown host, a time-out, an address the engine will not visit.
#include <string_view>

namespace nimbra {

enum class LoadFailureCause {
  other,
  tls,                 // the TLS handshake or the certificate check failed
  connection_refused,  // nothing listens at that address and port
  host_not_found,      // the host name did not resolve
  timed_out,           // the server did not answer in time
  restricted,          // the engine refuses the address (a restricted port)
};

// The cause of an engine error, from its GLib error domain (the quark's text, such as
// "g-io-error-quark") and code. The codes are GIO's enums, which are part of its stable
// ABI.
LoadFailureCause load_failure_cause(std::string_view error_domain, int code);

}  // namespace nimbra
