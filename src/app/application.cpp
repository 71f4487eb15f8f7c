#include "app/application.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/app_config.h"
#include "app/launcher_message.h"
#include "app/launcher_reveal.h"
#include "browser/close_operation.h"
#include "browser/factory.h"
#include "browser/overlay_commands.h"
#include "browser/window_commands.h"
#include "platform/asset_origin.h"
#include "platform/key_combination.h"
#include "platform/tray_menu.h"
#include "shortcut/desktop_consent.h"
#include "storage/settings.h"
#include "support/diagnostics.h"
#include "tray/tray_handler.h"
#include "update/default_update_context.h"
#include "visibility/restore.h"

namespace nimbra {
namespace {

Status show_restore_focus(Window& window) {
  NIMBRA_TRY_STATUS(window.show());
  NIMBRA_TRY_STATUS(window.unminimize());
  return window.set_focus();
}

}  // namespace

Application::Application(PlatformServices services, unsigned runtime_threads)
    : shell_(*services.shell),
      login_item_(std::move(services.login_item)),
      shortcuts_(services.shortcuts ? std::move(services.shortcuts)
                                    : std::make_unique<UnavailableShortcutService>()),
      tray_(std::move(services.tray)),
      opener_(services.opener ? std::move(services.opener)
                              : std::make_unique<UnavailableSystemOpener>()),
      runtime_(runtime_threads, runtime_threads),
      dispatcher_(
          browsers_, [this](std::function<void()> task) { runtime_.post_blocking(std::move(task)); },
          [this](std::function<void()> task) { (void)shell_.post_to_main_thread(std::move(task)); }),
      update_context_(default_update_context(std::string(kAppVersion),
                                             [this] { shell_.request_restart(); })),
      window_list_(shell_, std::string(kLauncherLabel), [this]() -> Result<Json> {
        if (!browser_services_) return fail("浏览窗口服务不可用");
        return list_browser_windows(*browser_services_);
      }),
      bookmark_feed_(shell_, browsers_),
      restore_notice_(shell_, std::string(kLauncherLabel)) {
  browsers_.set_change_listener([this] { window_list_.changed(); });
  auto_refresh_ = AutoRefresh::create(
      shell_, runtime_, [this](std::function<void()> task) { runtime_.post_blocking(std::move(task)); });
  visibility_ = std::make_unique<VisibilityController>(VisibilityDependencies{
      .shell = shell_,
      .browsers = browsers_,
      .clock = runtime_,
      .window_state = [this] { return window_state_; },
      .keep_running_after_last_window = [this]() -> Result<bool> {
        if (!app_data_) return fail("应用数据不可用");
        auto settings = NIMBRA_TRY(app_data_->settings());
        return settings.keep_running_after_last_window;
      },
      .close_browser = [this](BrowserId id) -> Status {
        if (!browser_services_) return fail("浏览窗口服务不可用");
        return close_browser_operation(*browser_services_, id);
      },
      .run_blocking = [this](std::function<void()> task) { runtime_.post_blocking(std::move(task)); },
      .release_click_through = [this](BrowserId id) -> Status {
        if (!browser_services_) return fail("浏览窗口服务不可用");
        return release_click_through(*browser_services_, id);
      },
      .window_shown_or_hidden = [this] { window_list_.changed(); },
      .browser_shown = [this](BrowserId id) { auto_refresh_->window_shown(id); },
  });
  install_commands();
  install_browser_commands();
  install_download_commands();
}

Application::~Application() {
  closed_windows_.set_availability_listener({});
  runtime_.shutdown();
}

void Application::install() {
  shell_.set_command_handler([this](IncomingCall call) { dispatcher_.dispatch(std::move(call)); });
  shell_.set_run_events(RunEvents{
      .ready = [this] { on_ready(); },
      .exit_requested = [this](std::optional<int> code) { return on_exit_requested(code); },
      .reopen = [this] { on_reopen(); },
      .open_addresses = [this](std::vector<std::string> addresses) { on_open_addresses(std::move(addresses)); },
  });
}

void Application::on_ready() {
  Status started;
  try {
    started = create_application_windows();
    if (started) started = set_up();
  } catch (const std::exception& error) {
    // Set-up that throws has failed like any other: the application does not run on
    // without its stores.
    started = fail(error.what());
  } catch (...) {
    started = fail("未知错误");
  }
  if (started) return;
  fatal_error_ = started.error();
  std::string line = std::string(kStartupFailedMessage) + "：" + started.error() + "\n";
  std::fputs(line.c_str(), stderr);
  visibility_->mark_quitting();
  shell_.request_exit(1);
}

bool Application::nothing_left_on_screen() const {
  if (tray_ && tray_->shown()) return false;
  auto windows = browsers_.snapshot();
  return windows && windows->empty();
}

Status Application::create_application_windows() {
  for (const AppWindowConfig& config : {kLauncherWindow, kSettingsWindow}) {
    WindowOptions options;
    options.label = std::string(config.label);
    options.title = std::string(config.title);
    options.inner_size = config.size;
    options.min_inner_size = config.min_size;
    options.centered = true;
    // A window shown at start waits for its page (see launcher_reveal.h); it takes focus
    // when it is shown.
    options.visible = false;
    options.focused = config.visible;
    options.above_others_while_focused = true;
    // Closing the launcher or the settings window only hides it, unless nothing would be
    // left to reach Nimbra by: the launcher closed with no floating window and no tray
    // icon quits, rather than leave a process nobody sees.
    options.events.close_requested = [this, label = options.label] {
      if (label == kLauncherLabel && nothing_left_on_screen()) {
        TrayMenuHandler(tray_actions()).on_item(kTrayQuitItem);
        return CloseDecision::prevent;
      }
      if (auto window = shell_.window(label)) (void)window->hide();
      return CloseDecision::prevent;
    };
    auto window = NIMBRA_TRY(shell_.create_window(std::move(options)));
    WebViewOptions view;
    view.label = std::string(config.label);
    view.url = asset_url(config.page);
    view.kind = WebViewKind::application;
    view.fill_window = true;
    if (config.label == kLauncherLabel) {
      view.events.load = [this](const LoadEvent& event) {
        if (event.kind != LoadEventKind::finished) return;
        restore_notice_.page_loaded();
        launcher_page_loaded_ = true;
        // What was to be told while the page still loaded went to no listener.
        for (const std::string& text : std::exchange(untold_launcher_failures_, {})) tell_launcher_failure(text);
      };
    }
    if (config.visible) reveal_window_when_loaded(shell_, runtime_, std::string(config.label), view);
    NIMBRA_TRY_STATUS(window->add_web_view(std::move(view)));
  }
  return {};
}

Status Application::set_up() {
  // 1-2: the data directory and the application data.
  std::filesystem::path directory = NIMBRA_TRY(shell_.data_directory());
  app_data_ = AppDataStore::load(directory / "app-data.json", runtime_);
  if (app_data_) {
    if (auto settings = app_data_->settings()) shell_.set_color_scheme(color_scheme_for(settings->theme_preference));
  }
  // 3: the window state, from the directory resolved again.
  directory = NIMBRA_TRY(shell_.data_directory());
  window_state_ = WindowStateStore::load(directory, runtime_);
  // The windows' overlay options, for the windows of the window state only; a file that
  // cannot be read leaves every window without options.
  std::vector<BrowserId> stored_windows;
  if (auto entries = window_state_->entries()) {
    for (const WindowStateEntry& entry : *entries) stored_windows.push_back(entry.id);
  }
  overlay_options_ = OverlayOptionsStore::load(directory, stored_windows);
  site_permissions_ = SitePermissions::load(directory);
  permission_prompts_ = std::make_unique<PermissionPrompts>(*site_permissions_, [this](BrowserId id, const Json& prompt) {
    send_permission_prompt(*browser_services_, id, prompt);
  });
  browser_services_ = std::make_unique<BrowserServices>(BrowserServices{
      shell_, runtime_, browsers_, *window_state_, *visibility_, *app_data_, *opener_, overlay_options_.get(),
      [this] { window_list_.changed(); }, &downloads_, &closed_windows_, permission_prompts_.get(),
      &snap_on_drop_, auto_refresh_.get()});
  // 4: the tray.
  if (tray_) {
    NIMBRA_TRY_STATUS(tray_->build(
        [handler = TrayMenuHandler(tray_actions())](const std::string& item_id) { handler.on_item(item_id); }));
    closed_windows_.set_availability_listener([this](bool available) {
      if (shell_.is_main_thread()) {
        follow_reopen_availability(available);
      } else {
        (void)shell_.post_to_main_thread([this, available] { follow_reopen_availability(available); });
      }
    });
  }
  // 5: the global shortcut; a failure is logged and the application runs without it.
  register_startup_shortcut();
  // 6: the browser windows of the last run; one that cannot be built is skipped, and
  // those beyond the window limit are named in the launcher.
  std::vector<WindowStateEntry> left_closed = NIMBRA_TRY(
      restore_windows(*window_state_, browsers_, shell_, restored_window_assembler(*browser_services_)));
  restore_notice_.hold(std::move(left_closed), window_state_);
  return {};
}

void Application::register_startup_shortcut() {
  std::string combination(kDefaultShortcut);
  if (app_data_) {
    if (auto settings = app_data_->settings()) combination = settings->shortcut;
  }
  // Leave given in an earlier run to write the shortcut into the desktop's settings.
  if (auto directory = shell_.data_directory()) apply_stored_desktop_consent(*shortcuts_, *directory);
  shortcuts_->set_outcome_listener(
      [this](const std::string& registered, const std::optional<std::string>& error) {
        on_shortcut_outcome(registered, error);
      });
  Status registered =
      shortcuts_->register_shortcut(combination, [this] { on_shortcut_pressed(); });
  std::optional<std::string> error;
  if (!registered) {
    error = registered.error();
    report_diagnostic("GLOBAL_SHORTCUT_REGISTER_ERROR", registered.error());
  }
  shortcut_status_.set_shortcut_status(std::move(combination), std::move(error));
}

void Application::on_shortcut_outcome(const std::string& combination,
                                      const std::optional<std::string>& error) {
  // An older combination's late answer says nothing about the one in effect.
  const std::string current = shortcut_status_.current_shortcut();
  if (trim_unicode_white_space(current) != trim_unicode_white_space(combination)) return;
  if (error) report_diagnostic("GLOBAL_SHORTCUT_REGISTER_ERROR", *error);
  shortcut_status_.set_shortcut_status(current, error);
}

void Application::on_shortcut_pressed() {
  if (Status toggled = visibility_->toggle_target_browser(); !toggled) {
    report_diagnostic("GLOBAL_SHORTCUT_ERROR", toggled.error());
  }
}

ExitDecision Application::on_exit_requested(std::optional<int> exit_code) {
  const bool restart = exit_code && *exit_code == kRestartExitCode;
  if (!exit_code && !visibility_->quitting() && !restart) return ExitDecision::prevent;
  run_exit_steps();
  return ExitDecision::allow;
}

void Application::run_exit_steps() {
  visibility_->mark_quitting();
  auto_refresh_->stop();
  if (exit_steps_done_.exchange(true)) return;
  if (Status unregistered = shortcuts_->unregister_all(); !unregistered) {
    report_diagnostic("GLOBAL_SHORTCUT_UNREGISTER_ERROR", unregistered.error());
  }
  if (window_state_) {
    window_state_->mark_exiting();
    if (Status saved = window_state_->save(); !saved) {
      report_diagnostic("WINDOW_STATE_EXIT_ERROR", saved.error());
    }
  }
  // Titles and visits of the last moment are still on their delay; a failure is
  // reported by the store.
  if (app_data_) (void)app_data_->write_pending_history();
}

void Application::on_reopen() {
  // Started again from the menu: the launcher the user closed comes back too (on a
  // desktop without a tray it is the only way to it), below the window worked with.
  auto launcher = shell_.window(kLauncherLabel);
  const bool launcher_closed = !launcher || !launcher->is_visible().value_or(false);
  if (launcher_closed) (void)show_launcher_window();
  if (visibility_->show_target_browser()) return;
  if (!launcher_closed) (void)show_launcher_window();
}

Status Application::show_launcher_window() {
  auto window = shell_.window(kLauncherLabel);
  if (!window) return fail(std::string(kLauncherMissingMessage));
  return show_restore_focus(*window);
}

void Application::follow_reopen_availability(bool available) {
  if (tray_) tray_->set_item_enabled(kTrayReopenClosedItem, available);
}

void Application::tell_launcher_failure(const std::string& text) {
  if (!launcher_page_loaded_) {
    untold_launcher_failures_.push_back(text);
    (void)show_launcher_window();
    return;
  }
  if (Status shown = show_launcher_window(); !shown) return;
  auto script = launcher_message_script(text, true);
  auto view = shell_.web_view(kLauncherLabel);
  if (script && view && view->exists()) (void)view->evaluate_script(*script);
}

Status Application::show_settings_window() {
  auto window = shell_.window(kSettingsLabel);
  if (!window) return fail(std::string(kSettingsMissingMessage));
  return show_restore_focus(*window);
}

}  // namespace nimbra
