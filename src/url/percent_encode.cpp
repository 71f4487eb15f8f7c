/*
 * Decides per code point whether a URL component may hold it literally, and writes the UTF-8 bytes
 * of the others as "%XX". Encoding a whole string repeats the single code point step, so both
 * follow the same sets. Decoding works on raw bytes and does not check that the result is UTF-8.
 */
#include "url/percent_encode.h"

#include <cstdint>

#include "support/utf8.h"

namespace nimbra::url {
namespace {

bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != set.npos; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  // Controls, DEL and non-ASCII are in every set, so the lists below name printable ASCII only,
  // and an unencoded code point fits in one char.
  if (c <= 0x1F || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return is_one_of(c, U" \"<>`");
    case EncodeSet::Query:
      return is_one_of(c, U" \"#<>");
    case EncodeSet::SpecialQuery:
      return is_one_of(c, U" \"#<>'");
    case EncodeSet::Path:
      return is_one_of(c, U" \"#<>?^`{}");
    case EncodeSet::Userinfo:
      return is_one_of(c, U" \"#<>?^`{}/:;=@[\\]|");
    case EncodeSet::Component:
      return is_one_of(c, U" \"#<>?^`{}/:;=@[\\]|$%&+,");
  }
  return true;
}

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_encode_set(code_point, set)) {
    out.push_back(static_cast<char>(code_point));
    return;
  }
  std::string bytes;
  // One code point may give several escapes: U+00E9 is the bytes C3 A9 and becomes "%C3%A9".
  append_utf8(bytes, code_point);
  for (char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
}

std::string percent_encode(std::u32string_view code_points, EncodeSet set) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_percent_encoded(out, c, set);
  return out;
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && hex_value(bytes[i + 1]) >= 0 &&
        hex_value(bytes[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2])));
      // Skips the digits just used, so output is not decoded again: "%2541" gives "%41". An
      // incomplete escape is copied as it stands.
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

}  // namespace nimbra::url
