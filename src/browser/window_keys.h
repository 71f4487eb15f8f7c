#pragma once
// What a browser window's own keys do (platform/window_keys.h): the toolbar does it, by
// the same controls the user would use there, so a key and a click are one thing (the
// zoom's steps, the close button's rules). The find bar and the address field are typed
// into, so the toolbar gets the keyboard first.
#include <string_view>

#include "browser/services.h"
#include "platform/window_keys.h"
#include "window/labels.h"

namespace nimbra {

// {"browserId", "action"} dispatched in the window's toolbar; the action's name as
// window_key_action_name gives it.
inline constexpr std::string_view kWindowKeyEvent = "nimbra:window-key";

// Main thread. A window without its toolbar does nothing.
void deliver_window_key(BrowserServices& services, const BrowserLabels& labels, WindowKeyAction action);

}  // namespace nimbra
