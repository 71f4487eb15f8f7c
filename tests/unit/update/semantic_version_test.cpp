/*
 * Checks how version text is parsed, ordered and printed back. Valid texts go through a helper
 * that reports a parse failure, and refused ones go straight to the parser so that its error can
 * be read.
 */
#include "update/semantic_version.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

SemanticVersion version(const char* text) {
  // A failed parse is recorded and a default version returned, so the calling test goes on. The
  // streamed error is read just when the expectation fails.
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error();
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each is lower than the next (semver.org's own example chain, then the numbers).
  const char* ascending[] = {"0.1.6",          "0.1.7-alpha",     "0.1.7-alpha.1", "0.1.7-alpha.beta",
                             "0.1.7-beta",     "0.1.7-beta.2",    "0.1.7-beta.11", "0.1.7-rc.1",
                             "0.1.7",          "0.1.8",           "0.1.10",        "0.2.0",
                             "1.0.0",          "10.0.0"};
  // Comparing neighbours is enough if the order is transitive. Pairs such as beta.2 before beta.11
  // and 0.1.8 before 0.1.10 fail under a plain text comparison.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(version(ascending[i]), version(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(version(ascending[i + 1]), version(ascending[i]));
  }
}

TEST(SemanticVersion, BuildMetadataAndALeadingVDoNotCount) {
  EXPECT_EQ(version("0.1.7+build.5"), version("0.1.7"));
  EXPECT_EQ(version("v0.1.7"), version("0.1.7"));
  EXPECT_FALSE(version("0.1.7+20250101") > version("0.1.7"));
  // Build metadata has no weight in comparisons but is kept when printing; the leading "v" is
  // dropped.
  EXPECT_EQ(version("v1.2.3-rc.1+exp.sha.5114f85").to_string(), "1.2.3-rc.1+exp.sha.5114f85");
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
  // Among these are leading zeros in a core number and in a numeric pre-release part, empty
  // identifiers and a capital V. The 20-digit major number is larger than 64 bits can hold, so
  // overflow must be refused, not wrapped.
  for (const char* text : {"", "0.1", "0.1.7.1", "01.1.7", "0.1.7-", "0.1.7-01", "0.1.7+", "0.1.7-a..b",
                           "0.1.x", "V0.1.7", " 0.1.7", "0.1.7 ", "99999999999999999999.0.0", "0.1.7-ä"}) {
    SCOPED_TRACE(text);
    auto parsed = parse_semantic_version(text);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find("is not a semantic version"), std::string::npos);
  }
}

}  // namespace
}  // namespace nimbra
