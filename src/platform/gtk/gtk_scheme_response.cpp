/*
 * Builds WebKit responses for custom scheme requests from bytes already in memory. The not-found
 * answer goes through the general one, so both carry the same fixed headers. References made here
 * are dropped here, while the caller keeps its own reference to the body.
 */
#include "platform/gtk/gtk_scheme_response.h"

#include <libsoup/soup.h>

#include <string>

namespace nimbra::gtk {

void answer_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                           std::string_view security_policy) {
  // WebKit and libsoup want null-terminated text, which a string_view does not promise.
  const std::string type(content_type);
  // The stream takes its own reference to the bytes, so the caller may release `body` right after
  // the call.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), soup_status_get_phrase(static_cast<guint>(status)));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(security_policy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void answer_scheme_not_found(WebKitURISchemeRequest* request, std::string_view security_policy) {
  static const char kNotFound[] = "Not Found";
  // The size leaves out the terminating null, so 9 bytes are sent; the array is static because the
  // bytes are not copied.
  GBytes* body = g_bytes_new_static(kNotFound, sizeof(kNotFound) - 1);
  answer_scheme_request(request, 404, "text/plain", body, security_policy);
  g_bytes_unref(body);
}

}  // namespace nimbra::gtk
