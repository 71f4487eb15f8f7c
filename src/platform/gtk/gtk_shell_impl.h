#pragma once
// The GTK shell itself. Its jobs live in files of their own: the WebKit context and the
// settings (gtk_web_context.cpp), the post queue (gtk_post_queue.cpp), the window and
// view registry (gtk_registry.cpp), monitors and the pointer (gtk_monitors.cpp), the
// bridge (gtk_bridge.cpp), the embedded page's scheme (gtk_asset_scheme.cpp) with the
// launcher's icons (gtk_favicon_fetcher.cpp), the run loop with exit and restart
// (gtk_run_loop.cpp).
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_download.h"
#include "platform/gtk/gtk_favicon_fetcher.h"
#include "platform/gtk/gtk_pointer_press.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/held_press_filter.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/kwin_pointer_feed.h"
#include "platform/instance_lock.h"
#include "platform/main_thread.h"
#include "platform/shell.h"

namespace nimbra::gtk {

// The script world of the shell's own scripts in content pages: the page's scripts neither
// see it nor reach what is registered there.
inline constexpr const char* kShellWorld = "nimbra-shell";

class GtkShell final : public Shell {
 public:
  explicit GtkShell(GtkShellConfig config);
  ~GtkShell() override;

  // Main thread, once: GTK is up; prepares WebKit and the application object.
  Status initialise();

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Status post_to_main_thread(std::function<void()> task) override;
  Result<std::shared_ptr<Window>> create_window(WindowOptions options) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  std::shared_ptr<WebView> web_view(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  std::vector<std::shared_ptr<WebView>> web_views() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  Result<Point> pointer_position() override;
  Result<HeldInput> held_input() override;
  PointerReach pointer_reach() override;
  void set_command_handler(CommandHandler handler) override;
  void set_run_events(RunEvents events) override;
  int run() override;
  void request_exit(int code) override;
  void request_restart() override;
  Result<std::filesystem::path> data_directory() override;
  void set_color_scheme(ColorScheme scheme) override;

  // Runs fn on the main thread and waits for it (platform/main_thread.h, at most
  // kShellCallWaitLimit); inline when already there. fn answers a Result or Status.
  template <class F>
  auto call_on_main(F&& fn) -> std::invoke_result_t<F&>;

  // ----- For the windows and web views (main thread)
  Result<std::shared_ptr<WebView>> create_web_view(GtkShellWindow& window, WebViewOptions options);
  void window_destroyed(const std::string& label);
  void web_view_destroyed(const std::string& label);
  std::shared_ptr<GtkShellWebView> find_view(WebKitWebView* native);
  // Events stop once the exit proceeds.
  bool delivering_events() const { return !exit_started_.load(); }
  void record_button_press(const PointerPress& press) { last_press_ = press; }
  std::optional<PointerPress> last_button_press() const { return last_press_; }
  // Whether a press of one of the windows' own keys is a new one rather than a repeat of
  // its hold, which may have begun in a window closed since (a held Ctrl+W closes one
  // window, not each one that gets the focus after it).
  bool window_key_is_new(uint16_t keycode) {
    if (keycode != held_window_key_) window_key_hold_.release();
    held_window_key_ = keycode;
    return window_key_hold_.press(HeldPressFilter::Clock::now());
  }
  void window_key_released(uint16_t keycode) {
    if (keycode == held_window_key_) window_key_hold_.release();
  }
  void deliver_call(const std::string& caller_label, JSCValue* message, WebKitScriptMessageReply* reply);
  WebKitWebContext* web_context() const { return context_.get(); }
  // Settings shared by the application views (one object for all: views with settings
  // of their own made the web process busy).
  WebKitSettings* application_settings() const { return app_settings_.get(); }
  // A fresh settings object like the shared one, for a view with its own user agent.
  static GObjectPtr<WebKitSettings> new_application_settings();
  std::vector<Monitor> monitors_now() const;  // main thread
  // The file mask the user started the program with: files made for the user to share
  // (downloads) get the bits it allows, not the profile's private ones.
  mode_t user_file_mask() const { return user_file_mask_; }
  // Downloads (gtk_shell_downloads.cpp), main thread: one the view `view_label` let start;
  // a cancel of the application's; every download of a view that goes away; all of
  // them at the exit, their unfinished files removed.
  void track_download(WebKitDownload* download, const std::string& view_label,
                      std::function<void(const DownloadReport&)> slot);
  Status cancel_download(const std::string& view_label, uint64_t id);
  void stop_downloads_of(const std::string& view_label, DownloadStop why);
  void stop_all_downloads();

 private:
  // Main thread, once: the WebKit context, its scheme and downloads, the shared settings.
  void prepare_web_context();
  void drain_posts();
  void run_one_post();
  void begin_exit(std::optional<int> code);
  void on_activate();
  // A launch with forward_action or addresses: hands them to the running instance, which
  // ends the run (answers 0), or lets the launch go on as usual (answers -1).
  static gint forward_launch_cb(GApplication* application, GVariantDict* options, gpointer self);
  // The running instance's kOpenAddressesAction, activated by a later launch.
  static void open_addresses_cb(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  // The icon cache in the configured or the per-user cache directory; none when neither
  // can be told.
  std::optional<FaviconCache> favicon_cache() const;
  static void activate_cb(GApplication*, gpointer self);
  static void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean signal_cb(gpointer self);
  static gboolean post_cb(gpointer self);
  // Main thread, at the first activation: where the X server cannot see the pointer leave
  // (XWayland under KWin), the compositor reports it (gtk_monitors.cpp).
  void start_compositor_pointer_feed();
  // Every window made and not yet gone, copied under the lock (gtk_registry.cpp).
  std::vector<std::shared_ptr<GtkShellWindow>> native_windows() const;
  std::shared_ptr<GtkShellWindow> window_with_x11_id(uint32_t id);
  void compositor_pointer_moved(const std::optional<KWinPointerReport>& before, const KWinPointerReport& now);

  GtkShellConfig config_;
  // The program's own path, read at start: an update renames a new program over it, and
  // /proc/self/exe would then still name the old, deleted one.
  std::string program_path_;
  const std::thread::id main_thread_;
  Result<std::filesystem::path> data_directory_;
  mode_t user_file_mask_ = 022;
  // Main thread: the desktop's dark preference, read before the application first set one.
  std::optional<bool> desktop_prefers_dark_;

  GObjectPtr<GtkApplication> app_;
  GObjectPtr<GSimpleAction> open_addresses_action_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> app_settings_;
  // Main thread. Goes before the context: requests still waiting are answered first.
  std::unique_ptr<GtkFaviconFetcher> favicons_;
  std::unique_ptr<KWinPointerFeed> kwin_pointer_;
  bool wayland_session_ = false;
  SourceId sigterm_;
  SourceId sigint_;
  std::optional<PointerPress> last_press_;
  HeldPressFilter window_key_hold_;
  uint16_t held_window_key_ = 0;
  std::optional<InstanceLock> instance_lock_;
  bool activated_ = false;
  bool held_ = false;
  std::atomic<bool> exit_started_{false};
  std::atomic<bool> exit_scheduled_{false};
  std::atomic<bool> restart_requested_{false};
  int exit_code_ = 0;
  // Main thread only.
  uint64_t next_download_id_ = 1;
  std::map<uint64_t, std::unique_ptr<GtkDownload>> downloads_;

  mutable std::mutex mutex_;  // guards everything below
  bool accepting_posts_ = true;
  std::deque<std::function<void()>> posts_;
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;
  std::vector<std::shared_ptr<GtkShellWebView>> web_views_;
  CommandHandler command_handler_;
  RunEvents run_events_;
};

template <class F>
auto GtkShell::call_on_main(F&& fn) -> std::invoke_result_t<F&> {
  using T = typename std::invoke_result_t<F&>::value_type;
  return run_on_main_thread_and_wait<T>(*this, std::forward<F>(fn), kShellCallTexts);
}

}  // namespace nimbra::gtk
