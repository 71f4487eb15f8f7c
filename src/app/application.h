#pragma once
// The spine of the application: shared state, the set-up routine run once the loop is
// ready, the handlers of the application windows and of the run loop, and the exit
// steps.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "browser/auto_refresh.h"
#include "browser/bookmark_feed.h"
#include "browser/closed_windows.h"
#include "browser/download_list.h"
#include "registry/manager.h"
#include "browser/permission_prompts.h"
#include "browser/services.h"
#include "browser/snap_on_drop.h"
#include "browser/window_list_feed.h"
#include "platform/system_opener.h"
#include "platform/shell.h"
#include "platform/shortcut_service.h"
#include "shortcut/status.h"
#include "storage/app_data_store.h"
#include "platform/login_item.h"
#include "support/async_runtime.h"
#include "platform/tray_service.h"
#include "update/update_commands.h"
#include "window/overlay_store.h"
#include "window/state_store.h"
#include "visibility/restore_notice.h"
#include "visibility/visibility.h"

namespace nimbra {

struct TrayActions;

inline constexpr std::string_view kLauncherMissingMessage = "主窗口已关闭，请重新打开应用";
inline constexpr std::string_view kSettingsMissingMessage = "设置窗口不可用";
inline constexpr std::string_view kStartupFailedMessage = "Nimbra启动失败";

// What the platform draws itself (dialogs, drop-down lists) in the pages' theme.
constexpr ColorScheme color_scheme_for(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::Light:
      return ColorScheme::light;
    case ThemePreference::Dark:
      return ColorScheme::dark;
    default:
      return ColorScheme::system;
  }
}

// The platform services the application is started with. A missing tray is not built;
// a missing shortcut service makes every registration fail with its message.
struct PlatformServices {
  Shell* shell = nullptr;
  std::unique_ptr<LoginItem> login_item;
  std::unique_ptr<GlobalShortcutService> shortcuts;
  std::unique_ptr<TrayService> tray;
  std::unique_ptr<SystemOpener> opener;
};

class Application {
 public:
  explicit Application(PlatformServices services, unsigned runtime_threads = 2);
  ~Application();

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Installs the command handler and the run-loop events on the shell; call before the
  // shell runs.
  void install();

  // --- Handlers (main thread), public so tests can drive them.
  // Loop ready: creates the launcher and the hidden settings window, then runs set-up.
  // A failure stops the application with the fatal message.
  void on_ready();
  Status create_application_windows();
  Status set_up();
  ExitDecision on_exit_requested(std::optional<int> exit_code);
  void on_reopen();
  // A launch with web addresses (the desktop's "open with", a link in another program):
  // each opens in a new floating window; a refusal shows in the launcher.
  void on_open_addresses(std::vector<std::string> addresses);

  Status show_launcher_window();
  Status show_settings_window();

  // --- Shared state.
  Shell& shell() { return shell_; }
  AsyncRuntime& runtime() { return runtime_; }
  BrowserManager& browsers() { return browsers_; }
  ShortcutStatus& shortcut_status() { return shortcut_status_; }
  const Dispatcher& dispatcher() const { return dispatcher_; }
  std::shared_ptr<AppDataStore> app_data() const { return app_data_; }
  std::shared_ptr<WindowStateStore> window_state() const { return window_state_; }
  OverlayOptionsStore* overlay_options() const { return overlay_options_.get(); }
  AutoRefresh& auto_refresh() { return *auto_refresh_; }
  VisibilityController& visibility() { return *visibility_; }
  ClosedWindows& closed_windows() { return closed_windows_; }
  bool quitting() const { return visibility_->quitting(); }
  // Whether set-up failed; the application then ends.
  const std::optional<std::string>& fatal_error() const { return fatal_error_; }

 private:
  void install_commands();
  void install_browser_commands();
  void install_download_commands();
  void register_startup_shortcut();
  void run_exit_steps();
  // Presses of the global shortcut.
  void on_shortcut_pressed();
  // A late answer of the desktop about a registration (see GlobalShortcutService).
  void on_shortcut_outcome(const std::string& combination, const std::optional<std::string>& error);
  // No floating window and no tray icon: the launcher is the one way left to Nimbra.
  bool nothing_left_on_screen() const;
  // The tray's reopen item can be chosen only while a closed window waits (main thread).
  void follow_reopen_availability(bool available);
  // Shows the launcher with `text` as a failure in its status line (main thread).
  void tell_launcher_failure(const std::string& text);
  // What the tray menu's items do here.
  TrayActions tray_actions();

  Shell& shell_;
  std::unique_ptr<LoginItem> login_item_;
  std::unique_ptr<GlobalShortcutService> shortcuts_;
  std::unique_ptr<TrayService> tray_;
  std::unique_ptr<SystemOpener> opener_;
  AsyncRuntime runtime_;
  BrowserManager browsers_;
  DownloadList downloads_;
  ShortcutStatus shortcut_status_;
  Dispatcher dispatcher_;
  std::shared_ptr<AppDataStore> app_data_;
  std::shared_ptr<WindowStateStore> window_state_;
  std::unique_ptr<OverlayOptionsStore> overlay_options_;
  // The sites' rights the user answered, and what pages asked for still unanswered.
  std::unique_ptr<SitePermissions> site_permissions_;
  std::unique_ptr<PermissionPrompts> permission_prompts_;
  // The windows' auto-refresh timers; their tasks hold it only weakly.
  std::shared_ptr<AutoRefresh> auto_refresh_;
  std::unique_ptr<VisibilityController> visibility_;
  // The browser windows' view of the shared state, once set-up has loaded the stores.
  std::unique_ptr<BrowserServices> browser_services_;
  UpdateCommandContext update_context_;
  // Tells the launcher when its window list changed.
  WindowListFeed window_list_;
  // Tells the other views when the bookmarks changed.
  BookmarkFeed bookmark_feed_;
  // The windows closed in this run, for reopening.
  ClosedWindows closed_windows_;
  // Snaps a window dragged by its toolbar where it is dropped.
  SnapOnDrop snap_on_drop_;
  // Tells the launcher which stored windows were not reopened at start-up.
  RestoreNotice restore_notice_;
  // The launcher's page has loaded (main thread); failures to tell it wait until then.
  bool launcher_page_loaded_ = false;
  std::vector<std::string> untold_launcher_failures_;
  std::atomic<bool> exit_steps_done_{false};
  std::optional<std::string> fatal_error_;
};

}  // namespace nimbra
