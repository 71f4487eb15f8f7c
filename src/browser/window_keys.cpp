/*
 * Finds the toolbar's view by the label it is given, without asking the registry, and runs a page
 * event there with the window's id and the action's name.
 */
#include "browser/window_keys.h"

#include "browser/page_event.h"
#include "support/json.h"

namespace nimbra {

void deliver_window_key(BrowserServices& services, const BrowserLabels& labels, WindowKeyAction action) {
  auto toolbar = services.shell.web_view(labels.toolbar_label);
  if (!toolbar || !toolbar->exists()) return;
  // A failed focus is ignored and the event still goes out.
  if (action == WindowKeyAction::find || action == WindowKeyAction::focus_address) (void)toolbar->focus();
  Json detail = Json::object();
  detail["browserId"] = labels.id;
  detail["action"] = std::string(window_key_action_name(action));
  auto json = to_compact_json(detail);
  if (!json) return;
  (void)toolbar->evaluate_script(page_event_script(kWindowKeyEvent, *json));
}

}  // namespace nimbra
