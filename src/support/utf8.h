#pragma once
// UTF-8 text: strict validation, and conversion to code points and back.
#include <string>
#include <string_view>

namespace nimbra {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Strict UTF-8, as stored files and desktop entries must hold it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// Decoding never fails: every malformed sequence becomes U+FFFD, one per maximal invalid
// subpart, as a browser's text decoder does.
std::u32string decode_utf8(std::string_view bytes);

// A surrogate or anything above U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

}  // namespace nimbra
