// The embedded page, served at nimbra://localhost to application views only, and the
// icons the launcher shows (/favicon, gtk_favicon_fetcher.cpp).
#include <optional>
#include <string>
#include <string_view>

#include "platform/asset_catalog.h"
#include "platform/asset_origin.h"
#include "platform/favicon_rules.h"
#include "platform/gtk/embedded_assets.h"
#include "platform/gtk/gtk_favicon_fetcher.h"
#include "platform/gtk/gtk_scheme_response.h"
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kNotApplicationViewMessage = "只有应用界面可以加载 nimbra 页面";

}  // namespace

// Handles a request in one of four ways: a permission error for a requester that is not an
// application view, a hand-over to favicons_, a not-found answer, or the embedded file with status
// 200. The view check comes first, so a refused requester reaches neither the icons nor the files.
void GtkShell::serve_asset(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  guarded_callback("serve_asset", [&] {
    // Only application views may load the embedded page or ask for an icon; content
    // views never.
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    auto view = requester ? self->find_view(requester) : nullptr;
    if (!view || view->kind() != WebViewKind::application) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kNotApplicationViewMessage);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }

    std::optional<std::string> file;
    std::optional<std::string> favicon_query;
    // The ENCODED flag leaves percent escapes in the path and query as they are, so they are not
    // decoded before the path is matched. A URI that does not parse, or one with another host,
    // leaves both optionals empty and ends as not found.
    if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr)) {
      const char* host = g_uri_get_host(uri);
      const char* query = g_uri_get_query(uri);
      if (host && std::string_view(host) == kAssetHost) {
        if (std::string_view(g_uri_get_path(uri)) == kFaviconPath) {
          // A missing query becomes an empty string, so the request still takes the icon route
          // below.
          favicon_query = query ? query : "";
        } else {
          file = asset_file_for_path(g_uri_get_path(uri));
        }
      }
      g_uri_unref(uri);
    }
    if (favicon_query) {
      self->favicons_->serve(request, *favicon_query);
      return;
    }

    const EmbeddedAsset* asset = file ? find_embedded_asset(*file) : nullptr;
    if (!asset) {
      answer_scheme_not_found(request, kAssetContentSecurityPolicy);
      return;
    }
    // The bytes are wrapped without a copy, which works because the asset data is compiled into
    // the program and outlives the response.
    GBytes* body = g_bytes_new_static(asset->data, asset->size);
    answer_scheme_request(request, 200, asset_mime_type(asset->path), body, kAssetContentSecurityPolicy);
    g_bytes_unref(body);
  });
}

}  // namespace nimbra::gtk
