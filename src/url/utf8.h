#pragma once
// UTF-8 to code points and back. Decoding never fails: every malformed sequence becomes
// U+FFFD, one per maximal invalid subpart, as a browser's text decoder does.
#include <string>
#include <string_view>

namespace nimbra::url {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

std::u32string decode_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace nimbra::url
