/*
 * Pins which key presses a window takes for itself, the name each action goes by, and how wheel
 * movement turns into zoom steps. window_key_action looks at one press alone and answers nullopt
 * when the press belongs to the page. WheelZoomSteps does keep state: it carries parts of a notch
 * from one add() to the next, so the order of the deltas matters. The cases sit in tables, and a
 * new key or wheel pattern is one more row.
 */
#include "platform/window_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nimbra {
namespace {

// These have to be constants: kCtrl | kShift is an int, and the braces in the table accept it for
// a uint8_t only because its value is known to fit.
constexpr uint8_t kCtrl = kModifierControl;
constexpr uint8_t kShift = kModifierShift;
constexpr uint8_t kAlt = kModifierAlt;
constexpr uint8_t kSuper = kModifierSuper;

struct KeyCase {
  std::string_view key;
  uint8_t modifiers;
  std::optional<WindowKeyAction> action;
};

TEST(WindowKeysTest, PressesAndTheWindowActionTheyAreIfAny) {
  using A = WindowKeyAction;
  // Modifiers must match exactly, so one extra Shift, Alt or Super gives the press back to the
  // page. The exceptions are zoom in, which allows Shift with Ctrl, and F5, which works bare or
  // with Ctrl. Key names are compared whole, so "ff" is not "f", but a letter's case is ignored
  // under Ctrl.
  const KeyCase cases[] = {
      {"f", kCtrl, A::find},
      {"F", kCtrl, A::find},  // Caps Lock on
      {"l", kCtrl, A::focus_address},
      {"r", kCtrl, A::reload},
      {"F5", 0, A::reload},
      {"F5", kCtrl, A::reload},
      {"Left", kAlt, A::go_back},
      {"KP_Left", kAlt, A::go_back},
      {"Right", kAlt, A::go_forward},
      {"w", kCtrl, A::close},
      {"equal", kCtrl, A::zoom_in},
      {"plus", kCtrl | kShift, A::zoom_in},  // "+" is Shift with "=" on most keyboards
      {"equal", kCtrl | kShift, A::zoom_in},
      {"KP_Add", kCtrl, A::zoom_in},
      {"minus", kCtrl, A::zoom_out},
      {"KP_Subtract", kCtrl, A::zoom_out},
      {"0", kCtrl, A::zoom_reset},
      {"KP_0", kCtrl, A::zoom_reset},
      // The page's and the fields' own keys.
      {"f", 0, std::nullopt},                      // typing an "f"
      {"F", kShift, std::nullopt},                 // typing an "F"
      {"f", kCtrl | kShift, std::nullopt},
      {"f", kCtrl | kAlt, std::nullopt},           // AltGr on some layouts
      {"f", kSuper, std::nullopt},
      {"Left", 0, std::nullopt},                   // the caret
      {"Left", kCtrl, std::nullopt},               // a word back
      {"Left", kAlt | kShift, std::nullopt},
      {"r", kCtrl | kShift, std::nullopt},
      {"F5", kShift, std::nullopt},
      {"F6", 0, std::nullopt},
      {"w", kAlt, std::nullopt},
      {"0", 0, std::nullopt},
      {"minus", kCtrl | kAlt, std::nullopt},
      {"Escape", 0, std::nullopt},                 // the page's, and fullscreen's
      {"", kCtrl, std::nullopt},
      {"ff", kCtrl, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    // The cast in the message prints the modifiers as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(window_key_action(c.key, c.modifiers), c.action)
        << c.key << " with modifiers " << static_cast<int>(c.modifiers);
  }
}

TEST(WindowKeysTest, EveryActionHasTheNameTheToolbarListensFor) {
  using A = WindowKeyAction;
  EXPECT_EQ(window_key_action_name(A::find), "find");
  EXPECT_EQ(window_key_action_name(A::focus_address), "focus-address");
  EXPECT_EQ(window_key_action_name(A::reload), "reload");
  EXPECT_EQ(window_key_action_name(A::go_back), "go-back");
  EXPECT_EQ(window_key_action_name(A::go_forward), "go-forward");
  EXPECT_EQ(window_key_action_name(A::close), "close");
  EXPECT_EQ(window_key_action_name(A::zoom_in), "zoom-in");
  EXPECT_EQ(window_key_action_name(A::zoom_out), "zoom-out");
  EXPECT_EQ(window_key_action_name(A::zoom_reset), "zoom-reset");
}

// Each case needs as many steps as deltas, as the two lists are compared entry by entry.
struct WheelCase {
  const char* what;
  std::vector<double> deltas;
  std::vector<int> steps;  // after each delta
};

TEST(WindowKeysTest, WheelNotchesAndTheirPartsBecomeZoomSteps) {
  // With 0.6 four times the sum goes 0.6, 1.2 (one step, 0.2 left), 0.8, 1.4 (one step, 0.4 left).
  // After 0.9 a turn back drops the remainder, so two moves of -0.5 make a full step; had it been
  // kept, they would end at -0.1 and give none. Ten times 0.1 adds up to slightly less than 1 in
  // doubles, yet the tenth must still give a step.
  const WheelCase cases[] = {
      {"a notch each way", {-1, 1}, {-1, 1}},
      {"a fast turn of three notches", {3}, {3}},
      {"tenths of a notch add up", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"what is left over counts towards the next", {0.6, 0.6, 0.6, 0.6}, {0, 1, 0, 1}},
      {"a turn back starts afresh", {0.9, -0.5, -0.5}, {0, 0, -1}},
      {"no movement, or none to tell", {0, std::nan(""), -0.3}, {0, 0, 0}},
  };
  for (const WheelCase& c : cases) {
    // A new counter for each case, or the remainder of one would leak into the next.
    WheelZoomSteps wheel;
    std::vector<int> steps;
    for (double delta : c.deltas) steps.push_back(wheel.add(delta));
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

}  // namespace
}  // namespace nimbra
