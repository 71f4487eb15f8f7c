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
    build_window(actions_.create_browser_window, kTrayNewWindowErrorTag, "新建窗口失败：");
  } else if (item_id == kTrayReopenClosedItem) {
    // Worded as the launcher words a window it could not open.
    build_window(actions_.reopen_closed_window, kTrayReopenWindowErrorTag, "打开失败：");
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

void TrayMenuHandler::build_window(const std::function<Status()>& build, std::string_view tag,
                                   std::string_view prefix) const {
  // Building waits for the main thread, which is where menu events arrive: it must not
  // be waited for here.
  actions_.start_task([build, tag = std::string(tag), prefix = std::string(prefix), tell = actions_.tell_failure] {
    if (Status built = build(); !built) {
      report_diagnostic(tag, built.error());
      // At the window limit, say so where the user looks.
      if (tell) tell(prefix + built.error());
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
