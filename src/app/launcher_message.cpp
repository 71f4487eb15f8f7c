/*
 * Builds the script text in one pass: the message and the flag become compact JSON, which is
 * spliced in as the event's detail.
 */
#include "app/launcher_message.h"

#include "support/json.h"

namespace nimbra {

Result<std::string> launcher_message_script(std::string_view text, bool is_error) {
  Json detail = Json::object();
  detail["text"] = std::string(text);
  detail["error"] = is_error;
  std::string json = NIMBRA_TRY(to_compact_json(detail));
  std::string script = "window.dispatchEvent(new CustomEvent('";
  script += kLauncherMessageEvent;
  script += "',{detail:";
  script += json;
  script += "}));";
  return script;
}

}  // namespace nimbra
