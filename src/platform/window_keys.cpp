#include "platform/window_keys.h"

#include <cmath>
#include <string>

namespace nimbra {
namespace {

struct KeyBinding {
  std::string_view key;
  uint8_t modifiers;
  WindowKeyAction action;
};

constexpr uint8_t kCtrl = kModifierControl;
constexpr uint8_t kCtrlShift = kModifierControl | kModifierShift;

// "+" is Shift with "=" on most keyboards, so zoom in takes Shift as well; the keypad's
// keys count like the main ones.
constexpr KeyBinding kBindings[] = {
    {"f", kCtrl, WindowKeyAction::find},
    {"l", kCtrl, WindowKeyAction::focus_address},
    {"r", kCtrl, WindowKeyAction::reload},
    {"F5", 0, WindowKeyAction::reload},
    {"F5", kCtrl, WindowKeyAction::reload},
    {"Left", kModifierAlt, WindowKeyAction::go_back},
    {"KP_Left", kModifierAlt, WindowKeyAction::go_back},
    {"Right", kModifierAlt, WindowKeyAction::go_forward},
    {"KP_Right", kModifierAlt, WindowKeyAction::go_forward},
    {"w", kCtrl, WindowKeyAction::close},
    {"equal", kCtrl, WindowKeyAction::zoom_in},
    {"equal", kCtrlShift, WindowKeyAction::zoom_in},
    {"plus", kCtrl, WindowKeyAction::zoom_in},
    {"plus", kCtrlShift, WindowKeyAction::zoom_in},
    {"KP_Add", kCtrl, WindowKeyAction::zoom_in},
    {"minus", kCtrl, WindowKeyAction::zoom_out},
    {"KP_Subtract", kCtrl, WindowKeyAction::zoom_out},
    {"0", kCtrl, WindowKeyAction::zoom_reset},
    {"KP_0", kCtrl, WindowKeyAction::zoom_reset},
};

// Letters in the table are lower case; Caps Lock or Shift may have made them upper.
std::string lowered_letter(std::string_view key) {
  std::string name(key);
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
  return name;
}

}  // namespace

std::optional<WindowKeyAction> window_key_action(std::string_view key, uint8_t modifiers) {
  const std::string name = lowered_letter(key);
  for (const KeyBinding& binding : kBindings) {
    if (binding.key == name && binding.modifiers == modifiers) return binding.action;
  }
  return std::nullopt;
}

bool window_key_repeats(WindowKeyAction action) {
  return action == WindowKeyAction::zoom_in || action == WindowKeyAction::zoom_out;
}

std::string_view window_key_action_name(WindowKeyAction action) {
  switch (action) {
    case WindowKeyAction::find: return "find";
    case WindowKeyAction::focus_address: return "focus-address";
    case WindowKeyAction::reload: return "reload";
    case WindowKeyAction::go_back: return "go-back";
    case WindowKeyAction::go_forward: return "go-forward";
    case WindowKeyAction::close: return "close";
    case WindowKeyAction::zoom_in: return "zoom-in";
    case WindowKeyAction::zoom_out: return "zoom-out";
    case WindowKeyAction::zoom_reset: return "zoom-reset";
  }
  return "find";
}

int WheelZoomSteps::add(double delta) {
  if (!std::isfinite(delta) || delta == 0) return 0;
  // A turn the other way: what was carried belonged to the old direction.
  if ((carried_ < 0) != (delta < 0)) carried_ = 0;
  carried_ += delta;
  // Tenths of a notch add up to a little under one.
  constexpr double kRoundingSlack = 1e-9;
  const double whole = std::trunc(carried_ + (carried_ < 0 ? -kRoundingSlack : kRoundingSlack));
  carried_ -= whole;
  return static_cast<int>(whole);
}

}  // namespace nimbra
