#include "platform/load_failure_cause.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace nimbra {
namespace {

// The errors WebKitGTK hands its load-failed signal, built from GIO's own domains and
// codes (so the numbers the rule holds are checked against GIO's).
TEST(LoadFailureCause, EngineErrorsByDomainAndCode) {
  struct Case {
    const char* name;
    GQuark domain;
    int code;
    LoadFailureCause cause;
  };
  const Case cases[] = {
      {"an https address on a plain-http server", G_TLS_ERROR, G_TLS_ERROR_MISC, LoadFailureCause::tls},
      {"not TLS at all", G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, LoadFailureCause::tls},
      {"an untrusted certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailureCause::tls},
      {"nothing listening", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailureCause::connection_refused},
      {"no answer in time", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailureCause::timed_out},
      {"an unknown host", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailureCause::host_not_found},
      {"no name server reachable", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       LoadFailureCause::host_not_found},
      {"a resolver fault", G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, LoadFailureCause::other},
      {"an unreachable network", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailureCause::other},
      {"a connection closed midway", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailureCause::other},
      // The engine's own domain reuses small numbers for other things.
      {"an engine error with a refused-like code", g_quark_from_static_string("WebKitNetworkError"),
       G_IO_ERROR_CONNECTION_REFUSED, LoadFailureCause::other},
      {"an engine transport error", g_quark_from_static_string("WebKitNetworkError"), 300, LoadFailureCause::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_failure_cause(g_quark_to_string(c.domain), c.code), c.cause) << c.name;
  }
}

}  // namespace
}  // namespace nimbra
