// The WebKit context every view shares: website data, the embedded page's scheme with
// the launcher's icons, downloads; and the settings of the application views.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/asset_origin.h"
#include "platform/data_directory.h"
#include "platform/favicon_cache.h"
#include "platform/gtk/gtk_shell_impl.h"
#include "platform/page_memory_limit.h"

namespace nimbra::gtk {

void GtkShell::prepare_web_context() {
  // Website data lives in the data directory; without one the data stays in memory.
  if (data_directory_) {
    const auto base = *data_directory_ / "webkit";
    const std::string data_dir = (base / "data").string();
    const std::string cache_dir = (base / "cache").string();
    data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    const std::string cookies = (base / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager_.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  // A page that takes more than its share of memory is stopped (the window then says so)
  // instead of taking the machine down. Checked every 15 seconds: a check reads the
  // process's whole memory map (smaps), which every 5 seconds made an idle web process
  // cost about 0.4 % of a core; a page growing 100 MB a second is still stopped within
  // 1.5 GB of its share (a quarter of the machine's memory).
  const uint64_t limit = config_.page_memory_limit_mib != 0 ? config_.page_memory_limit_mib
                                                             : page_memory_limit_mib(machine_memory_mib());
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, static_cast<guint>(limit));
  webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(memory, 15.0);
  context_ = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager_.get(), "memory-pressure-settings",
                   memory, nullptr)));
  webkit_memory_pressure_settings_free(memory);

  // The embedded page's origin: a secure context. (Registering it as "local" would stop
  // the page's same-origin fetches; content views are kept out by the scheme handler and
  // the navigation policy instead.)
  const std::string scheme(kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), &GtkShell::serve_asset, this, nullptr);
  favicons_ = std::make_unique<GtkFaviconFetcher>(favicon_cache(), [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  });
  // Every download is put to the view whose page started it before a byte is written.
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(&GtkShell::download_started_cb), this);

  // Settings of the application views, fixed before the first view exists: switching
  // composited layers on or off while pages are shown crashes their web process.
}

std::optional<FaviconCache> GtkShell::favicon_cache() const {
  if (!config_.cache_directory.empty()) return FaviconCache(config_.cache_directory);
  auto directory = cache_directory_from_environment();
  if (!directory) return std::nullopt;
  return FaviconCache(*directory);
}

void GtkShell::download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  guarded_callback("download_started", [&] {
    WebKitWebView* native = webkit_download_get_web_view(download);
    auto view = native ? self->find_view(native) : nullptr;
    if (!view || !self->delivering_events()) {
      webkit_download_cancel(download);
      return;
    }
    view->on_download_started(download);
  });
}

GObjectPtr<WebKitSettings> GtkShell::new_application_settings() {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // The application's pages are plain documents: composited layers would cost their
  // shared web process about 40 MB per view here (no GPU) for nothing.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace nimbra::gtk
