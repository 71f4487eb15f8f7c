/*
 * Checks the decisions around a page icon that need neither network nor disk: reading the request,
 * naming the cache file, deciding whether to fetch again, and settling the type of what came back.
 * Time and response bodies are passed in as plain values, so edges such as exactly one week or
 * exactly the size limit can be hit. Tables that mix successes and failures write a failure as "!"
 * followed by its message, and their loops branch on that mark.
 */
#include "platform/favicon_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nimbra {
namespace {

using namespace std::string_literals;

// Times are in milliseconds, like the record's checked_at; a day is 86,400,000.
constexpr uint64_t kMinute = 60ull * 1000;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kDay = 24 * kHour;

TEST(FaviconRequest, NamesOneHttpIconAndWhetherTheUserOpenedItsPage) {
  struct Case {
    const char* query;
    std::string expected;  // the icon URL, or "!" and the message
    // Rows that leave this out expect a request without refresh=1.
    FaviconAsk ask = FaviconAsk::shown;
  };
  const std::string invalid_request = "!"s + std::string(kFaviconRequestInvalidMessage);
  const std::string invalid_url = "!"s + std::string(kFaviconUrlInvalidMessage);
  const std::string not_web = "!"s + std::string(kFaviconSchemeMessage);
  // The failures fall into three groups. A query is invalid if url is missing or repeated, if
  // refresh is repeated or is not 1, or if there is an unknown key. A well-formed query can still
  // carry an address that is empty, relative or without a host. An address that parses is refused
  // last, for a scheme other than http or https.
  const Case cases[] = {
      {"url=https%3A%2F%2Fa.example%2Ffavicon.ico", "https://a.example/favicon.ico"},
      {"url=https%3A%2F%2Fa.example%2Ffavicon.ico&refresh=1", "https://a.example/favicon.ico", FaviconAsk::opened},
      {"refresh=1&url=https%3A%2F%2Fa.example%2Ffavicon.ico", "https://a.example/favicon.ico", FaviconAsk::opened},
      {"url=http%3A%2F%2F127.0.0.1%3A8080%2Fi.png%3Fv%3D2", "http://127.0.0.1:8080/i.png?v=2"},
      // One form per icon: case, default port and fragment do not make another file.
      {"url=HTTPS%3A%2F%2FA.Example%3A443%2Fi.png%23top", "https://a.example/i.png"},
      // Asked for in the background: never with the user's credentials.
      {"url=https%3A%2F%2Fuser%3Asecret%40a.example%2Fi.png", "https://a.example/i.png"},
      {"", invalid_request},
      {"url", invalid_request},
      {"url=https%3A%2F%2Fa.example%2F&url=https%3A%2F%2Fb.example%2F", invalid_request},
      {"url=https%3A%2F%2Fa.example%2F&refresh=0", invalid_request},
      {"url=https%3A%2F%2Fa.example%2F&refresh=1&refresh=1", invalid_request},
      {"url=https%3A%2F%2Fa.example%2F&size=16", invalid_request},
      {"url=", invalid_url},
      {"url=%2Ffavicon.ico", invalid_url},
      {"url=https%3A%2F%2F", invalid_url},
      {"url=file%3A%2F%2F%2Fetc%2Fpasswd", not_web},
      {"url=data%3Aimage%2Fpng%3Bbase64%2CiVBORw0KGgo%3D", not_web},
      {"url=javascript%3Aalert(1)", not_web},
      {"url=nimbra%3A%2F%2Flocalhost%2Ffavicon%3Furl%3D", not_web},
      {"url=ftp%3A%2F%2Fa.example%2Ffavicon.ico", not_web},
  };
  for (const auto& c : cases) {
    auto request = parse_favicon_request(c.query);
    // An accepted address starts with its scheme, so the mark cannot be confused with a real
    // result.
    if (c.expected.starts_with('!')) {
      ASSERT_FALSE(request) << c.query;
      EXPECT_EQ("!" + request.error(), c.expected) << c.query;
    } else {
      ASSERT_TRUE(request) << c.query << ": " << request.error();
      EXPECT_EQ(request->icon_url, c.expected) << c.query;
      EXPECT_EQ(request->ask, c.ask) << c.query;
    }
  }
}

// A name of 64 hex digits holds no slash or dot, so an address full of "../" still names a plain
// file inside the cache folder. The fixed values also pin the names: another hash or letter case
// would orphan the files already stored.
TEST(FaviconFileName, IsTheSha256OfTheAddressSoNoAddressBecomesAPath) {
  // Known SHA-256 values.
  EXPECT_EQ(favicon_file_name(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(favicon_file_name("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const char* url : {"https://a.example/favicon.ico", "https://a.example/../../../etc/passwd",
                          "http://127.0.0.1:1/%2F..%2F..", "https://a.example/favicon.ico?x=/tmp/y"}) {
    const std::string name = favicon_file_name(url);
    EXPECT_EQ(name.size(), 64u) << url;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << url;
  }
  EXPECT_NE(favicon_file_name("https://a.example/favicon.ico"), favicon_file_name("https://b.example/favicon.ico"));
}

TEST(FaviconFreshness, AnIconIsAskedForWeeklyAFailureDailyAndAnOpenedPageAtOnce) {
  constexpr uint64_t now = 1'700'000'000'000;
  struct Case {
    const char* what;
    bool kept;
    bool failed;
    uint64_t checked_at;
    FaviconAsk ask;
    bool fetch;
  };
  // Each limit is tested from both sides. An icon checked 604,799,999 ms ago is still fresh, and
  // one millisecond more makes it due; a failure turns due at 86,400,000 ms. An opened page skips
  // the age check, so even an icon one minute old is fetched.
  const Case cases[] = {
      {"nothing kept", false, false, 0, FaviconAsk::shown, true},
      {"icon of a minute ago", true, false, now - kMinute, FaviconAsk::shown, false},
      {"icon of just under a week ago", true, false, now - 7 * kDay + 1, FaviconAsk::shown, false},
      {"icon of a week ago", true, false, now - 7 * kDay, FaviconAsk::shown, true},
      {"failure of just under a day ago", true, true, now - kDay + 1, FaviconAsk::shown, false},
      {"failure of a day ago", true, true, now - kDay, FaviconAsk::shown, true},
      {"failure of two days ago", true, true, now - 2 * kDay, FaviconAsk::shown, true},
      {"icon of a minute ago, page opened", true, false, now - kMinute, FaviconAsk::opened, true},
      {"failure of a minute ago, page opened", true, true, now - kMinute, FaviconAsk::opened, true},
      {"checked at this very moment", true, false, now, FaviconAsk::shown, false},
      // The clock was set back: a week in the future must not keep the icon for years.
      {"checked after now", true, false, now + 7 * kDay, FaviconAsk::shown, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(favicon_needs_fetch(c.kept, c.failed, c.checked_at, now, c.ask), c.fetch) << c.what;
  }
}

// The body is judged first. Known image bytes win over the declared type, so a PNG sent as
// text/html is still image/png, and markup that is not SVG is refused even when declared an image.
// The declaration decides only for bytes that are not recognised, and then it must be a
// well-formed image type; it is trimmed, lowercased and cut at the semicolon.
TEST(FaviconContentType, AcceptsImagesBySignatureOrDeclarationAndNothingElse) {
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
  // Matches no image signature, so the rows using it test the declared type alone.
  const std::string unknown = "\x01\x02\x03\x04 binary"s;
  struct Case {
    const char* what;
    std::string declared;
    std::string body;
    std::string expected;  // the type, or "!" and the message
  };
  const std::string not_image = "!"s + std::string(kFaviconNotImageMessage);
  // Binary bodies carry the s suffix to keep their NUL bytes. The AVIF literal is in two pieces
  // because a hex escape takes in every hex digit after it, and the f of ftyp would become part of
  // \x1C. In the size rows the filler is the limit minus the PNG's own length, so the body is
  // exactly at the limit, then one byte over.
  const Case cases[] = {
      {"PNG declared PNG", "image/png", png, "image/png"},
      {"PNG declared as a page", "text/html", png, "image/png"},
      {"ICO sent as bytes", "application/octet-stream", "\0\0\1\0\1\0\x10\x10"s, "image/x-icon"},
      {"CUR", "", "\0\0\2\0\1\0"s, "image/x-icon"},
      {"GIF without a type", "", "GIF89a\1\0\1\0"s, "image/gif"},
      {"JPEG", "image/jpg", "\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"BMP", "", "BM\x3A\0\0\0"s, "image/bmp"},
      {"WebP", "", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"AVIF", "", "\0\0\0\x1C" "ftypavif"s, "image/avif"},
      {"SVG sent as text", "text/plain", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"SVG after a byte order mark and a prologue", "",
       "\xEF\xBB\xBF\n <?xml version=\"1.0\"?>\n<!-- icon -->\n<svg/>", "image/svg+xml"},
      {"an error page sent as an icon", "image/png", "<!doctype html><title>404</title>", not_image},
      {"XML that is not SVG", "image/svg+xml", "<?xml version=\"1.0\"?><feed/>", not_image},
      {"unknown bytes declared an image", "image/vnd.microsoft.icon; charset=binary", unknown,
       "image/vnd.microsoft.icon"},
      {"declared type in capitals", " IMAGE/PNG ", unknown, "image/png"},
      {"unknown bytes declared bytes", "application/octet-stream", unknown, not_image},
      {"unknown bytes without a type", "", unknown, not_image},
      {"a declared type that would split the header", "image/png\r\nSet-Cookie: a=b", unknown, not_image},
      {"a declared type with a second slash", "image/png/x", unknown, not_image},
      {"a declared type without a name", "image/", unknown, not_image},
      {"empty", "image/png", "", "!"s + std::string(kFaviconEmptyMessage)},
      {"at the size limit", "image/png", png + std::string(kFaviconMaxBytes - png.size(), 'x'), "image/png"},
      {"over the size limit", "image/png", png + std::string(kFaviconMaxBytes - png.size() + 1, 'x'),
       "!"s + std::string(kFaviconTooLargeMessage)},
  };
  for (const auto& c : cases) {
    auto type = favicon_content_type(c.declared, c.body);
    if (c.expected.starts_with('!')) {
      // The streamed text is evaluated only when the assertion fails, which here means that a type
      // exists, so reading it is valid. The success branch reads the error on the same terms.
      ASSERT_FALSE(type) << c.what << " -> " << *type;
      EXPECT_EQ("!" + type.error(), c.expected) << c.what;
    } else {
      ASSERT_TRUE(type) << c.what << ": " << type.error();
      EXPECT_EQ(*type, c.expected) << c.what;
    }
  }
}

}  // namespace
}  // namespace nimbra
