// A window's overlay options on the real shell, with a real pointer (xdotool) on a private
// X server with a window manager: a click-through window lets a click reach the window
// behind it and never hides on leave; translucency by pointer changes the page's opacity
// as the pointer crosses the window's edge; video fill makes a loopback page's <video>
// cover the page view and gives the page its layout back after. With
// NIMBRA_SCREENSHOT_DIR set, each writes its picture for the README.
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

constexpr const char* kArticle =
    "<!doctype html><meta charset=utf-8><title>Chart over the work</title>"
    "<style>body{margin:0;font:15px/1.5 sans-serif;background:#1f2e3a;color:#e8eef2}"
    "main{padding:24px 32px}h1{font-size:22px;margin:0 0 8px}"
    ".bars{display:flex;gap:10px;align-items:flex-end;height:220px;margin-top:18px}"
    ".bars i{flex:1;background:#6fcfa4;border-radius:4px 4px 0 0}</style>"
    "<main><h1>Tide heights this week</h1><p>Metres above chart datum at the harbour mouth.</p>"
    "<div class=bars><i style=height:40%></i><i style=height:65%></i><i style=height:90%></i>"
    "<i style=height:70%></i><i style=height:45%></i><i style=height:30%></i><i style=height:55%></i></div></main>";

// A player as sites build them: the video in a box of its own size with its own button,
// inside a transformed column (which would keep a fixed element inside it).
constexpr const char* kVideoPage =
    "<!doctype html><meta charset=utf-8><title>Harbour clip</title>"
    "<style>body{margin:0;font:15px/1.5 sans-serif;background:#f4f1e8}"
    ".column{transform:translateZ(0);width:560px;margin:30px 40px}"
    ".player{position:relative;width:480px;height:270px;overflow:hidden}"
    "video{display:block;width:100%;height:100%;background:#1d3b4f}"
    ".skin{position:absolute;left:8px;bottom:8px;width:60px;height:30px}</style>"
    "<div class=column><h1>The harbour at dawn</h1><div class=player>"
    "<video id=clip controls poster=/poster.svg></video><button class=skin id=skin>play</button></div>"
    "<p>Filmed from the breakwater.</p></div>"
    "<script>skin.addEventListener('click', () => { document.body.dataset.skinClicks ="
    " String(Number(document.body.dataset.skinClicks || 0) + 1); });</script>";

// A still for the video: dawn over the harbour.
constexpr const char* kPoster =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 160 90'>"
    "<defs><linearGradient id='sky' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#f6c37a'/>"
    "<stop offset='1' stop-color='#e7836b'/></linearGradient></defs>"
    "<rect width='160' height='56' fill='url(#sky)'/><circle cx='112' cy='54' r='13' fill='#fff1c9'/>"
    "<rect y='54' width='160' height='36' fill='#2d5a73'/>"
    "<path d='M0 66h160M0 74h160M0 82h160' stroke='#5d8ea6' stroke-width='1.2'/>"
    "<path d='M18 54l10-22 3 22zM30 54h26v-5H30z' fill='#243b4a'/></svg>";

constexpr const char* kPlainPage = "<!doctype html><meta charset=utf-8><title>No clip</title><p>Only words.";

class OverlayOptionsGuiTest : public testing::AppGuiTest {
 protected:
  // Opens `url` with the launcher hidden, once the page's title reached the toolbar.
  BrowserLabels open_alone(const std::string& url, const std::string& title) {
    Json created = command("main", "open_browser", {{"url", url}});
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    on_main([&] { (void)shell_->window("main")->hide(); });
    EXPECT_TRUE(wait_until([&] { return page_text(labels.toolbar_label, "document.body.dataset.browserTitle") == title; },
                           15s));
    return labels;
  }

  std::string page_text(const std::string& view, const std::string& expression) {
    std::string answer = settle_in_page(view, "Promise.resolve(String(" + expression + " ?? ''))");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }

  // Where the page view lies on the screen, in points.
  Rect page_on_screen(const BrowserLabels& labels) {
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    Rect frame = shell_->web_view(labels.content_label)->frame().value_or(Rect{});
    return {area.x + frame.x, area.y + frame.y, frame.width, frame.height};
  }

  double page_alpha(const BrowserLabels& labels) {
    return shell_->web_view(labels.content_label)->alpha().value_or(-1);
  }

  // The box of `selector` in the page, as [left, top, width, height] in CSS pixels.
  Json box_of(const BrowserLabels& labels, const std::string& selector) {
    std::string answer = settle_in_page(
        labels.content_label, "Promise.resolve((() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })())");
    return answer.rfind("ok:", 0) == 0 ? Json::parse(answer.substr(3)) : Json(answer);
  }

  // Moves the toolbar's opacity slider as the user would, and waits for the page view.
  void slide_opacity(const BrowserLabels& labels, int percent) {
    EXPECT_EQ(settle_in_page(labels.toolbar_label,
                             "Promise.resolve((() => { const input = document.querySelector('#opacity-input');"
                             " input.value = '" + std::to_string(percent) + "';"
                             " input.dispatchEvent(new Event('input')); return 1; })())"),
              "ok:1");
    EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == percent / 100.0; }, 5s)) << page_alpha(labels);
  }

  // With NIMBRA_SCREENSHOT_DIR set: the screen region `area` as <dir>/<name>, once the
  // toolbar's last message has gone.
  void screenshot(const std::string& name, Rect area, const BrowserLabels& labels) {
    const char* target = std::getenv("NIMBRA_SCREENSHOT_DIR");
    if (!target || !*target) return;
    wait_until([&] { return page_text(labels.toolbar_label, "document.querySelector('#toolbar-toast').dataset.visible") == "false"; },
               10s);
    std::this_thread::sleep_for(600ms);  // the last paint
    on_main([&] {
      GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), static_cast<int>(area.x),
                                                     static_cast<int>(area.y), static_cast<int>(area.width),
                                                     static_cast<int>(area.height));
      ASSERT_TRUE(pixels);
      EXPECT_TRUE(gdk_pixbuf_save(pixels, (std::filesystem::path(target) / name).c_str(), "png", nullptr, nullptr));
      g_object_unref(pixels);
    });
  }
};

// A plain window of this process, a page of text as in a document being worked on, that
// counts the presses it gets.
struct WindowBehind {
  GtkWidget* widget = nullptr;
  std::atomic<int> presses{0};

  void build(Rect place) {
    widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(widget), "Harbour report");
    gtk_window_set_decorated(GTK_WINDOW(widget), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(widget), static_cast<int>(place.width), static_cast<int>(place.height));
    gtk_window_move(GTK_WINDOW(widget), static_cast<int>(place.x), static_cast<int>(place.y));
    std::string text = "<span size='x-large' weight='bold'>Harbour report, week 32</span>\n\n";
    for (int paragraph = 0; paragraph < 14; ++paragraph) {
      text += "The dredging of the inner basin went on through the week while the tide tables were checked "
              "against the gauge at the harbour mouth; the readings agree within two centimetres. ";
      text += "Berths four to seven stay closed to deep-draught vessels until the survey is signed off.\n\n";
    }
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_yalign(GTK_LABEL(label), 0);
    gtk_widget_set_margin_start(label, 36);
    gtk_widget_set_margin_end(label, 36);
    gtk_widget_set_margin_top(label, 28);
    gtk_container_add(GTK_CONTAINER(widget), label);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) {
                       static_cast<WindowBehind*>(self)->presses.fetch_add(1);
                       return FALSE;
                     }),
                     this);
    gtk_widget_show_all(widget);
  }
};

TEST_F(OverlayOptionsGuiTest, AClickThroughWindowLetsARealClickReachTheWindowBehindAndNeverHidesOnLeave) {
  testing::LoopbackHttpServer server(kArticle);
  WindowBehind behind;
  run_app([&] {
    BrowserLabels labels = open_alone(server.url("/chart"), "Chart over the work");
    ASSERT_NE(labels.id, 0u);
    slide_opacity(labels, 70);
    Rect page = page_on_screen(labels);
    // The window behind covers the page view and more, under the floating window.
    on_main([&] { behind.build({page.x - 120, page.y - 40, page.width + 240, page.height + 120}); });
    on_main([&] { (void)shell_->window(labels.window_label)->set_focus(); });
    std::this_thread::sleep_for(500ms);
    const Point target{page.x + page.width / 2, page.y + page.height / 2};
    auto click = [&] {
      move_pointer(target.x, target.y);
      ASSERT_EQ(std::system("xdotool click 1"), 0);
    };

    click();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(behind.presses.load(), 0) << "the floating window takes the click while it takes the pointer";

    EXPECT_EQ(command(labels.toolbar_label, "set_browser_click_through", {{"clickThrough", true}}), true);
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}}), "leave");
    std::this_thread::sleep_for(300ms);
    click();
    EXPECT_TRUE(wait_until([&] { return behind.presses.load() > 0; }, 5s)) << "the click passed through";
    const int reached = behind.presses.load();
    EXPECT_EQ(page_text(labels.toolbar_label, "document.body.dataset.clickThrough"), "true");
    Rect frame = shell_->window(labels.window_label)->frame().value_or(Rect{});
    screenshot("overlay-click-through.png", {frame.x - 100, frame.y - 40, frame.width + 200, frame.height + 80}, labels);

    // Never "in" the window, so never hidden on leave.
    move_pointer(5, 5);
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(visible(labels.window_label));

    // The launcher's show gives it the pointer back: the next click stays with it.
    command("main", "show_browser_window", {{"browserId", labels.id}});
    EXPECT_EQ(command(labels.toolbar_label, "get_browser_overlay_options")["clickThrough"], false);
    std::this_thread::sleep_for(300ms);
    click();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(behind.presses.load(), reached) << "the window takes its clicks again";
    EXPECT_EQ(page_text(labels.toolbar_label, "document.body.dataset.clickThrough"), "false");
    on_main([&] { gtk_widget_destroy(behind.widget); });
  });
}

TEST_F(OverlayOptionsGuiTest, TranslucencyByPointerChangesTheOpacityAsThePointerCrossesTheEdge) {
  testing::LoopbackHttpServer server(kArticle);
  run_app([&] {
    BrowserLabels labels = open_alone(server.url("/chart"), "Chart over the work");
    ASSERT_NE(labels.id, 0u);
    slide_opacity(labels, 50);
    Rect page = page_on_screen(labels);
    // Only for the picture: what the see-through page shows with a compositor.
    WindowBehind behind;
    on_main([&] { behind.build({page.x - 100, page.y - 90, page.width + 200, page.height + 180}); });
    const Point inside{page.x + page.width / 2, page.y + page.height / 2};
    const Point outside{page.x + page.width + 60, page.y + page.height / 2};

    move_pointer(outside.x, outside.y);
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_translucency", {{"translucency", "outside"}}), "outside");
    EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 0.5; }, 3s)) << page_alpha(labels);
    for (int round = 0; round < 2; ++round) {
      move_pointer(inside.x, inside.y);
      EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 1.0; }, 3s)) << "opaque while read";
      move_pointer(outside.x, outside.y);
      EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 0.5; }, 3s)) << "see-through once left";
    }
    Rect frame = shell_->window(labels.window_label)->frame().value_or(Rect{});
    screenshot("overlay-translucent-outside.png", {frame.x - 100, frame.y - 40, frame.width + 200, frame.height + 80},
               labels);

    // Across the toolbar and the edges (views of the window) the pointer stays inside.
    move_pointer(page.x + 20, page.y - 20);
    EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 1.0; }, 3s));
    move_pointer(page.x + 3, page.y + 100);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(page_alpha(labels), 1.0);

    EXPECT_EQ(command(labels.toolbar_label, "set_browser_translucency", {{"translucency", "inside"}}), "inside");
    EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 0.5; }, 3s));
    move_pointer(outside.x, outside.y);
    EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 1.0; }, 3s));

    EXPECT_EQ(command(labels.toolbar_label, "set_browser_translucency", {{"translucency", "always"}}), "always");
    EXPECT_TRUE(wait_until([&] { return page_alpha(labels) == 0.5; }, 3s));
    move_pointer(inside.x, inside.y);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(page_alpha(labels), 0.5) << "always: the pointer changes nothing";
    on_main([&] { gtk_widget_destroy(behind.widget); });
  });
}

TEST_F(OverlayOptionsGuiTest, VideoFillCoversThePageViewWithTheVideoAndGivesThePageBackAfter) {
  testing::LoopbackHttpServer server(kPlainPage);
  server.set_page("/clip", kVideoPage);
  server.set_file("/poster.svg", "image/svg+xml", kPoster);
  run_app([&] {
    BrowserLabels labels = open_alone(server.url("/plain"), "No clip");
    ASSERT_NE(labels.id, 0u);
    // A page without a video says so on the status line.
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_video_fill", {{"videoFill", true}}), true);
    EXPECT_TRUE(wait_until([&] { return page_text(labels.toolbar_label, "document.querySelector('#toolbar-status').textContent") == "此页面没有视频"; }, 5s))
        << page_text(labels.toolbar_label, "document.querySelector('#toolbar-status').textContent");

    // The option stays on: the next page's video fills the view as soon as it loaded.
    command(labels.toolbar_label, "navigate_browser", {{"url", server.url("/clip")}});
    EXPECT_TRUE(wait_until([&] { return page_text(labels.toolbar_label, "document.body.dataset.browserTitle") == "Harbour clip"; }, 10s));
    Rect view = shell_->web_view(labels.content_label)->frame().value_or(Rect{});
    const Json covering = Json::array({0, 0, view.width, view.height});
    EXPECT_TRUE(wait_until([&] { return box_of(labels, "#clip") == covering; }, 5s))
        << box_of(labels, "#clip").dump() << " want " << covering.dump();
    EXPECT_EQ(page_text(labels.content_label, "[innerWidth, innerHeight].join(',')"),
              std::to_string(static_cast<int>(view.width)) + "," + std::to_string(static_cast<int>(view.height)));
    EXPECT_EQ(page_text(labels.content_label, "getComputedStyle(document.querySelector('h1')).visibility"), "hidden");

    // The player's own button still takes a real click, where the player put it.
    Rect page = page_on_screen(labels);
    move_pointer(page.x + 8 + 30, page.y + view.height - 8 - 15);
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    EXPECT_TRUE(wait_until([&] { return page_text(labels.content_label, "document.body.dataset.skinClicks") == "1"; }, 5s));
    screenshot("overlay-video-fill.png", shell_->window(labels.window_label)->frame().value_or(Rect{}), labels);
    move_pointer(5, 5);

    // Off: the page is as it was, to the pixel, and nothing of the fill is left in it.
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_video_fill", {{"videoFill", false}}), false);
    EXPECT_TRUE(wait_until([&] { return box_of(labels, "#clip")[2] == 480; }, 5s)) << box_of(labels, "#clip").dump();
    Json restored = box_of(labels, "#clip");
    EXPECT_EQ(restored[0], 40);
    EXPECT_EQ(restored[3], 270);
    EXPECT_EQ(page_text(labels.content_label, "document.querySelectorAll('[data-nimbra-video-fill]').length"), "0");
    EXPECT_EQ(page_text(labels.content_label, "document.querySelectorAll('style').length"), "1");
    EXPECT_EQ(page_text(labels.content_label, "getComputedStyle(document.querySelector('h1')).visibility"), "visible");
    // The page's own world never sees the fill's script.
    EXPECT_EQ(page_text(labels.content_label, "typeof globalThis.__nimbraVideoFill"), "undefined");

    // And on again in the same page: the same box as before.
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_video_fill", {{"videoFill", true}}), true);
    EXPECT_TRUE(wait_until([&] { return box_of(labels, "#clip") == covering; }, 5s));
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_video_fill", {{"videoFill", false}}), false);
    EXPECT_TRUE(wait_until([&] { return box_of(labels, "#clip") == restored; }, 5s));
  });
}

}  // namespace
}  // namespace nimbra
