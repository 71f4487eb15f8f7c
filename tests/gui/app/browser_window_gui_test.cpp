// Browser windows on the real GTK + WebKitGTK shell: the five views and their frames,
// navigation reaching the toolbar and the history, hide-on-leave with a real pointer,
// and the window state across close, quit and the next start. Pages come from a
// loopback HTTP server.
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>

#include "app_gui_harness.h"
#include "browser/factory.h"
#include "browser/layout.h"
#include "browser/placement.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class BrowserWindowGuiTest : public testing::AppGuiTest {
 protected:
  // Opens `url` from the launcher and answers the new browser's labels.
  BrowserLabels open_from_launcher(const std::string& url) {
    Json created = command("main", "open_browser", {{"url", url}});
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    EXPECT_EQ(created["windowLabel"], labels.window_label);
    EXPECT_TRUE(wait_until([&] { return shell_->web_view(labels.toolbar_label) != nullptr; }, 10s));
    return labels;
  }

  // Opens `url` with the launcher hidden, waits until the toolbar shows `title`, and
  // moves the pointer out of the way.
  BrowserLabels open_alone(const std::string& url, const std::string& title) {
    BrowserLabels labels = open_from_launcher(url);
    if (labels.id == 0) return labels;
    on_main([&] { (void)shell_->window("main")->hide(); });
    EXPECT_TRUE(wait_until([&] { return toolbar_navigation(labels)["title"] == title; }, 10s));
    move_pointer(5, 5);
    return labels;
  }

  // The page's view of what the toolbar last received: state, URL and title.
  Json toolbar_navigation(const BrowserLabels& labels) {
    std::string answer = settle_in_page(
        labels.toolbar_label,
        "Promise.resolve({state: document.body.dataset.browserLoadState || '', "
        "url: document.body.dataset.browserUrl || '', title: document.body.dataset.browserTitle || ''})");
    return answer.rfind("ok:", 0) == 0 ? Json::parse(answer.substr(3)) : Json(nullptr);
  }

  Json window_state_file() {
    std::ifstream in(data_directory() / "window-state.json");
    auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    return document ? *document : Json(nullptr);
  }

  // The saved entry of browser `id`, or null.
  Json saved_entry(BrowserId id) {
    Json document = window_state_file();
    if (!document.is_object() || !document["windows"].is_array()) return nullptr;
    for (const Json& entry : document["windows"]) {
      if (entry["id"] == id) return entry;
    }
    return nullptr;
  }
};

TEST_F(BrowserWindowGuiTest, OpenBrowserBuildsTheFloatingWindowAndItsPageReachesToolbarAndHistory) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_redirect("/start", "/landing");
  server.set_page("/landing", "<!doctype html><title>Landing page</title><p>landed</p>");
  run_app([&] {
    BrowserLabels labels = open_from_launcher(server.url("/start"));
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
    EXPECT_TRUE(window->is_always_on_top().value_or(false));

    // The redirect's target and the page's title arrive at the toolbar and the history.
    // The title can come before or after the finished load, so wait for both.
    Json history;
    EXPECT_TRUE(wait_until(
        [&] {
          Json seen = toolbar_navigation(labels);
          history = command("main", "list_history");
          return seen.is_object() && (seen["state"] == "finished" || seen["state"] == "title") &&
                 seen["url"] == server.url("/landing") && seen["title"] == "Landing page" &&
                 history.is_array() && !history.empty() && history[0]["title"] == "Landing page";
        },
        15s))
        << toolbar_navigation(labels).dump() << " history " << history.dump();
    ASSERT_TRUE(history.is_array());
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0]["url"], server.url("/landing"));
    EXPECT_EQ(history[0]["title"], "Landing page");

    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve(navigator.userAgent)"),
              "ok:" + Json(kContentUserAgent).dump());

    // The five views where the layout puts them, toolbar collapsed then expanded.
    struct Expected {
      std::string label;
      Rect collapsed;
      Rect expanded;
    };
    // The window may open shorter than 920x620, to leave the launcher's address field clear.
    const PhysicalSize inner = shell_->window(labels.window_label)->inner_size().value_or(PhysicalSize{});
    const Size size{static_cast<double>(inner.width), static_cast<double>(inner.height)};
    ASSERT_EQ(size.width, 920);
    ASSERT_GE(size.height, 420);
    const double w = size.width;
    const double h = size.height;
    const Expected views[] = {
        {labels.toolbar_label, {0, 0, w, 54}, {0, 0, w, 420}},
        {labels.west_label, {0, 6, 6, h - 12}, {0, 6, 6, h - 12}},
        {labels.east_label, {w - 6, 6, 6, h - 12}, {w - 6, 6, 6, h - 12}},
        {labels.south_label, {0, h - 6, w, 6}, {0, h - 6, w, 6}},
        {labels.content_label, {0, 54, w, h - 54}, {0, 54, w, h - 54}},
    };
    auto frames_are = [&](Rect Expected::*which) {
      for (const Expected& view : views) {
        auto web_view = shell_->web_view(view.label);
        if (!web_view || web_view->frame().value_or(Rect{}) != view.*which) return false;
      }
      return true;
    };
    auto describe = [&] {
      std::string text;
      for (const Expected& view : views) {
        Rect frame = shell_->web_view(view.label)->frame().value_or(Rect{});
        text += view.label + " " + std::to_string(frame.x) + "," + std::to_string(frame.y) + " " +
                std::to_string(frame.width) + "x" + std::to_string(frame.height) + "\n";
      }
      return text;
    };
    EXPECT_TRUE(wait_until([&] { return frames_are(&Expected::collapsed); }, 5s)) << describe();
    command(labels.toolbar_label, "set_browser_toolbar_expanded", {{"expanded", true}, {"height", 420}});
    EXPECT_TRUE(wait_until([&] { return frames_are(&Expected::expanded); }, 5s)) << describe();
    command(labels.toolbar_label, "set_browser_toolbar_expanded", {{"expanded", false}, {"height", 420}});
    EXPECT_TRUE(wait_until([&] { return frames_are(&Expected::collapsed); }, 5s)) << describe();

    // One call, one window.
    Json listed = command("main", "list_browser_windows");
    ASSERT_TRUE(listed.is_array());
    EXPECT_EQ(listed.size(), 1u) << listed.dump();
  });
}

// Windows opened one after the other from the launcher each open in a place of their
// own: clear of the launcher's address field, on the screen, no two at the same corner.
TEST_F(BrowserWindowGuiTest, NewWindowsOpenClearOfTheAddressFieldAndOfEachOther) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");
  run_app([&] {
    auto launcher = shell_->window("main");
    ASSERT_TRUE(wait_until([&] { return visible("main"); }, 5s));
    const Rect main = launcher->frame().value_or(Rect{});
    const Rect band{main.x, main.y, main.width, kLauncherInputBand};
    auto monitor = shell_->primary_monitor();
    ASSERT_TRUE(monitor);
    std::vector<Rect> frames;
    for (int n = 0; n < 3; ++n) {
      BrowserLabels labels = open_from_launcher(server.url("/"));
      ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
      frames.push_back(shell_->window(labels.window_label)->frame().value_or(Rect{}));
    }
    for (size_t n = 0; n < frames.size(); ++n) {
      const Rect& f = frames[n];
      SCOPED_TRACE(std::to_string(n) + " at " + std::to_string(f.x) + "," + std::to_string(f.y));
      EXPECT_FALSE(f.x < band.x + band.width && band.x < f.x + f.width && f.y < band.y + band.height &&
                   band.y < f.y + f.height);
      const Rect& area = monitor->work_area;
      EXPECT_TRUE(f.x >= area.x && f.y >= area.y && f.x + f.width <= area.x + area.width + 1 &&
                  f.y + f.height <= area.y + area.height + 1);
      for (size_t m = 0; m < n; ++m) {
        EXPECT_FALSE(std::abs(frames[m].x - f.x) < kCascadeStep && std::abs(frames[m].y - f.y) < kCascadeStep);
      }
    }
  });
}

TEST_F(BrowserWindowGuiTest, HideModeLeaveHidesOnceThePointerLeavesAndShowBringsItBack) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");
  run_app([&] {
    move_pointer(5, 5);
    BrowserLabels labels = open_from_launcher(server.url("/"));
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
    Rect frame = window->frame().value_or(Rect{});
    ASSERT_GT(frame.width, 100);
    // The pointer waits at (5, 5), off the window.
    ASSERT_FALSE(rect_contains(frame, Point{5, 5})) << frame.x << "," << frame.y;
    // The user picks leave in the toolbar, then moves away: it hides within a few
    // watcher periods.
    move_pointer(frame.x + frame.width / 2, frame.y + 20);
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}}), "leave");
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(visible(labels.window_label));
    move_pointer(frame.x + frame.width + 200, frame.y + frame.height + 200);
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 2s));
    EXPECT_EQ(saved_entry(labels.id)["hideMode"], "leave");

    // Shown from the launcher, it stays until the pointer has been in and out again.
    EXPECT_EQ(command("main", "show_browser_window", {{"browserId", labels.id}}), nullptr);
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(visible(labels.window_label));
    move_pointer(frame.x + frame.width / 2, frame.y + frame.height / 2);
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(visible(labels.window_label));
    move_pointer(5, 5);
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 2s));
  });
}

TEST_F(BrowserWindowGuiTest, ClosingForgetsAWindowAndQuittingKeepsItForTheNextStart) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");
  BrowserLabels kept;
  Rect kept_frame;
  run_app([&] {
    kept = open_from_launcher(server.url("/kept"));
    BrowserLabels closed = open_from_launcher(server.url("/closed"));
    ASSERT_NE(kept.id, 0u);
    ASSERT_NE(closed.id, 0u);
    ASSERT_TRUE(wait_until([&] { return !saved_entry(closed.id).is_null(); }, 5s));

    EXPECT_EQ(command(closed.toolbar_label, "close_browser"), nullptr);
    EXPECT_TRUE(wait_until([&] { return shell_->window(closed.window_label) == nullptr; }, 5s));
    EXPECT_TRUE(wait_until([&] { return saved_entry(closed.id).is_null(); }, 5s));

    EXPECT_EQ(command(kept.toolbar_label, "set_browser_zoom", {{"zoom", 1.25}}), 1.25);
    EXPECT_EQ(command(kept.toolbar_label, "set_browser_opacity", {{"opacity", 0.8}}), 0.8);
    // The user moves and resizes the window.
    on_main([&] { ASSERT_TRUE(shell_->window(kept.window_label)->set_frame({140, 120, 700, 500})); });
    EXPECT_TRUE(wait_until(
        [&] {
          Json entry = saved_entry(kept.id);
          return entry.is_object() && entry["width"] == 700 && entry["height"] == 500;
        },
        5s))
        << saved_entry(kept.id).dump();
    kept_frame = shell_->window(kept.window_label)->frame().value_or(Rect{});
  });

  // Quitting saved the open window with its options.
  Json entry = saved_entry(kept.id);
  ASSERT_TRUE(entry.is_object()) << window_state_file().dump();
  EXPECT_EQ(entry["url"], server.url("/kept"));
  EXPECT_EQ(entry["zoom"], 1.25);
  EXPECT_EQ(entry["opacity"], 0.8);

  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return shell_->web_view(kept.content_label) != nullptr; }, 10s));
    auto window = shell_->window(kept.window_label);
    ASSERT_TRUE(window);
    EXPECT_TRUE(wait_until([&] { return window->frame().value_or(Rect{}) == kept_frame; }, 5s)) << [&] {
      Result<Rect> now = window->frame();
      if (!now) return "no frame: " + now.error();
      return std::to_string(now->x) + "," + std::to_string(now->y) + " " + std::to_string(now->width) + "x" +
             std::to_string(now->height) + (visible(kept.window_label) ? ", shown" : ", hidden");
    }();
    auto content = shell_->web_view(kept.content_label);
    EXPECT_TRUE(wait_until([&] { return content->zoom().value_or(0) == 1.25; }, 10s));
    EXPECT_TRUE(wait_until([&] { return content->alpha().value_or(0) == 0.8; }, 10s));
    EXPECT_EQ(content->url().value_or(""), server.url("/kept"));
    EXPECT_EQ(shell_->window(labels_for(kept.id + 1).window_label), nullptr);
  });
}

// A page that looks like something a user would keep floating: a short article.
constexpr const char* kArticlePage = R"html(<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>Tide tables for Lowcove Harbour</title>
<style>
body { margin: 0; font: 16px/1.6 "DejaVu Sans", sans-serif; color: #1d232a; background: #fbfaf7; }
header { padding: 28px 36px 18px; background: linear-gradient(120deg, #0f4c5c, #2a7f8f); color: #fff; }
header h1 { margin: 0 0 6px; font-size: 26px; } header p { margin: 0; opacity: .85; }
main { padding: 18px 36px; } table { border-collapse: collapse; width: 100%; margin: 12px 0 18px; }
th, td { text-align: left; padding: 8px 10px; border-bottom: 1px solid #e3e0d8; }
th { font-size: 13px; text-transform: uppercase; letter-spacing: .04em; color: #5b6670; }
.high { color: #0f6b7a; font-weight: 600; }
</style></head><body>
<header><h1>Tide tables for Lowcove Harbour</h1><p>Tuesday, 15 December · times in local time</p></header>
<main><p>Spring tides this week: the morning high water reaches 5.2 m on Thursday. Moorings on the
east pontoon dry out for about an hour around low water.</p>
<table><tr><th>Day</th><th>High water</th><th>Low water</th><th>Height</th></tr>
<tr><td>Tue</td><td class="high">06:12 · 18:31</td><td>00:04 · 12:20</td><td>4.8 m</td></tr>
<tr><td>Wed</td><td class="high">06:55 · 19:14</td><td>00:47 · 13:03</td><td>5.0 m</td></tr>
<tr><td>Thu</td><td class="high">07:37 · 19:58</td><td>01:30 · 13:47</td><td>5.2 m</td></tr>
<tr><td>Fri</td><td class="high">08:21 · 20:43</td><td>02:14 · 14:32</td><td>5.1 m</td></tr></table>
<p>Harbour office: channel 14, open 07:00–19:00.</p></main></body></html>)html";

// Expanding and collapsing the toolbar keeps its page (and the web process the
// application views share) as it is: nothing reloads.
TEST_F(BrowserWindowGuiTest, ExpandingAndCollapsingTheToolbarKeepsItsPage) {
  testing::LoopbackHttpServer server("<!doctype html><title>Steady</title>");
  run_app([&] {
    BrowserLabels labels = open_from_launcher(server.url("/steady"));
    ASSERT_NE(labels.id, 0u);
    EXPECT_EQ(settle_in_page(labels.toolbar_label, "Promise.resolve(window.steadyMark = 'kept')"), "ok:\"kept\"");
    for (int round = 0; round < 10; ++round) {
      command(labels.toolbar_label, "set_browser_toolbar_expanded", {{"expanded", true}, {"height", 420}});
      command(labels.toolbar_label, "set_browser_toolbar_expanded", {{"expanded", false}, {"height", 420}});
    }
    EXPECT_EQ(settle_in_page(labels.toolbar_label, "Promise.resolve(window.steadyMark ?? 'reloaded')"),
              "ok:\"kept\"");
  });
}

// The expanded toolbar's clear areas and the resize borders show the page beneath, also
// after the page changes under them.
TEST_F(BrowserWindowGuiTest, ThePageShowsThroughTheExpandedToolbarAndTheBorders) {
  testing::LoopbackHttpServer server(
      "<!doctype html><title>Backdrop</title><body style='margin:0;height:100vh;background:rgb(0,128,0)'>");
  run_app([&] {
    BrowserLabels labels = open_alone(server.url("/backdrop"), "Backdrop");
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    command(labels.toolbar_label, "set_browser_toolbar_expanded", {{"expanded", true}, {"height", 420}});
    ASSERT_TRUE(wait_until(
        [&] { return shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height == 420; }, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve(document.body.style.background = 'rgb(200,0,0)')"),
              "ok:\"rgb(200,0,0)\"");

    // Window points: under the toolbar's clear area, in the west and south borders, and
    // in the page below the toolbar.
    const Rect frame = window->frame().value_or(Rect{});
    const std::pair<const char*, Point> spots[] = {
        {"under the toolbar", {200, 250}}, {"west border", {2, frame.height - 100}},
        {"south border", {400, frame.height - 3}}, {"page", {460, frame.height - 100}}};
    for (const auto& [where, spot] : spots) {
      auto red_at = [&, spot = spot] {
        bool red = false;
        on_main([&] {
          GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(),
                                                        static_cast<int>(frame.x + spot.x),
                                                        static_cast<int>(frame.y + spot.y), 1, 1);
          if (!pixel) return;
          const guchar* rgb = gdk_pixbuf_read_pixels(pixel);
          red = rgb[0] > 150 && rgb[1] < 60 && rgb[2] < 60;
          g_object_unref(pixel);
        });
        return red;
      };
      EXPECT_TRUE(wait_until(red_at, 3s)) << where;
    }
  });
}

// Writes the floating window with its toolbar collapsed and with its menu open, when
// NIMBRA_SCREENSHOT_DIR is set (scripts/screenshots.sh).
TEST_F(BrowserWindowGuiTest, AClickOnThePageBesideTheOpenMenuReachesThePageAndClosesTheMenu) {
  testing::LoopbackHttpServer server(
      "<!doctype html><title>Clicks</title><body style='margin:0'>"
      "<button id=target style='position:fixed;left:40px;top:100px;width:200px;height:120px'"
      " onclick='document.title = \"clicked\"'>click</button>");
  run_app([&] {
    BrowserLabels labels = open_alone(server.url("/"), "Clicks");
    ASSERT_NE(labels.id, 0u);
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    Rect content = shell_->web_view(labels.content_label)->frame().value_or(Rect{});
    // The menu opens from its own button (a real click); the toolbar grows over the page.
    std::string more = settle_in_page(labels.toolbar_label,
        "Promise.resolve((() => { const r = document.querySelector('#more-button').getBoundingClientRect();"
        " return [r.x + r.width / 2, r.y + r.height / 2]; })())");
    ASSERT_EQ(more.rfind("ok:", 0), 0u) << more;
    Json point = Json::parse(more.substr(3));
    move_pointer(area.x + point[0].get<double>(), area.y + point[1].get<double>());
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(wait_until(
        [&] { return shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height > 54; }, 5s));

    // One click on the button of the page, beside the menu: the page gets it.
    move_pointer(area.x + content.x + 140, area.y + content.y + 160);
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    EXPECT_TRUE(wait_until([&] { return toolbar_navigation(labels)["title"] == "clicked"; }, 5s))
        << toolbar_navigation(labels).dump();
    EXPECT_TRUE(wait_until(
        [&] { return shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height == 54; }, 5s))
        << "the menu stayed open";
  });
}

TEST_F(BrowserWindowGuiTest, Screenshots) {
  const char* target = std::getenv("NIMBRA_SCREENSHOT_DIR");
  if (!target || !*target) GTEST_SKIP() << "set NIMBRA_SCREENSHOT_DIR to write the screenshots";
  const std::filesystem::path directory(target);
  testing::LoopbackHttpServer server(kArticlePage);
  run_app([&] {
    BrowserLabels labels = open_alone(server.url("/tides"), "Tide tables for Lowcove Harbour");
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    std::this_thread::sleep_for(1500ms);  // favicon fallback, fonts, the toolbar's fade-ins

    auto capture = [&](const std::string& name) {
      Rect frame = window->frame().value_or(Rect{});
      on_main([&] {
        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), static_cast<int>(frame.x),
                                                       static_cast<int>(frame.y), static_cast<int>(frame.width),
                                                       static_cast<int>(frame.height));
        ASSERT_TRUE(pixels);
        GError* error = nullptr;
        EXPECT_TRUE(gdk_pixbuf_save(pixels, (directory / name).c_str(), "png", &error, nullptr))
            << (error ? error->message : "");
        if (error) g_error_free(error);
        g_object_unref(pixels);
      });
    };
    capture("browser-window-collapsed.png");

    // The menu opens from the toolbar's own button; the toolbar grows over the page.
    EXPECT_EQ(settle_in_page(labels.toolbar_label, "(document.querySelector('#more-button').click(), Promise.resolve(1))"),
              "ok:1");
    EXPECT_TRUE(wait_until(
        [&] { return shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height > kCollapsedToolbarHeight + 100; }, 5s));
    std::this_thread::sleep_for(800ms);
    capture("browser-window-expanded.png");

    // Dark, chosen in the settings: the open toolbar follows at once.
    command("settings", "set_theme_preference", {{"preference", "dark"}});
    EXPECT_TRUE(wait_until([&] {
      return settle_in_page(labels.toolbar_label, "Promise.resolve(document.documentElement.dataset.theme)") ==
             "ok:\"dark\"";
    }, 5s)) << settle_in_page(labels.toolbar_label, "Promise.resolve(document.documentElement.dataset.theme)");
    std::this_thread::sleep_for(800ms);
    capture("browser-window-expanded-dark.png");
    EXPECT_EQ(settle_in_page(labels.toolbar_label, "(document.querySelector('#more-button').click(), Promise.resolve(1))"),
              "ok:1");
    std::this_thread::sleep_for(800ms);
    capture("browser-window-collapsed-dark.png");
  });
}

}  // namespace
}  // namespace nimbra
