#pragma once
// The keys of a browser window: which press (a key and its modifiers) is one of the
// window's own actions, whatever view has the focus, and how a held Ctrl with the wheel
// steps the zoom. The backend only says which key went down; this table decides.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/key_combination.h"

namespace nimbra {

enum class WindowKeyAction {
  find,           // Ctrl+F: the find bar
  focus_address,  // Ctrl+L: the toolbar's address field
  reload,         // Ctrl+R, F5
  go_back,        // Alt+Left
  go_forward,     // Alt+Right
  close,          // Ctrl+W
  zoom_in,        // Ctrl+= and Ctrl++, the wheel away from the user
  zoom_out,       // Ctrl+-, the wheel towards the user
  zoom_reset,     // Ctrl+0
};

// `key`: the key's name as X keysyms name it ("f", "F5", "Left", "equal", "KP_Add"),
// letters in either case; `modifiers`: ShortcutModifier bits of the modifiers held (Caps
// Lock and Num Lock left out). nullopt: the press is the page's or the field's.
std::optional<WindowKeyAction> window_key_action(std::string_view key, uint8_t modifiers);

// Whether holding the key does the action again with each repeat (zoom does; closing,
// reloading or opening a field once is what a held key means).
bool window_key_repeats(WindowKeyAction action);

// The action's name as the toolbar hears it ("find", "focus-address", "zoom-in").
std::string_view window_key_action_name(WindowKeyAction action);

// A wheel turned with Ctrl held: a notch away from the user zooms in, one towards the
// user zooms out. Smooth scrolling (touchpads) reports parts of a notch; they add up to
// a step, and a turn the other way starts afresh.
class WheelZoomSteps {
 public:
  // `delta`: the vertical scroll, in notches (negative: away from the user). Answers the
  // whole steps it completes: negative zooms in, positive zooms out.
  int add(double delta);

 private:
  double carried_ = 0;
};

}  // namespace nimbra
