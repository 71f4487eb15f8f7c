#include "support/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace nimbra {
namespace {

TEST(Utf8, ValidationAcceptsWellFormedTextOnly) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xe4\xb9\xa6\xe7\xad\xbe", true},          // 书签
      {"\xf0\x9f\x98\x80", true},                  // U+1F600
      {"\xf4\x8f\xbf\xbf", true},                  // U+10FFFF
      {"\xc0\xaf", false},                         // overlong "/"
      {"\xe0\x80\xaf", false},                     // overlong, three bytes
      {"\xed\xa0\x80", false},                     // a surrogate
      {"\xf4\x90\x80\x80", false},                 // above U+10FFFF
      {"\xe4\xb9", false},                         // cut short at the end
      {"\xe4\x41\xa6", false},                     // cut short in the middle
      {"\x80", false},                             // a lone continuation byte
      {"\xff", false},
      // Past and across the eight-byte steps over ASCII.
      {"0123456789abcdef\xe4\xb9\xa6", true},
      {"01234567\x80", false},
      {"0123456\xe4\xb9\xa6 and more text", true},
      {"0123456\xe4\xb9 and more text", false},
      {"0123456789abcde\xff" "0123456789", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, MalformedInputDecodesToReplacementCharacters) {
  EXPECT_EQ(decode_utf8("a\xC3"), U"a\uFFFD");
  EXPECT_EQ(decode_utf8("\xE0\x80\x80"), U"\uFFFD\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(decode_utf8("\xED\xA0\x80x"), U"\uFFFD\uFFFD\uFFFDx");  // surrogate
  EXPECT_EQ(decode_utf8("\xF0\x9F\x98"), U"\uFFFD");                 // cut short
  EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80"), U"\U0001F600");
}

// Each length's first and last code point goes out in its own number of bytes and comes
// back; what UTF-8 cannot hold goes out as U+FFFD.
TEST(Utf8, EncodesEveryLengthAndReplacesWhatItCannotHold) {
  const struct {
    char32_t code_point;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},          {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},     {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},     {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::u32string one(1, c.code_point);
    EXPECT_EQ(encode_utf8(one), c.bytes) << std::hex << static_cast<uint32_t>(c.code_point);
    const bool representable = c.code_point <= 0x10FFFF && (c.code_point < 0xD800 || c.code_point > 0xDFFF);
    EXPECT_EQ(decode_utf8(c.bytes), representable ? one : std::u32string(1, kReplacementCharacter));
    EXPECT_TRUE(is_valid_utf8(c.bytes));
  }
}

}  // namespace
}  // namespace nimbra
