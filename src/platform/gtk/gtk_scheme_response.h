#pragma once
// Answers a request of the application's own scheme with a status, a type, a body and
// the headers every answer carries (its security policy, no sniffing, no caching).
#include <glib.h>

#include <string_view>

#include "platform/gtk/gtk_toolkit.h"

namespace nimbra::gtk {

// `body` is kept (not copied) until WebKit has read it.
void answer_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                           std::string_view security_policy);

// 404 with a short plain text.
void answer_scheme_not_found(WebKitURISchemeRequest* request, std::string_view security_policy);

}  // namespace nimbra::gtk
