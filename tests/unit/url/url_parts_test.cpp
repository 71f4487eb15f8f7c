// The pieces the conformance data covers thinly: address number forms, IPv6 compression,
// malformed UTF-8 and the raw parts of a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"

namespace nimbra::url {
namespace {

// The hostname of "http://<host>/", or "failure".
std::string http_hostname(const std::string& host) {
  auto url = parse("http://" + host + "/");
  return url ? url->hostname() : "failure";
}

TEST(UrlHost, Ipv4NumberForms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0x7f.1", "127.0.0.1"},
      {"0177.0.0.01", "127.0.0.1"},
      {"1.2.65535", "1.2.255.255"},
      {"4294967295", "255.255.255.255"},
      {"4294967296", "failure"},
      {"0xffffffff1", "failure"},
      {"1.256.3.4", "failure"},
      {"1.2.3.256", "failure"},
      {"1.2.3.4.5", "failure"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"09", "failure"},         // ends in a number, but not a valid octal one
      {"example.0x1g", "example.0x1g"},  // last label is no number: a domain
      {"example.09", "failure"},
      {"0x.example", "0x.example"},
      {"00000000000000000000000000000001", "0.0.0.1"},
  };
  for (const auto& [host, expected] : cases) EXPECT_EQ(http_hostname(host), expected) << host;
}

TEST(UrlHost, Ipv6CompressesTheFirstLongestZeroRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[0:0:1:0:0:0:0:1]", "[0:0:1::1]"},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},
      {"[1:0:1:0:1:0:1:0]", "[1:0:1:0:1:0:1:0]"},  // single zero pieces stay
      {"[0:0:0:0:0:0:0:0]", "[::]"},
      {"[1::]", "[1::]"},
      {"[ABCD:0000:0000:0000:0000:0000:0000:0001]", "[abcd::1]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[::ffff:192.168.0.01]", "failure"},  // no leading zeros in the dotted part
      {"[1:2:3:4:5:6:7:8:9]", "failure"},
      {"[1::2::3]", "failure"},
      {"[1:2:3:4:5:6:7]", "failure"},
      {"[::1", "failure"},
  };
  for (const auto& [host, expected] : cases) EXPECT_EQ(http_hostname(host), expected) << host;
}

TEST(UrlInput, MalformedUtf8BecomesReplacementCharacters) {
  auto url = parse("https://example.com/\xFF?\xC3#\x80");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://example.com/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(parse("https://exa\xFFmple.com/")) << "U+FFFD is not allowed in a domain";
}

TEST(UrlRecord, RawPartsAndBaseResolution) {
  auto base = parse("HTTPS://user:pa%20ss@Example.com:8443/a/b/c?q=1#frag");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->scheme, "https");
  EXPECT_EQ(base->username, "user");
  EXPECT_EQ(base->password, "pa%20ss");
  ASSERT_TRUE(base->host);
  EXPECT_EQ(base->host->kind, HostKind::Domain);
  EXPECT_EQ(base->host->text, "example.com");
  EXPECT_EQ(base->port, 8443);
  EXPECT_EQ(std::get<std::vector<std::string>>(base->path),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(base->query, "q=1");
  EXPECT_EQ(base->fragment, "frag");
  EXPECT_EQ(base->origin(), "https://example.com:8443");

  auto relative = parse("../d?", &*base);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->href(), "https://user:pa%20ss@example.com:8443/a/d?");
  EXPECT_EQ(relative->query, "");
  EXPECT_EQ(relative->search(), "");
  EXPECT_FALSE(relative->fragment);

  auto mail = parse("mailto:Someone@Example.com");
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_FALSE(mail->host);
  EXPECT_EQ(mail->pathname(), "Someone@Example.com");
  EXPECT_EQ(mail->origin(), "null");
  EXPECT_FALSE(parse("relative", &*mail)) << "nothing resolves against an opaque path";
  EXPECT_FALSE(parse("relative"));
}

}  // namespace
}  // namespace nimbra::url
