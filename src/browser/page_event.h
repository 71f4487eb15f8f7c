#pragma once
// The script that dispatches one of the application's DOM events in a view:
// window.dispatchEvent(new CustomEvent('<name>', {detail: <detail_json>})), without a
// detail when none is given.
#include <string>
#include <string_view>

namespace nimbra {

inline std::string page_event_script(std::string_view name, std::string_view detail_json = {}) {
  std::string script = "window.dispatchEvent(new CustomEvent('";
  script += name;
  script += '\'';
  if (!detail_json.empty()) {
    script += ",{detail:";
    script += detail_json;
    script += '}';
  }
  script += "));";
  return script;
}

}  // namespace nimbra
