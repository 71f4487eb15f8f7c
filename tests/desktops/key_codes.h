#pragma once
// Key and button names as a person writes them ("super+alt+b", "left") and their kernel
// codes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nimbra::desktop_input {

// One key: "a".."z", "0".."9", "f1".."f12", modifiers ("super", "alt", "ctrl", "shift"),
// and "escape", "return", "tab", "space", "backspace", "delete", arrows. Case-blind.
std::optional<uint32_t> key_code(std::string_view name);
// A combination "super+alt+b": the codes in order of pressing.
std::optional<std::vector<uint32_t>> combination_codes(std::string_view combination);
// "left", "middle" or "right".
std::optional<uint32_t> button_code(std::string_view name);

}  // namespace nimbra::desktop_input
