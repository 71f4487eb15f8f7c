/*
 * Turns key, combination and button names into kernel input codes by matching their lower-cased
 * text against fixed names. combination_codes() splits at each plus sign and resolves every part
 * through key_code(), so one unknown part fails the whole combination. Buttons are matched apart
 * from keys, since "left" names both an arrow key and a mouse button.
 */
#include "key_codes.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace nimbra::desktop_input {
namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which plain
// char can yield for non-ASCII bytes.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Names here must be lower case, as key_code() lowers only what it is asked for. Aliases share a
// code, and modifiers mean the left-hand key.
constexpr std::pair<std::string_view, uint32_t> kKeys[] = {
    {"super", KEY_LEFTMETA}, {"meta", KEY_LEFTMETA}, {"alt", KEY_LEFTALT}, {"ctrl", KEY_LEFTCTRL},
    {"control", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT},
    {"escape", KEY_ESC}, {"return", KEY_ENTER}, {"enter", KEY_ENTER}, {"tab", KEY_TAB},
    {"space", KEY_SPACE}, {"backspace", KEY_BACKSPACE}, {"delete", KEY_DELETE},
    {"left", KEY_LEFT}, {"right", KEY_RIGHT}, {"up", KEY_UP}, {"down", KEY_DOWN},
    {"a", KEY_A}, {"b", KEY_B}, {"c", KEY_C}, {"d", KEY_D}, {"e", KEY_E}, {"f", KEY_F},
    {"g", KEY_G}, {"h", KEY_H}, {"i", KEY_I}, {"j", KEY_J}, {"k", KEY_K}, {"l", KEY_L},
    {"m", KEY_M}, {"n", KEY_N}, {"o", KEY_O}, {"p", KEY_P}, {"q", KEY_Q}, {"r", KEY_R},
    {"s", KEY_S}, {"t", KEY_T}, {"u", KEY_U}, {"v", KEY_V}, {"w", KEY_W}, {"x", KEY_X},
    {"y", KEY_Y}, {"z", KEY_Z},
    {"1", KEY_1}, {"2", KEY_2}, {"3", KEY_3}, {"4", KEY_4}, {"5", KEY_5}, {"6", KEY_6},
    {"7", KEY_7}, {"8", KEY_8}, {"9", KEY_9}, {"0", KEY_0},
    {"f1", KEY_F1}, {"f2", KEY_F2}, {"f3", KEY_F3}, {"f4", KEY_F4}, {"f5", KEY_F5},
    {"f6", KEY_F6}, {"f7", KEY_F7}, {"f8", KEY_F8}, {"f9", KEY_F9}, {"f10", KEY_F10},
    {"f11", KEY_F11}, {"f12", KEY_F12},
    {"period", KEY_DOT}, {"slash", KEY_SLASH}, {"semicolon", KEY_SEMICOLON}, {"minus", KEY_MINUS},
};

}  // namespace

std::optional<uint32_t> key_code(std::string_view name) {
  const std::string wanted = lower(name);
  for (const auto& [key, code] : kKeys) {
    if (key == wanted) return code;
  }
  return std::nullopt;
}

std::optional<std::vector<uint32_t>> combination_codes(std::string_view combination) {
  std::vector<uint32_t> codes;
  size_t start = 0;
  // "<=" lets an empty part after a trailing plus reach key_code(), so "super+" is refused rather
  // than read as "super"; an empty combination is refused the same way.
  while (start <= combination.size()) {
    const size_t plus = combination.find('+', start);
    const std::string_view part =
        combination.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    auto code = key_code(part);
    if (!code) return std::nullopt;
    codes.push_back(*code);
    if (plus == std::string_view::npos) break;
    // For "super+alt+b" the parts start at 0, 6 and 10; the last finds no further plus and ends
    // the loop.
    start = plus + 1;
  }
  return codes;
}

std::optional<uint32_t> button_code(std::string_view name) {
  const std::string wanted = lower(name);
  if (wanted == "left") return BTN_LEFT;
  if (wanted == "middle") return BTN_MIDDLE;
  if (wanted == "right") return BTN_RIGHT;
  return std::nullopt;
}

}  // namespace nimbra::desktop_input
