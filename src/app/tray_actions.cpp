// The tray menu's actions in this application.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/application.h"
#include "browser/closed_windows.h"
#include "browser/factory.h"
#include "tray/tray_handler.h"

namespace nimbra {

TrayActions Application::tray_actions() {
  return TrayActions{
      // Creation waits for the main thread: it runs on the pool for blocking waits, so
      // the timers go on meanwhile.
      .start_task = [this](std::function<void()> task) { runtime_.post_blocking(std::move(task)); },
      .create_browser_window = [this]() -> Status {
        if (!browser_services_) return fail("浏览窗口服务不可用");
        NIMBRA_TRY_STATUS(create_browser_window(*browser_services_, std::nullopt));
        return {};
      },
      .reopen_closed_window = [this]() -> Status {
        if (!browser_services_) return fail("浏览窗口服务不可用");
        NIMBRA_TRY_STATUS(reopen_closed_window(*browser_services_));
        return {};
      },
      .show_all_browsers = [this] { return visibility_->show_all_browsers(); },
      .hide_all_browsers = [this] { return visibility_->hide_all_browsers(); },
      .show_launcher_window = [this] { return show_launcher_window(); },
      .show_settings_window = [this] { return show_settings_window(); },
      .mark_quitting = [this] { visibility_->mark_quitting(); },
      .unregister_all_shortcuts = [this] { return shortcuts_->unregister_all(); },
      // The shell queues its exit request without telling whether the loop took it;
      // queueing the request ourselves does tell.
      .request_exit = [this](int code) {
        return shell_.post_to_main_thread([this, code] { shell_.request_exit(code); });
      },
      .end_process =
          [](int code) {
            std::fflush(nullptr);
            std::_Exit(code);
          },
      .tell_failure =
          [this](std::string text) {
            (void)shell_.post_to_main_thread([this, text = std::move(text)] { tell_launcher_failure(text); });
          },
  };
}

}  // namespace nimbra
