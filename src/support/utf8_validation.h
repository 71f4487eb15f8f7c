#pragma once
// Strict UTF-8, as stored files and desktop entries must hold it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequence.
#include <string_view>

namespace nimbra {

bool is_valid_utf8(std::string_view text);

}  // namespace nimbra
