#include "tray/tray_handler.h"

#include <string>
#include <utility>

#include "support/diagnostics.h"
#include "platform/tray_menu.h"

namespace nimbra {
namespace {

void report_menu_error(std::string_view item_id, const Status& status) {
  if (status) return;
  std::string details = "id=" + std::string(item_id) + " error=" + status.error();
  report_diagnostic(kTrayMenuErrorTag, details);
}

}  // namespace

TrayMenuHandler::TrayMenuHandler(TrayActions actions) : actions_(std::move(actions)) {}

void TrayMenuHandler::on_item(std::string_view item_id) const {
  if (item_id == kTrayNewWindowItem) {
    open_new_window();
  } else if (item_id == kTrayShowAllItem) {
    report_menu_error(item_id, actions_.show_all_browsers());
  } else if (item_id == kTrayHideAllItem) {
    report_menu_error(item_id, actions_.hide_all_browsers());
  } else if (item_id == kTrayLauncherItem) {
    report_menu_error(item_id, actions_.show_launcher_window());
  } else if (item_id == kTraySettingsItem) {
    report_menu_error(item_id, actions_.show_settings_window());
  } else if (item_id == kTrayQuitItem) {
    quit();
  }
}

void TrayMenuHandler::open_new_window() const {
  // Creation waits for the main thread, which is where menu events arrive: it must not
  // be waited for here.
  actions_.start_task([create = actions_.create_browser_window, tell = actions_.tell_failure] {
    if (Status created = create(); !created) {
      report_diagnostic(kTrayNewWindowErrorTag, created.error());
      // At the window limit, say so where the user looks.
      if (tell) tell("新建窗口失败：" + created.error());
    }
  });
}

void TrayMenuHandler::quit() const {
  actions_.mark_quitting();
  if (Status unregistered = actions_.unregister_all_shortcuts(); !unregistered) {
    report_diagnostic(kTrayQuitShortcutErrorTag, unregistered.error());
  }
  // The exit steps run from the shell's exit request; with no loop left to deliver it,
  // the process ends here.
  if (Status requested = actions_.request_exit(0); !requested) actions_.end_process(0);
}

}  // namespace nimbra
