#pragma once
// A line for the launcher's status line from the native side: what an action taken
// outside any page (a tray item) came to, shown where the user looks.
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// Dispatched in the launcher with {"text": "...", "error": true|false}.
inline constexpr std::string_view kLauncherMessageEvent = "nimbra:launcher-message";

// The script that dispatches it; `text` goes in as a JSON string, never as script (an
// error for text that is not UTF-8).
Result<std::string> launcher_message_script(std::string_view text, bool is_error);

}  // namespace nimbra
