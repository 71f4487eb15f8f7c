/*
 * Finds the toolbar's view through the window's registered labels and runs a script there that
 * carries the detail as compact JSON; any failure drops the event silently.
 */
#include "browser/toolbar_event.h"

#include "browser/page_event.h"

namespace nimbra {

void send_toolbar_event(BrowserServices& services, BrowserId id, std::string_view event, const Json& detail) {
  auto labels = services.browsers.labels_of(id);
  if (!labels) return;
  auto json = to_compact_json(detail);
  if (!json) return;
  auto toolbar = services.shell.web_view(labels->toolbar_label);
  if (!toolbar || !toolbar->exists()) return;
  (void)toolbar->evaluate_script(page_event_script(event, *json));
}

}  // namespace nimbra
