/*
 * Checks the rules that clean or refuse text, addresses, record ids and positions before they are
 * stored. Most checks are tables of input and expected answer: outcome() flattens a result into
 * one string, and error() builds the expected refusal with the same prefix, so values and messages
 * are compared alike. The boundary rows pin the order of the steps, above all that white space is
 * trimmed before length is measured.
 */
#include "storage/validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra {
namespace {

// times counts pieces, not bytes: 512 times "标" is 1536 bytes of UTF-8.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A rule's answer: the cleaned value, or the message with an "error:" prefix.
std::string outcome(const Result<std::string>& result) {
  return result ? *result : "error:" + result.error();
}

// name is printed when a row fails, which is how a failing row is found in its table.
struct Case {
  std::string name;
  std::string input;
  std::string expected;  // the value, or "error:" + message
};

// The prefix must stay the same as in outcome(), or every expected refusal would stop matching.
std::string error(std::string_view message) { return "error:" + std::string(message); }

TEST(ValidateText, TitlesAndCategoryNames) {
  const std::string title_length = error(kTitleLengthMessage);
  const std::string category_length = error(kCategoryNameLengthMessage);
  const std::string control = error(kTextControlMessage);
  // The limit counts characters, so 512 three-byte characters pass. U+0085 is trimmed at the ends
  // as white space but refused inside as a control character. The DEL row splits its literal
  // because the b would otherwise be read as part of the hex escape.
  const std::vector<Case> titles = {
      {"512 Chinese characters", repeat("标", 512), repeat("标", 512)},
      {"513 Chinese characters", repeat("标", 513), title_length},
      {"empty", "", title_length},
      {"spaces only", "   ", title_length},
      {"ideographic space and NBSP only", "\u3000\u00A0\u2028", title_length},
      {"tab inside", "a\tb", control},
      {"tab and line feed at the ends", "\ta b\n", "a b"},
      {"Unicode white space at the ends", "\u3000\u0085标题\u2029\u202F", "标题"},
      {"DEL inside", "a\x7F" "b", control},
      {"C1 control inside", "a\u0085b", control},
      {"U+00A0 inside is kept", "a\u00A0b", "a\u00A0b"},
      {"malformed UTF-8 becomes U+FFFD", "a\xFF", "a\uFFFD"},
  };
  for (const Case& c : titles) EXPECT_EQ(outcome(validate_title(c.input)), c.expected) << c.name;

  // Each emoji is four bytes and two UTF-16 units but counts once, so 64 fit. The last row is 66
  // characters long and passes because the outer spaces go first.
  const std::vector<Case> categories = {
      {"64 emoji", repeat("😀", 64), repeat("😀", 64)},
      {"65 emoji", repeat("😀", 65), category_length},
      {"64 characters after trimming", " " + repeat("a", 64) + " ", repeat("a", 64)},
  };
  for (const Case& c : categories) {
    EXPECT_EQ(outcome(validate_category_name(c.input)), c.expected) << c.name;
  }
}

TEST(ValidateShortcut, LengthAndControlCharactersHaveTheirOwnMessages) {
  EXPECT_EQ(outcome(validate_shortcut(" Alt+Shift+Space ")), "Alt+Shift+Space");
  EXPECT_EQ(outcome(validate_shortcut(repeat("a", 128))), repeat("a", 128));
  EXPECT_EQ(outcome(validate_shortcut(repeat("a", 129))), error(kShortcutLengthMessage));
  // A tab is a control character, but trimming removes it first, so the empty rest gets the length
  // message.
  EXPECT_EQ(outcome(validate_shortcut("\t")), error(kShortcutLengthMessage));
  EXPECT_EQ(outcome(validate_shortcut("Alt+\x01")), error(kShortcutControlMessage));
}

TEST(ValidateUrl, NormalisesOrRefuses) {
  const std::string length = error(kUrlLengthMessage);
  const std::string format = error(kUrlFormatMessage);
  const std::string scheme = error(kUrlSchemeMessage);
  // The prefix is 20 bytes, so 4076 more make the longest accepted address of 4096, and 4077 are
  // refused.
  const std::string prefix = "https://example.com/";
  // The refusals fall into three groups. Empty, overlong or containing a control character gives
  // the length message; an address that parses but is neither http nor https gives the scheme
  // message; one that does not parse, such as port 99999 above the maximum of 65535, gives the
  // format message.
  const std::vector<Case> cases = {
      {"capitals and no path", "HTTPS://EXAMPLE.COM", "https://example.com/"},
      {"trimmed", " \u3000https://example.com/a\n", "https://example.com/a"},
      {"international host", "http://例子.测试/路径",
       "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84"},
      {"dot segments", "https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"parts kept", "https://u:p@example.com:8443/x?q=1#f", "https://u:p@example.com:8443/x?q=1#f"},
      {"default port dropped", "http://example.com:80/", "http://example.com/"},
      {"4096 bytes", prefix + repeat("a", 4096 - prefix.size()), prefix + repeat("a", 4096 - prefix.size())},
      {"4097 bytes", prefix + repeat("a", 4097 - prefix.size()), length},
      {"4096 bytes after trimming", " " + prefix + repeat("a", 4096 - prefix.size()) + " ",
       prefix + repeat("a", 4096 - prefix.size())},
      {"empty", "", length},
      {"white space only", " \t ", length},
      {"U+0085 inside", "https://example.com/a\u0085b", length},
      {"tab inside", "https://exa\tmple.com/", length},
      {"ftp", "ftp://example.com/", scheme},
      {"blank page", "about:blank", scheme},
      {"file", "file:///etc/passwd", scheme},
      {"scheme only", "http://", format},
      {"relative", "/path", format},
      {"bad port", "http://example.com:99999/", format},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(validate_url(c.input)), c.expected) << c.name;
}

TEST(ValidateRecordId, AlphabetAndLength) {
  for (const std::string& id : std::vector<std::string>{"b-1718000000000-1", "default-bookmarks", "c_9", repeat("a", 64)}) {
    EXPECT_EQ(outcome(validate_record_id(id)), id);
  }
  // Ids are not trimmed, unlike titles: a leading space or a final line feed is refused, as are
  // letters outside ASCII.
  for (const std::string& id : std::vector<std::string>{"", "a b", "a.b", "记录", repeat("a", 65), " b-1", "b-1\n"}) {
    EXPECT_EQ(outcome(validate_record_id(id)), error(kRecordIdMessage)) << id;
  }
}

TEST(CheckPosition, AtTheEndIsAllowedBeyondIsNot) {
  // The position is a place to insert at, so a list of 3 accepts 0 to 3, where 3 appends.
  auto at_end = check_position(3, 3, kBookmarkNoun);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(*at_end, 3u);
  auto beyond = check_position(4, 3, kBookmarkNoun);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(), "收藏位置必须在 0 到 3 之间");
  // An empty list accepts only 0, and the message then gives the range as 0 to 0.
  auto category = check_position(9, 0, kCategoryNoun);
  ASSERT_FALSE(category);
  EXPECT_EQ(category.error(), "收藏分类位置必须在 0 到 0 之间");
}

TEST(DeriveFaviconUrl, KeepsOriginAndUserInformationOnly) {
  // The host is lowercased and the port and user information stay, while path, query and fragment
  // give way to /favicon.ico.
  EXPECT_EQ(derive_favicon_url("https://user@Example.com:8443/a/b?q=1#frag"),
            "https://user@example.com:8443/favicon.ico");
  EXPECT_EQ(derive_favicon_url("http://example.com"), "http://example.com/favicon.ico");
  // Without an http or https address there is no icon address, and the answer is nullopt instead
  // of a message.
  EXPECT_EQ(derive_favicon_url("ftp://example.com/a"), std::nullopt);
  EXPECT_EQ(derive_favicon_url("about:blank"), std::nullopt);
  EXPECT_EQ(derive_favicon_url("not a url"), std::nullopt);
}

}  // namespace
}  // namespace nimbra
