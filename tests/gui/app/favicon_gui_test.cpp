// The launcher's icons in real WebKit: a bookmark's icon is fetched once, kept in the
// cache directory and shown from there at the next start, so starting the launcher asks
// no site anything; only the application's own views get icons, and only through its
// cache. Runs under Xvfb with a window manager and a session bus (run-gui-test.sh).
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "page_prelude.h"
#include "platform/favicon_rules.h"

namespace nimbra {
namespace {

using testing::AppGuiTest;
using namespace std::chrono_literals;
using namespace std::string_literals;

// A 1×1 PNG, so the image really decodes.
const std::string kPng =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41\x54\x78\x9C\x63\x10\x6D\x8C\xF9"
    "\x0F\x00\x03\x93\x01\xF2\x2B\x0D\x6F\xD0\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82"s;

std::string js_string(const std::string& text) { return Json(text).dump(); }

// As the page's encodeURIComponent would have it (for the ASCII of a loopback URL).
std::string percent_encoded(const std::string& text) {
  std::string encoded;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      encoded += escape;
    }
  }
  return encoded;
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class FaviconGuiTest : public AppGuiTest {
 protected:
  // Runs `body` (statements ending in a return; may await) in the page of `view` and
  // answers the returned value as JSON text, or what went wrong.
  std::string in_page(const std::string& view, const std::string& body) {
    std::string answer =
        settle_in_page(view, "(async () => { " + std::string(testing::kPagePrelude) + body + "\n})()");
    return answer.rfind("ok:", 0) == 0 ? answer.substr(3) : answer;
  }

  // A seeded document whose one bookmark (in the built-in category, which the panel
  // selects first) has its icon on the test's server.
  void store_bookmark(const std::string& url, const std::string& icon_url) {
    Json document = Json::parse(R"({
      "version": 2, "defaultBookmarksSeedVersion": 1,
      "bookmarks": [{"id": "b-1700000000000-1", "url": "", "title": "本机页面", "faviconUrl": "",
                     "createdAt": 1700000000000, "categoryId": "default-bookmarks", "position": 0}],
      "bookmarkCategories": [{"id": "default-bookmarks", "title": "默认收藏夹", "position": 0,
                              "createdAt": 1700000000000}],
      "history": [],
      "settings": {"searchEngine": "bing", "shortcut": "Command+Option+B", "themePreference": "system",
                   "keepRunningAfterLastWindow": true}})");
    document["bookmarks"][0]["url"] = url;
    document["bookmarks"][0]["faviconUrl"] = icon_url;
    std::filesystem::create_directories(data_directory());
    std::ofstream(data_directory() / "app-data.json") << document.dump(2);
  }

  // Whether the bookmark's tile shows a decoded image (within 15 s).
  std::string bookmark_icon_shown() {
    return in_page("main",
                   "return await until(() => { const image = $('.bookmark-item .favicon-tile.has-image img');"
                   " return image !== null && image.complete && image.naturalWidth > 0; }, 15000) === true;");
  }

  // Loads `address` as an image in `view`'s page: "loaded" or "refused".
  std::string image_in(const std::string& view, const std::string& address) {
    return settle_in_page(view, "new Promise((resolve) => { const image = new Image();"
                                " image.onload = () => resolve('loaded'); image.onerror = () => resolve('refused');"
                                " image.src = " + js_string(address) + "; })");
  }
};

TEST_F(FaviconGuiTest, ABookmarksIconIsFetchedOnceAndTheNextStartAsksNothing) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");
  server.set_file("/icon.png", "image/png", kPng);
  const std::string icon_url = server.url("/icon.png");
  store_bookmark(server.url("/page"), icon_url);

  run_app([&] { EXPECT_EQ(bookmark_icon_shown(), "true"); });
  EXPECT_EQ(server.requests_for("/icon.png"), 1u) << "first start";

  // The same data and cache directories again: the icon shows and no one was asked.
  run_app([&] {
    EXPECT_EQ(bookmark_icon_shown(), "true");
    EXPECT_EQ(server.requests_for("/icon.png"), 1u) << "second start";

    // Opening the bookmark asks for its icon again, and the tile shows the answer.
    EXPECT_EQ(in_page("main", "const open = $('.bookmark-item [aria-label=\"打开收藏网页\"]');"
                              " if (!open) return 'no open button'; open.click();"
                              " return await until(() => text('#form-message') === '打开完成', 10000) === true;"),
              "true");
    EXPECT_TRUE(wait_until([&] { return server.requests_for("/icon.png") == 2u; }, 15s))
        << server.requests_for("/icon.png") << " requests after the bookmark was opened";
    EXPECT_EQ(bookmark_icon_shown(), "true");
  });
  EXPECT_EQ(server.requests_for("/icon.png"), 2u);

  // Kept where only this user can read it, under a name that is no part of the URL.
  const auto favicons = cache_directory() / "favicons";
  const auto kept = favicons / favicon_file_name(icon_url);
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_EQ(mode_of(cache_directory()), 0700u);
  EXPECT_EQ(mode_of(favicons), 0700u);
  EXPECT_EQ(mode_of(kept), 0600u);
}

TEST_F(FaviconGuiTest, OnlyTheApplicationsViewsGetIconsAndOnlyThroughTheCache) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");
  for (const char* path : {"/direct.png", "/asked-by-page.png"}) server.set_file(path, "image/png", kPng);
  const std::string through_cache = "nimbra://localhost/favicon?url=" + percent_encoded(server.url("/asked-by-page.png"));
  run_app([&] {
    // The launcher's page loads no image from the web by itself.
    EXPECT_EQ(image_in("main", server.url("/direct.png")), "ok:\"refused\"");
    EXPECT_EQ(server.requests_for("/direct.png"), 0u);

    // A web page cannot have the application fetch for it.
    const Json opened = command("main", "open_browser", {{"url", server.url("/page")}});
    const std::string content = "browser-content-" + std::to_string(opened.value("browserId", 0));
    EXPECT_EQ(image_in(content, through_cache), "ok:\"refused\"");
    EXPECT_EQ(server.requests_for("/asked-by-page.png"), 0u);
    // The same address works for the launcher: the refusal above was the caller's.
    EXPECT_EQ(image_in("main", through_cache), "ok:\"loaded\"");
    EXPECT_EQ(server.requests_for("/asked-by-page.png"), 1u);
  });
}

}  // namespace
}  // namespace nimbra
