#pragma once
// Combination texts as the settings view records them ("Command+Option+B",
// "Ctrl+Shift+F5", "Alt+Space"): modifier names and one key name joined by "+".
// Names are matched without regard to case; Command, Cmd, Super and Meta all mean the
// Super key, Ctrl and Control the Control key, Option and Alt the Alt key.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kShortcutEmptyMessage = "快捷键不能为空";
// Followed by the text that was given.
inline constexpr std::string_view kShortcutUnrecognizedPrefix = "无法识别的快捷键：";

enum ShortcutModifier : uint8_t {
  kModifierSuper = 1 << 0,
  kModifierControl = 1 << 1,
  kModifierAlt = 1 << 2,
  kModifierShift = 1 << 3,
};

struct KeyCombination {
  uint8_t modifiers = 0;  // ShortcutModifier bits
  // The key's canonical name: "B", "7", "F5", "ArrowUp", "Space".
  std::string key;

  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// The text without Unicode white space at either end.
std::string trim_unicode_white_space(std::string_view text);

// Parses a combination text (trimmed first). A letter, digit or named key needs at least
// one modifier, so that no ordinary key is taken away from every other program; a
// function key may stand alone.
Result<KeyCombination> parse_key_combination(std::string_view text);

// The combination in GTK accelerator syntax, as keybinder and GNOME's keyboard shortcuts
// take it ("<Super><Alt>b").
std::string gtk_accelerator(const KeyCombination& combination);

// The combination as the desktop's shortcut portal takes a preferred trigger: modifier
// names and the key's keysym name joined by "+" ("CTRL+ALT+b", "LOGO+F5").
std::string desktop_trigger(const KeyCombination& combination);

// The combination as one Qt key code, as KDE's global-shortcut service takes it: the
// modifier bits of Qt::KeyboardModifier or'ed with the Qt::Key of the key
// (Qt::META | Qt::ALT | Qt::Key_B).
int32_t qt_key_code(const KeyCombination& combination);

}  // namespace nimbra
