/*
 * Checks the string rules between the program's page and its platform: request paths become file
 * names, file names become media types, environment values become directories, and direction words
 * become resize directions. Expected results stand beside their inputs as literals, so no file is
 * opened and no window is needed. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/asset_catalog.h"
#include "platform/asset_origin.h"
#include "platform/data_directory.h"
#include "platform/shell.h"

namespace nimbra {
namespace {

// Escapes count by what they decode to: %61 is the letter a, so %61pp.css finds app.css, while
// %2e%2e is refused just like a literal "..". A backslash, a NUL byte, an empty segment and a
// broken or cut-off escape also give no file.
TEST(AssetFileForPath, MapsRequestPathsToFilesOfTheEmbeddedPage) {
  struct Case {
    const char* path;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"/index.html", "index.html"},
      {"/", "index.html"},
      {"", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/%61pp.css", "assets/app.css"},
      {"/profile-probe.html", "profile-probe.html"},
      {"/../etc/passwd", std::nullopt},
      {"/assets/%2e%2e/x", std::nullopt},
      {"/assets//app.js", std::nullopt},
      {"/./index.html", std::nullopt},
      {"/a%5cb", std::nullopt},
      {"/a%00b", std::nullopt},
      {"/a%zz", std::nullopt},
      {"/a%4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_file_for_path(c.path), c.file) << c.path;
}

// The extension is matched without regard to case and must come from the last path segment: the
// dot in "assets.d/README" belongs to the folder, so that file gets the generic type.
TEST(AssetMimeType, FollowsTheExtension) {
  EXPECT_EQ(asset_mime_type("index.html"), "text/html");
  EXPECT_EQ(asset_mime_type("assets/app.JS"), "text/javascript");
  EXPECT_EQ(asset_mime_type("assets/app.css"), "text/css");
  EXPECT_EQ(asset_mime_type("icon.svg"), "image/svg+xml");
  EXPECT_EQ(asset_mime_type("assets.d/README"), "application/octet-stream");
}

// Searching with rfind from position 0 can match only at the very start, so a result of 0 means
// the policy begins with this text; more directives may follow it.
TEST(AssetOrigin, BuildsUrlsAndCarriesThePagePolicy) {
  EXPECT_EQ(asset_url("index.html?view=settings"), "nimbra://localhost/index.html?view=settings");
  EXPECT_EQ(asset_url("/index.html"), "nimbra://localhost/index.html");
  // Icons come from the origin's own icon cache: the page loads no image from the web.
  EXPECT_EQ(std::string(kAssetContentSecurityPolicy).rfind(
                "default-src 'self'; img-src 'self' data:; style-src 'self'", 0),
            0u);
}

TEST(DataDirectory, FollowsTheXdgRules) {
  EXPECT_EQ(resolve_data_directory("/xdg", "/home/u").value(), "/xdg/com.tovrel.nimbra");
  EXPECT_EQ(resolve_data_directory(std::nullopt, "/home/u").value(), "/home/u/.local/share/com.tovrel.nimbra");
  EXPECT_EQ(resolve_data_directory("", "/home/u").value(), "/home/u/.local/share/com.tovrel.nimbra");
  EXPECT_EQ(resolve_data_directory("relative/dir", "/home/u").value(), "/home/u/.local/share/com.tovrel.nimbra")
      << "a relative XDG_DATA_HOME is ignored";
  auto none = resolve_data_directory(std::nullopt, std::nullopt);
  // Stops the test here if a directory came back, because the next line reads the error.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kDataDirectoryUnresolvedMessage);
}

TEST(CacheDirectory, FollowsTheXdgRulesLikeTheDataDirectory) {
  EXPECT_EQ(resolve_cache_directory("/xdg-cache", "/home/u").value(), "/xdg-cache/com.tovrel.nimbra");
  EXPECT_EQ(resolve_cache_directory(std::nullopt, "/home/u").value(), "/home/u/.cache/com.tovrel.nimbra");
  EXPECT_EQ(resolve_cache_directory("", "/home/u").value(), "/home/u/.cache/com.tovrel.nimbra");
  EXPECT_EQ(resolve_cache_directory("cache", "/home/u").value(), "/home/u/.cache/com.tovrel.nimbra")
      << "a relative XDG_CACHE_HOME is ignored";
  // The home directory must be absolute too: a relative one gives the same error as none.
  EXPECT_EQ(resolve_cache_directory(std::nullopt, "relative").error(), kCacheDirectoryUnresolvedMessage);
  EXPECT_EQ(resolve_cache_directory(std::nullopt, std::nullopt).error(), kCacheDirectoryUnresolvedMessage);
}

TEST(ResizeDirection, ParsesTheEightDirectionWordsExactly) {
  for (const char* word :
       {"east", "north", "north-east", "north-west", "south", "south-east", "south-west", "west"}) {
    auto direction = parse_resize_direction(word);
    ASSERT_TRUE(direction) << word;
    // Naming the parsed direction again catches two words mapped to the wrong directions.
    EXPECT_EQ(resize_direction_name(*direction), word);
  }
  EXPECT_FALSE(parse_resize_direction("up"));
  EXPECT_FALSE(parse_resize_direction("North"));
  EXPECT_FALSE(parse_resize_direction("north_east"));
}

}  // namespace
}  // namespace nimbra
