#include "support/utf8_validation.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbra {
namespace {

TEST(Utf8ValidationTest, AcceptsWellFormedTextOnly) {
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

}  // namespace
}  // namespace nimbra
