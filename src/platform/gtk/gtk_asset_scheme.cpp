// The embedded page, served at nimbra://localhost to application views only.
#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/asset_catalog.h"
#include "platform/asset_origin.h"
#include "platform/gtk/embedded_assets.h"
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kNotApplicationViewMessage = "只有应用界面可以加载 nimbra 页面";

}  // namespace

void GtkShell::serve_asset(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  guarded_callback("serve_asset", [&] {
    // Only application views may load the embedded page; content views never.
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    auto view = requester ? self->find_view(requester) : nullptr;
    if (!view || view->kind() != WebViewKind::application) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kNotApplicationViewMessage);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }

    std::optional<std::string> file;
    if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr)) {
      const char* host = g_uri_get_host(uri);
      if (host && std::string_view(host) == kAssetHost) file = asset_file_for_path(g_uri_get_path(uri));
      g_uri_unref(uri);
    }
    const EmbeddedAsset* asset = file ? find_embedded_asset(*file) : nullptr;

    static const char kNotFound[] = "Not Found";
    GInputStream* stream = g_memory_input_stream_new_from_data(asset ? static_cast<const void*>(asset->data)
                                                                     : static_cast<const void*>(kNotFound),
                                                               asset ? asset->size : sizeof(kNotFound) - 1, nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, asset ? static_cast<gint64>(asset->size) : sizeof(kNotFound) - 1);
    g_object_unref(stream);
    if (asset) {
      webkit_uri_scheme_response_set_status(response, 200, "OK");
      webkit_uri_scheme_response_set_content_type(response, std::string(asset_mime_type(asset->path)).c_str());
    } else {
      webkit_uri_scheme_response_set_status(response, 404, "Not Found");
      webkit_uri_scheme_response_set_content_type(response, "text/plain");
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type",
                                asset ? std::string(asset_mime_type(asset->path)).c_str() : "text/plain");
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(kAssetContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  });
}

}  // namespace nimbra::gtk
