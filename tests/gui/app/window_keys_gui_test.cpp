// A browser window's own keys on the real shell, pressed for real (xdotool, through XTest)
// on a private X server with a window manager: the page has the focus and a handler that
// takes every key and wheel turn it can, and still the find bar opens and counts, the zoom
// steps and is stored as the toolbar's slider stores it, and Ctrl+W closes the window.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "test_files.h"
#include "window/labels.h"

// Last: X11's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// "tide" three times, once in capitals; a page that keeps every key and the wheel to
// itself and counts what it got.
constexpr const char* kTidePage =
    "<!doctype html><meta charset=utf-8><title>Tide table</title>"
    "<style>body{font:16px/1.6 sans-serif;margin:24px;height:3000px}</style>"
    "<h1>Harbour notes</h1><p>The tide comes in at six.</p><p>Low water, then the TIDE turns.</p>"
    "<p>Boats wait for the tide.</p><p>Nothing else here.</p>"
    "<script>"
    "window.keysSeen = [];"
    "document.addEventListener('keydown', (e) => { keysSeen.push((e.ctrlKey ? 'ctrl+' : '') + e.key);"
    " e.preventDefault(); e.stopPropagation(); }, true);"
    "window.ctrlWheels = 0;"
    "document.addEventListener('wheel', (e) => { if (e.ctrlKey) ctrlWheels += 1; e.preventDefault(); },"
    " {capture: true, passive: false});"
    "</script>";

// xdotool sends its keys to whichever window has the keyboard, not to a named view, so a test
// first goes through open_and_click_into_page. What the keys did is then read back as text with
// text_in, from the toolbar's page or the web page. The app handles a key after xdotool has
// returned, so the helpers poll instead of looking once.
class WindowKeysGuiTest : public testing::AppGuiTest {
 protected:
  // Opens `url` with the launcher hidden and clicks into the page, so the page has the
  // keyboard.
  BrowserLabels open_and_click_into_page(const std::string& url) {
    Json created = command("main", "open_browser", {{"url", url}});
    // The tests stop on these empty labels with their check of labels.id against 0.
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    // Hidden before the click, so the launcher cannot lie over the point that is clicked or keep
    // the keyboard.
    on_main([&] { (void)shell_->window("main")->hide(); });
    // The title is awaited in the toolbar's page, which shows that both the page and the toolbar
    // are up. It also means `url` must serve kTidePage: another title would run into the timeout.
    EXPECT_TRUE(wait_until([&] { return text_in(labels.toolbar_label, "document.body.dataset.browserTitle") == "Tide table"; },
                           15s));
    on_main([&] { (void)shell_->window(labels.window_label)->set_focus(); });
    // The web view's frame is relative to the window's content area, so the two are added to get a
    // point on the screen.
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    Rect frame = shell_->web_view(labels.content_label)->frame().value_or(Rect{});
    // Halfway across and 40 above the bottom of the page's view. With the area at (100, 50) and a
    // frame of 800 by 546 at (0, 54), the click lands at (500, 610).
    move_pointer(area.x + frame.x + frame.width / 2, area.y + frame.y + frame.height - 40);
    EXPECT_EQ(std::system("xdotool click 1"), 0);
    EXPECT_TRUE(wait_until([&] { return text_in(labels.content_label, "document.hasFocus()") == "true"; }, 5s))
        << "the page has the keyboard";
    return labels;
  }

  std::string text_in(const std::string& view, const std::string& expression) {
    std::string answer = settle_in_page(view, "Promise.resolve(String(" + expression + " ?? ''))");
    // A failed evaluation comes back as its own answer, so a comparison with the wanted text fails
    // and the message shows why.
    if (answer.rfind("ok:", 0) != 0) return answer;
    // What follows "ok:" is JSON: ok:"1/3" becomes 1/3 without the quotes.
    return Json::parse(answer.substr(3)).get<std::string>();
  }

  // Runs one xdotool command line and waits for it to exit. A failed ASSERT here leaves only this
  // function; the calling test goes on.
  static void keys(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  }

  std::string find_count(const BrowserLabels& labels) {
    return text_in(labels.toolbar_label, "document.querySelector('#find-count').textContent");
  }

  bool count_becomes(const BrowserLabels& labels, const std::string& wanted) {
    return wait_until([&] { return find_count(labels) == wanted; }, 5s);
  }

  // The zoom the application holds for the window, or -1 when there is no answer or no zoom in it,
  // which matches no zoom the tests ask for.
  double stored_zoom(const BrowserLabels& labels) {
    Json state = command(labels.toolbar_label, "get_browser_window_state");
    return state.is_object() ? state.value("zoom", -1.0) : -1.0;
  }

  // The page's real zoom is polled, but the stored one is read just once afterwards: by the time
  // the page has the new zoom it must be stored too. The tolerance is there because steps of 0.1
  // do not add up exactly in floating point.
  bool zoom_becomes(const BrowserLabels& labels, double wanted) {
    auto page = shell_->web_view(labels.content_label);
    return wait_until([&] { return std::abs(page->zoom().value_or(-1) - wanted) < 1e-9; }, 5s) &&
           std::abs(stored_zoom(labels) - wanted) < 1e-9;
  }
};

TEST_F(WindowKeysGuiTest, CtrlFOpensTheFindBarOverAPageThatTakesEveryKeyAndCountsTheMatches) {
  testing::LoopbackHttpServer server(kTidePage);
  run_app([&] {
    BrowserLabels labels = open_and_click_into_page(server.url("/"));
    ASSERT_NE(labels.id, 0u);

    // The page's capturing handler cancels every key it gets, so this works only if the window
    // takes the key before the page does.
    keys("key ctrl+f");
    ASSERT_TRUE(wait_until([&] { return text_in(labels.toolbar_label, "document.activeElement.id") == "find-input"; },
                           5s))
        << "the find field has the keyboard";
    EXPECT_EQ(text_in(labels.toolbar_label, "document.querySelector('#find-bar').hidden"), "false");
    // 54 is the strip's height without the bar, the height it must return to after Escape.
    EXPECT_GT(shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height, 54)
        << "the strip grew to show the bar";

    // Each count is awaited before the next key, so a step always starts from a known match.
    keys("type --delay 40 tide");
    EXPECT_TRUE(count_becomes(labels, "1/3")) << find_count(labels);  // in any case
    look("find-bar");
    keys("key Return");
    EXPECT_TRUE(count_becomes(labels, "2/3")) << find_count(labels);
    keys("key Return");
    EXPECT_TRUE(count_becomes(labels, "3/3")) << find_count(labels);
    keys("key Return");
    EXPECT_TRUE(count_becomes(labels, "1/3")) << "round to the first: " << find_count(labels);
    keys("key shift+Return");
    EXPECT_TRUE(count_becomes(labels, "3/3")) << "round to the last: " << find_count(labels);
    // A scripted click does not move the focus by itself, so the letters typed next still go to
    // the find field. click() returns undefined, which is answered as null.
    ASSERT_EQ(settle_in_page(labels.toolbar_label, "Promise.resolve(document.querySelector('#find-previous-button').click())"),
              "ok:null");
    EXPECT_TRUE(count_becomes(labels, "2/3")) << find_count(labels);

    keys("type --delay 40 s");  // "tides"
    // The toolbar's own words for no match, compared literally.
    EXPECT_TRUE(count_becomes(labels, "无匹配")) << find_count(labels);
    keys("key BackSpace");
    // The count stood at 2/3 before the "s"; a changed text starts the search over and does not go
    // back to that match.
    EXPECT_TRUE(count_becomes(labels, "1/3")) << "the text again, from the top: " << find_count(labels);

    // Escape has four effects, checked in turn: the bar hides, the count empties, the page gets
    // the keyboard and the strip shrinks.
    keys("key Escape");
    EXPECT_TRUE(wait_until([&] { return text_in(labels.toolbar_label, "document.querySelector('#find-bar').hidden") == "true"; },
                           5s));
    EXPECT_EQ(find_count(labels), "");
    EXPECT_TRUE(wait_until([&] { return text_in(labels.content_label, "document.hasFocus()") == "true"; }, 5s))
        << "the page has the keyboard back";
    EXPECT_TRUE(wait_until([&] { return shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height == 54; }, 5s))
        << "the strip is back to its height";

    // Ctrl+L: the address, in the menu, though the page had the keyboard again.
    move_pointer(0, 0);
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    move_pointer(area.x + 40, area.y + area.height - 40);
    keys("click 1");
    ASSERT_TRUE(wait_until([&] { return text_in(labels.content_label, "document.hasFocus()") == "true"; }, 5s));
    keys("key ctrl+l");
    EXPECT_TRUE(wait_until([&] { return text_in(labels.toolbar_label, "document.activeElement.id") == "toolbar-address"; },
                           5s));
    EXPECT_EQ(text_in(labels.toolbar_label, "document.querySelector('#more-menu').dataset.open"), "true");
    look("address-from-ctrl-l");

    // Read after both shortcuts. The page's handler notes a key with Ctrl as "ctrl+" and its name,
    // so either one would show here had it got through.
    const std::string seen = text_in(labels.content_label, "keysSeen.join(' ')");
    EXPECT_EQ(seen.find("ctrl+f"), std::string::npos) << "the page saw the window's key: " << seen;
    EXPECT_EQ(seen.find("ctrl+l"), std::string::npos) << "the page saw the window's key: " << seen;
  });
}

// The zoom goes 1.0, 1.1, 1.2, 1.1, 1.0 by keys, then 1.1 and 0.9 by the wheel, and down to 0.5.
// Each step builds on the one before, so the order matters.
TEST_F(WindowKeysGuiTest, ZoomKeysAndCtrlWheelStepTheZoomAndStoreItAsTheSliderDoes) {
  testing::LoopbackHttpServer server(kTidePage);
  run_app([&] {
    BrowserLabels labels = open_and_click_into_page(server.url("/"));
    ASSERT_NE(labels.id, 0u);

    keys("key ctrl+equal");
    EXPECT_TRUE(zoom_becomes(labels, 1.1)) << stored_zoom(labels);
    keys("key ctrl+plus");  // Shift with "="
    EXPECT_TRUE(zoom_becomes(labels, 1.2)) << stored_zoom(labels);
    EXPECT_EQ(text_in(labels.toolbar_label, "document.querySelector('#zoom-output').textContent"), "120%");
    keys("key ctrl+minus");
    EXPECT_TRUE(zoom_becomes(labels, 1.1)) << stored_zoom(labels);
    keys("key ctrl+0");
    EXPECT_TRUE(zoom_becomes(labels, 1.0)) << stored_zoom(labels);

    // The wheel away from the user with Ctrl held zooms in; towards the user, out.
    keys("keydown ctrl click 4 keyup ctrl");
    EXPECT_TRUE(zoom_becomes(labels, 1.1)) << stored_zoom(labels);
    // Two turns make two steps: 1.1 to 0.9.
    keys("keydown ctrl click 5 click 5 keyup ctrl");
    EXPECT_TRUE(zoom_becomes(labels, 0.9)) << stored_zoom(labels);

    // At the slider's end the key does nothing more.
    for (int i = 0; i < 6; ++i) keys("key ctrl+minus");
    // Four of the six presses take 0.9 to 0.5; the other two must leave it there.
    EXPECT_TRUE(zoom_becomes(labels, 0.5)) << stored_zoom(labels);

    EXPECT_EQ(text_in(labels.content_label, "ctrlWheels"), "0") << "the page never saw Ctrl with the wheel";
    const std::string seen = text_in(labels.content_label, "keysSeen.join(' ')");
    EXPECT_EQ(seen.find("ctrl+="), std::string::npos) << seen;
    EXPECT_EQ(seen.find("ctrl+-"), std::string::npos) << seen;
  });
}

TEST_F(WindowKeysGuiTest, ReloadAndHistoryKeysWorkWithTheKeyboardInTheToolbarAsInThePage) {
  testing::LoopbackHttpServer server(kTidePage);
  server.set_page("/second", "<!doctype html><meta charset=utf-8><title>Second</title><p>Second page.");
  run_app([&] {
    BrowserLabels labels = open_and_click_into_page(server.url("/"));
    ASSERT_NE(labels.id, 0u);
    auto page = shell_->web_view(labels.content_label);
    // Requests for /second are taken off those for /, so only loads of the first page count: 3 and
    // 1 give 2.
    auto loads_of_first = [&] { return server.requests_for("/") - server.requests_for("/second"); };
    // Later counts are relative to this one, so it does not matter how many requests opening the
    // page took.
    const size_t before = loads_of_first();
    keys("key F5");  // the page has the keyboard
    EXPECT_TRUE(wait_until([&] { return loads_of_first() == before + 1; }, 10s)) << loads_of_first();
    ASSERT_TRUE(wait_until([&] { return text_in(labels.content_label, "document.readyState") == "complete"; }, 10s));

    // From here on the toolbar's address field has the keyboard.
    keys("key ctrl+l");
    ASSERT_TRUE(wait_until([&] { return text_in(labels.toolbar_label, "document.activeElement.id") == "toolbar-address"; },
                           5s));
    keys("key ctrl+r");
    EXPECT_TRUE(wait_until([&] { return loads_of_first() == before + 2; }, 10s)) << loads_of_first();

    // Sent as a command, not typed, so the address field keeps the keyboard and the history gets a
    // second entry to go back from.
    command(labels.toolbar_label, "navigate_browser", {{"url", server.url("/second")}});
    // The address is awaited first: the old page's readyState is already "complete" and would
    // satisfy the next wait too early.
    ASSERT_TRUE(wait_until([&] { return page->url().value_or("") == server.url("/second"); }, 10s));
    ASSERT_TRUE(wait_until([&] { return text_in(labels.content_label, "document.readyState") == "complete"; }, 10s));
    keys("key alt+Left");
    EXPECT_TRUE(wait_until([&] { return page->url().value_or("") == server.url("/"); }, 10s)) << page->url().value_or("");
    ASSERT_TRUE(wait_until([&] { return text_in(labels.content_label, "document.readyState") == "complete"; }, 10s));
    keys("key alt+Right");
    EXPECT_TRUE(wait_until([&] { return page->url().value_or("") == server.url("/second"); }, 10s))
        << page->url().value_or("");
    EXPECT_EQ(text_in(labels.toolbar_label, "document.activeElement.id"), "toolbar-address")
        << "the keys were the window's, not the field's";
  });
}

TEST_F(WindowKeysGuiTest, CtrlWClosesTheWindowAsItsCloseButtonDoes) {
  testing::LoopbackHttpServer server(kTidePage);
  run_app([&] {
    BrowserLabels labels = open_and_click_into_page(server.url("/"));
    ASSERT_NE(labels.id, 0u);
    keys("key ctrl+w");
    // The shell no longer finds a window by its label once it has closed.
    EXPECT_TRUE(wait_until([&] { return shell_->window(labels.window_label) == nullptr; }, 10s))
        << "the window closed";
    Json listed = command("main", "list_browser_windows");
    EXPECT_TRUE(listed.is_array() && listed.empty()) << listed.dump();
    // Its entry went with it, as the close button's does: nothing to reopen at the next start.
    const std::string state = testing::read_file(data_directory() / "window-state.json");
    EXPECT_EQ(state.find(server.url("/")), std::string::npos) << state;
  });
}

TEST_F(WindowKeysGuiTest, AHeldCtrlWClosesOneWindowNotEachThatGetsTheKeyboardAfterIt) {
  testing::LoopbackHttpServer server(kTidePage);
  run_app([&] {
    // The X server repeats a held key, xdotool's hold as any other.
    on_main([] {
      // Auto-repeat is a setting of the whole X server. Reading it back needs a reply, so the
      // buffered request to turn it on has been carried out by then.
      Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
      XAutoRepeatOn(display);
      XKeyboardState state{};
      XGetKeyboardControl(display, &state);
      ASSERT_EQ(state.global_auto_repeat, AutoRepeatModeOn);
    });
    BrowserLabels first = open_and_click_into_page(server.url("/"));
    // Opened and clicked last, so this window has the keyboard when Ctrl+W goes down.
    BrowserLabels second = open_and_click_into_page(server.url("/"));
    ASSERT_NE(first.id, 0u);
    ASSERT_NE(second.id, 0u);
    // No key is released here: both stay down after xdotool exits, until the keyup below.
    keys("keydown ctrl keydown w");
    EXPECT_TRUE(wait_until([&] { return shell_->window(second.window_label) == nullptr; }, 10s));
    // Held well past the repeat's start while the other window takes the keyboard.
    on_main([&] { (void)shell_->window(first.window_label)->set_focus(); });
    // That nothing closes cannot be polled for, so the repeats get a fixed time to arrive before
    // the check.
    std::this_thread::sleep_for(1500ms);
    // Released here so that the next Ctrl+W counts as a new press.
    keys("keyup w keyup ctrl");
    EXPECT_NE(shell_->window(first.window_label), nullptr) << "the repeats of the hold closed the other window too";
    // A fresh press closes it.
    keys("key ctrl+w");
    // This also shows that the first window does get the keys, so it did not survive the hold
    // merely for lack of the keyboard.
    EXPECT_TRUE(wait_until([&] { return shell_->window(first.window_label) == nullptr; }, 10s));
  });
}

}  // namespace
}  // namespace nimbra
