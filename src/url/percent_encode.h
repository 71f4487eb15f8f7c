#pragma once
// The URL Standard's percent-encode sets, UTF-8 percent-encoding and percent-decoding.
#include <string>
#include <string_view>

namespace nimbra::url {

// Each set contains the one before it in this list, except Fragment and Query, which
// both extend C0Control.
enum class EncodeSet {
  C0Control,     // C0 controls and everything above U+007E
  Fragment,      // C0Control + space " < > `
  Query,         // C0Control + space " # < >
  SpecialQuery,  // Query + '
  Path,          // Query + ? ^ ` { }
  Userinfo,      // Path + / : ; = @ [ \ ] |
  Component,     // Userinfo + $ % & + ,
};

bool in_encode_set(char32_t code_point, EncodeSet set);

// Appends the UTF-8 bytes of `code_point`, each one in the set as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);
std::string percent_encode(std::u32string_view code_points, EncodeSet set);

// "%XX" with two hex digits becomes that byte; every other byte is kept.
std::string percent_decode(std::string_view bytes);

}  // namespace nimbra::url
