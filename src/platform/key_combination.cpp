/*
 * Turns the text of a shortcut into modifier bits and one canonical key name, and writes that pair
 * in three forms: a GTK accelerator, a desktop trigger and a Qt key code. parse_key_combination
 * trims the text, splits it at the plus signs, takes the last part as the key and the ones before
 * it as modifiers. The three writers look the key up by its canonical name and report no error, so
 * they rely on a combination that came from the parser.
 */
#include "platform/key_combination.h"

#include <unicode/uchar.h>

#include <array>
#include <optional>
#include <vector>

#include "support/utf8.h"

namespace nimbra {
namespace {

constexpr std::string_view kModifierMissingPrefix = "快捷键至少需要一个修饰键：";

// key_named matches name and alias in any letter case but returns name; the writers then compare
// with name exactly. A new key therefore needs its columns for both GTK and Qt filled in.
struct NamedKey {
  std::string_view name;         // canonical, as the settings view writes it
  std::string_view alias;        // another accepted spelling, or empty
  std::string_view accelerator;  // the X key symbol name
  int32_t qt_key;                // Qt::Key
};

constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"ArrowDown", "Down", "Down", 0x01000015},
    {"ArrowLeft", "Left", "Left", 0x01000012},
    {"ArrowRight", "Right", "Right", 0x01000014},
    {"ArrowUp", "Up", "Up", 0x01000013},
    {"Backspace", "", "BackSpace", 0x01000003},
    {"Delete", "Del", "Delete", 0x01000007},
    {"End", "", "End", 0x01000011},
    {"Enter", "Return", "Return", 0x01000004},
    {"Escape", "Esc", "Escape", 0x01000000},
    {"Home", "", "Home", 0x01000010},
    {"Insert", "Ins", "Insert", 0x01000006},
    {"PageDown", "", "Page_Down", 0x01000017},
    {"PageUp", "", "Page_Up", 0x01000016},
    {"Space", "", "space", 0x20},
    {"Tab", "", "Tab", 0x01000001},
}};

// Qt::KeyboardModifier bits, and Qt::Key_F1 (F2 to F12 follow it).
constexpr int32_t kQtShift = 0x02000000;
constexpr int32_t kQtControl = 0x04000000;
constexpr int32_t kQtAlt = 0x08000000;
constexpr int32_t kQtMeta = 0x10000000;
constexpr int32_t kQtKeyF1 = 0x01000030;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds ASCII letters only, so the result does not depend on the process's locale.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<ShortcutModifier> modifier_named(std::string_view name) {
  for (std::string_view super_name : {"Command", "Cmd", "Super", "Meta"}) {
    if (same_name(name, super_name)) return kModifierSuper;
  }
  if (same_name(name, "Ctrl") || same_name(name, "Control")) return kModifierControl;
  if (same_name(name, "Option") || same_name(name, "Alt")) return kModifierAlt;
  if (same_name(name, "Shift")) return kModifierShift;
  return std::nullopt;
}

// Accepts F1 to F12 with a capital F. F0, F13 and F01 are refused, which lets qt_key_code convert
// the digits without a check.
bool is_function_key(std::string_view key) {
  return key.size() >= 2 && key[0] == 'F' &&
         (key.size() == 2 ? key[1] >= '1' && key[1] <= '9'
                          : key.size() == 3 && key[1] == '1' && key[2] >= '0' && key[2] <= '2');
}

// The canonical name of a key, or nothing.
std::optional<std::string> key_named(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // Upper case is the canonical form: "k" and "K" give the same key, and qt_key_code uses the
      // character as it stands.
      return std::string(1, ascii_upper(c));
    }
    return std::nullopt;
  }
  if (name.size() <= 3 && ascii_upper(name[0]) == 'F') {
    std::string key = "F" + std::string(name.substr(1));
    if (is_function_key(key)) return key;
    return std::nullopt;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (same_name(name, named.name) || (!named.alias.empty() && same_name(name, named.alias))) {
      return std::string(named.name);
    }
  }
  return std::nullopt;
}

// The parts are views into `text`, which must outlive them. Empty parts are kept, and there is at
// least one part even without a plus sign, so back() is valid for the caller.
std::vector<std::string_view> split_on_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
}

}  // namespace

std::string trim_unicode_white_space(std::string_view text) {
  // White space such as the ideographic space U+3000 takes several bytes in UTF-8, so trimming
  // goes by code point rather than by byte.
  const std::u32string decoded = decode_utf8(text);
  size_t begin = 0;
  size_t end = decoded.size();
  while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(decoded[begin]))) ++begin;
  while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(decoded[end - 1]))) --end;
  return encode_utf8(std::u32string_view(decoded).substr(begin, end - begin));
}

Result<KeyCombination> parse_key_combination(std::string_view text) {
  const std::string trimmed = trim_unicode_white_space(text);
  if (trimmed.empty()) return fail(std::string(kShortcutEmptyMessage));
  auto unrecognized = [&] { return fail(std::string(kShortcutUnrecognizedPrefix) + trimmed); };

  const std::vector<std::string_view> parts = split_on_plus(trimmed);
  KeyCombination combination;
  // Runs over the parts before the last. " ctrl + Shift+k" sets the Control and Shift bits here
  // and leaves "k" for the key; the order of the modifiers does not matter.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::optional<ShortcutModifier> modifier =
        modifier_named(trim_unicode_white_space(parts[i]));
    // A modifier given twice is refused, also under two names: "Ctrl+Control+K" finds the Control
    // bit already set.
    if (!modifier || (combination.modifiers & *modifier)) return unrecognized();
    combination.modifiers |= *modifier;
  }
  std::optional<std::string> key = key_named(trim_unicode_white_space(parts.back()));
  if (!key) return unrecognized();
  combination.key = std::move(*key);
  // F5 may stand alone; K or Enter may not, as a global shortcut on it would take a key used for
  // ordinary typing.
  if (combination.modifiers == 0 && !is_function_key(combination.key)) {
    return fail(std::string(kModifierMissingPrefix) + trimmed);
  }
  return combination;
}

namespace {

// The X keysym name of the key, as both GTK accelerators and desktop triggers spell it.
std::string keysym_name(const std::string& key) {
  // The keysym of the plain letter key is lower case; Shift is carried by the modifiers. Digits
  // pass through unchanged.
  if (key.size() == 1) return std::string(1, ascii_lower(key[0]));
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.name) return std::string(named.accelerator);
  }
  return key;  // F1 to F12
}

}  // namespace

std::string gtk_accelerator(const KeyCombination& combination) {
  std::string accelerator;
  if (combination.modifiers & kModifierSuper) accelerator += "<Super>";
  if (combination.modifiers & kModifierControl) accelerator += "<Control>";
  if (combination.modifiers & kModifierAlt) accelerator += "<Alt>";
  if (combination.modifiers & kModifierShift) accelerator += "<Shift>";
  return accelerator + keysym_name(combination.key);
}

// The modifiers come out in a fixed order, so "Shift+Ctrl+PageDown" and "Control+Shift+PageDown"
// both give "CTRL+SHIFT+Page_Down".
std::string desktop_trigger(const KeyCombination& combination) {
  std::string trigger;
  if (combination.modifiers & kModifierControl) trigger += "CTRL+";
  if (combination.modifiers & kModifierAlt) trigger += "ALT+";
  if (combination.modifiers & kModifierShift) trigger += "SHIFT+";
  if (combination.modifiers & kModifierSuper) trigger += "LOGO+";
  return trigger + keysym_name(combination.key);
}

// Modifier bits and key values share no bits, so OR joins them without loss: Ctrl+K is 0x04000000
// | 0x4B = 0x0400004B.
int32_t qt_key_code(const KeyCombination& combination) {
  int32_t code = 0;
  if (combination.modifiers & kModifierSuper) code |= kQtMeta;
  if (combination.modifiers & kModifierControl) code |= kQtControl;
  if (combination.modifiers & kModifierAlt) code |= kQtAlt;
  if (combination.modifiers & kModifierShift) code |= kQtShift;
  const std::string& key = combination.key;
  // Letters and digits are their upper-case ASCII code in Qt.
  if (key.size() == 1) return code | static_cast<unsigned char>(key[0]);
  // F5 gives 0x01000030 + 5 - 1 = 0x01000034. This test comes after the single-character one, so
  // the letter F itself is never taken for a function key.
  if (is_function_key(key)) return code | (kQtKeyF1 + std::stoi(key.substr(1)) - 1);
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.name) return code | named.qt_key;
  }
  // A key that matches no form leaves the modifier bits alone; the parser produces no such key.
  return code;
}

}  // namespace nimbra
