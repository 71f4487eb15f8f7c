/*
 * Runs the browser window commands on fake windows and web views and compares what each command
 * answers with what it did to the fake and what it left in the stored window state. The fixture
 * opens one window per test; commands find it by its labels or its id. Error texts are compared
 * word for word, since they tell which check refused. Several tests go on to close a view or
 * destroy the window, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser/option_commands.h"
#include "browser/window_commands.h"
#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using testing::BrowserWindowTest;

// The labels come first because the members below are initialised from them, in order of
// declaration.
struct WindowCommandsTest : BrowserWindowTest {
  BrowserLabels labels = open("https://start.test/");
  std::shared_ptr<testing::FakeWebView> content = content_of(labels);
  std::shared_ptr<testing::FakeWindow> window = window_of(labels);
  // Returns a copy read at the time of the call, so each expectation sees the current table. The
  // window's entry must exist.
  WindowStateEntry entry() { return *window_state->get(labels.id); }
};

// Comparisons are exact, so 0.3500000001 has to be rounded to the step before it is answered,
// applied and stored. The two refusals differ: 0.33 is in range but between 0.30 and 0.35, while
// 0.05 is on a step but below the range.
TEST_F(WindowCommandsTest, OpacityMustBeA005StepFrom01To1) {
  struct Case {
    double requested;
    std::optional<double> applied;  // nullopt: refused with `message`
    const char* message;
  };
  // NaN is neither below 0.1 nor above 1.0, so a range check made of those two comparisons alone
  // would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.35, 0.35, nullptr},
      {0.3500000001, 0.35, nullptr},
      {0.1, 0.1, nullptr},
      {1.0, 1.0, nullptr},
      {0.33, std::nullopt, "透明度必须按 0.05 步进"},
      {0.05, std::nullopt, "透明度必须在 0.1 到 1.0 之间"},
      {1.2, std::nullopt, "透明度必须在 0.1 到 1.0 之间"},
      {nan, std::nullopt, "透明度必须在 0.1 到 1.0 之间"},
  };
  for (const Case& c : cases) {
    // Starts each case from 0.8, a value that no case asks for, so a refused request that was
    // stored anyway would show.
    ASSERT_TRUE(window_state->update_options(labels.id, WindowOptionsChange{0.8, std::nullopt, std::nullopt}));
    auto answer = set_browser_opacity(services, labels, c.requested);
    if (c.applied) {
      ASSERT_TRUE(answer) << c.requested << ": " << answer.error();
      EXPECT_EQ(answer->get<double>(), *c.applied) << c.requested;
      EXPECT_EQ(content->current_alpha(), *c.applied) << c.requested;
      EXPECT_EQ(entry().opacity, *c.applied) << c.requested;
    } else {
      ASSERT_FALSE(answer) << c.requested;
      EXPECT_EQ(answer.error(), c.message) << c.requested;
      EXPECT_EQ(entry().opacity, 0.8) << c.requested;
    }
  }
}

// Both limits are themselves allowed, and unlike opacity there is no step.
TEST_F(WindowCommandsTest, ZoomMustLieBetweenHalfAndDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double zoom : {0.5, 2.0, 1.3}) {
    auto answer = set_browser_zoom(services, labels, zoom);
    ASSERT_TRUE(answer) << zoom;
    EXPECT_EQ(answer->get<double>(), zoom);
    EXPECT_EQ(content->current_zoom(), zoom);
    EXPECT_EQ(entry().zoom, zoom);
  }
  for (double zoom : {0.49, 2.01, inf, std::numeric_limits<double>::quiet_NaN()}) {
    auto answer = set_browser_zoom(services, labels, zoom);
    ASSERT_FALSE(answer) << zoom;
    EXPECT_EQ(answer.error(), "网页缩放必须在 0.5 到 2.0 之间");
  }
  // 1.3 was the last zoom accepted above, so the refused ones left the entry alone.
  EXPECT_EQ(entry().zoom, 1.3);
}

// The page is zoomed before the state is saved, and a failed save does not take the zoom back: the
// page shows 1.5 while the entry still says 1.0.
TEST_F(WindowCommandsTest, AZoomThatCannotBeStoredStaysAppliedAndIsReported) {
  make_window_state_writes_fail();
  EXPECT_EQ(set_browser_zoom(services, labels, 1.5).error(), "无法保存“window-state.json”：同名的文件夹占用了这个位置");
  EXPECT_EQ(content->current_zoom(), 1.5);
  EXPECT_EQ(entry().zoom, 1.0) << "the table never runs ahead of the file";
}

TEST_F(WindowCommandsTest, ContentOpacityIsAPassingPreview) {
  // "main" may call this command but has no content view yet, hence a different answer from the
  // two callers below, which are refused for what they are.
  EXPECT_EQ(set_content_opacity(services, "main", 0.5).error(), "浏览窗口尚未打开");
  EXPECT_EQ(set_content_opacity(services, "settings", 0.5).error(), "命令只能由浏览器工具栏调用");
  EXPECT_EQ(set_content_opacity(services, labels.west_label, 0.5).error(), "命令只能由浏览器工具栏调用");
  // A preview is clamped, not refused: 0.02 becomes 0.1, where set_browser_opacity would answer
  // with an error.
  auto answer = set_content_opacity(services, labels.toolbar_label, 0.02);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->get<double>(), 0.1);
  EXPECT_EQ(content->current_alpha(), 0.1);
  EXPECT_EQ(entry().opacity, 1.0) << "nothing stored";

  // With a content view labelled for it, the call from "main" that failed above now succeeds.
  shell.add_web_view("main", {.label = "content-main"});
  EXPECT_EQ(set_content_opacity(services, "main", 0.5)->get<double>(), 0.5);
  // Closes only the page; the window and its toolbar remain, so the commands get as far as looking
  // for the content view.
  ASSERT_TRUE(content->close());
  EXPECT_EQ(set_content_opacity(services, labels.toolbar_label, 0.5).error(), "浏览内容 WebView 已不可用");
  EXPECT_EQ(set_browser_opacity(services, labels, 0.5).error(), "浏览内容 WebView 已不可用");
  EXPECT_EQ(set_browser_zoom(services, labels, 1.0).error(), "浏览内容 WebView 已不可用");
}

TEST_F(WindowCommandsTest, KeepOnTopAnswersAndStoresWhatTheWindowReportsBack) {
  auto off = set_browser_always_on_top(services, labels, false);
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(*off, Json(false));
  EXPECT_FALSE(window->always_on_top());
  EXPECT_FALSE(window->always_on_top());
  EXPECT_FALSE(entry().always_on_top);

  // The answer is read back from the window after the change. When that read fails there is
  // nothing certain to store, so the entry keeps its old value.
  window->fail_operation("is_always_on_top", "读不到置顶状态");
  EXPECT_EQ(set_browser_always_on_top(services, labels, true).error(), "读不到置顶状态");
  EXPECT_FALSE(entry().always_on_top);
  window->clear_failure("is_always_on_top");
  EXPECT_EQ(*set_browser_always_on_top(services, labels, true), Json(true));
  EXPECT_TRUE(window->always_on_top());
  EXPECT_TRUE(entry().always_on_top);
}

// The window is 920 by 620 and the toolbar's strip 54 high, which leaves 566 for the page.
// Expanding to 420 covers part of the page without resizing it, and collapsing returns to 54
// whatever height is passed.
TEST_F(WindowCommandsTest, TheExpandedToolbarFloatsOverThePage) {
  EXPECT_EQ(*set_browser_toolbar_expanded(services, labels, true, 420), Json(true));
  EXPECT_TRUE(*browsers.toolbar_expanded(labels.id));
  EXPECT_EQ(toolbar_of(labels)->current_frame(), (Rect{0, 0, 920, 420}));
  EXPECT_EQ(content->current_frame(), (Rect{0, 54, 920, 566}));
  EXPECT_EQ(*set_browser_toolbar_expanded(services, labels, false, 420), Json(false));
  EXPECT_EQ(toolbar_of(labels)->current_frame(), (Rect{0, 0, 920, 54}));
}

// Expanded, the toolbar is as tall as what hangs below its strip asks (a shrinking menu
// takes the view down with it), never shorter than the strip nor taller than the window.
TEST_F(WindowCommandsTest, TheExpandedToolbarTakesTheHeightAskedWithinTheWindow) {
  const struct {
    double asked;
    double height;
  } cases[] = {{560, 560}, {330, 330}, {5000, 620}, {10, 54}};
  // The toolbar is not collapsed between cases, so going from 560 to 330 also checks that it
  // shrinks while expanded. 5000 is cut to the window's 620 and 10 is raised to the strip's 54.
  for (const auto& c : cases) {
    ASSERT_TRUE(set_browser_toolbar_expanded(services, labels, true, c.asked));
    EXPECT_EQ(toolbar_of(labels)->current_frame(), (Rect{0, 0, 920, c.height})) << c.asked;
    EXPECT_EQ(content->current_frame(), (Rect{0, 54, 920, 566})) << "the page stays where it is";
  }
}

TEST_F(WindowCommandsTest, StateAndList) {
  ASSERT_TRUE(window_state->update_options(labels.id, WindowOptionsChange{0.75, 1.1, std::nullopt}));
  ASSERT_TRUE(window_state->set_hide_mode(labels.id, HideMode::leave));
  EXPECT_EQ(get_browser_window_state(services, labels)->dump(),
            R"({"opacity":0.75,"zoom":1.1,"alwaysOnTop":true,"hideMode":"leave","pointerReach":"everywhere"})");

  BrowserLabels second = open("https://second.test/");
  content_of(second)->fire_title_changed("Second page");
  content_of(second)->fire_playing_audio(true);
  ASSERT_TRUE(window->hide());
  // A title of nothing but white space counts as none, and the list shows the address in its
  // place.
  content->fire_title_changed(" \t");
  EXPECT_EQ(list_browser_windows(services)->dump(),
            R"([{"browserId":1,"title":"https://start.test/","url":"https://start.test/","visible":false,)"
            R"("alwaysOnTop":true,"hideMode":"leave","clickThrough":false,"translucency":"always",)"
            R"("videoFill":false,"muted":false,"playingAudio":false},)"
            R"({"browserId":2,"title":"Second page","url":"https://second.test/","visible":true,)"
            R"("alwaysOnTop":true,"hideMode":"none","clickThrough":false,"translucency":"always",)"
            R"("videoFill":false,"muted":false,"playingAudio":true}])");

  // One window without a stored state fails the whole list, even though the first window's entry
  // is intact.
  ASSERT_TRUE(window_state->remove(second.id));
  EXPECT_EQ(list_browser_windows(services).error(), "找不到窗口状态");
  EXPECT_EQ(get_browser_window_state(services, second).error(), "找不到窗口状态");
}

TEST_F(WindowCommandsTest, ShowFocusAndHideGoThroughTheVisibilityController) {
  EXPECT_EQ(*hide_browser_window(services, labels.id), Json(nullptr));
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(content->pause_media_calls(), 1) << "media paused before hiding";
  EXPECT_EQ(*show_browser_window(services, labels.id), Json(nullptr));
  EXPECT_TRUE(window->visible());
  EXPECT_FALSE(window->focused()) << "showing does not take the keyboard";
  EXPECT_EQ(*focus_browser_window(services, labels.id), Json(nullptr));
  // One raise came from showing and one from focusing.
  EXPECT_EQ(window->raise_calls(), 2);
  EXPECT_TRUE(window->focused()) << "focusing gives it the keyboard";

  EXPECT_EQ(show_browser_window(services, 9).error(), "浏览窗口已关闭或未注册");
  // Without its event handlers the window's destruction goes unreported, so the browser stays
  // registered while its window is gone. That is why the answers below differ from the one for id
  // 9, which was never registered.
  window->set_events({});
  ASSERT_TRUE(window->destroy());
  for (auto result : {show_browser_window(services, labels.id), focus_browser_window(services, labels.id),
                      hide_browser_window(services, labels.id), list_browser_windows(services)}) {
    EXPECT_EQ(result.error(), "浏览窗口已关闭");
  }
  // These commands take labels instead of an id and have their own text for a missing window.
  for (auto result : {set_browser_always_on_top(services, labels, true),
                      set_browser_toolbar_expanded(services, labels, true, 420), start_browser_drag(services, labels),
                      start_browser_resize(services, labels, "south")}) {
    EXPECT_EQ(result.error(), "浏览窗口已不可用");
  }
}

TEST_F(WindowCommandsTest, DragsAndResizesStartTheGracePeriodFirst) {
  EXPECT_EQ(*start_browser_drag(services, labels), Json(nullptr));
  EXPECT_EQ(window->drag_calls(), 1);
  EXPECT_TRUE(visibility.in_grace_period(labels.id, clock.now()));

  // One second outlasts the grace period of the drag, so the one seen next can only come from the
  // resize.
  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(visibility.in_grace_period(labels.id, clock.now()));
  // The direction is checked after the grace period has begun, so even a refused resize renews it,
  // though no resize drag reaches the window.
  EXPECT_EQ(start_browser_resize(services, labels, "up").error(), "调整尺寸方向无效");
  EXPECT_TRUE(visibility.in_grace_period(labels.id, clock.now())) << "the grace period started anyway";
  EXPECT_TRUE(window->resize_drags().empty());

  EXPECT_EQ(*start_browser_resize(services, labels, "north"), Json(nullptr));
  EXPECT_EQ(*start_browser_resize(services, labels, "south-west"), Json(nullptr));
  EXPECT_EQ(window->resize_drags(), (std::vector<ResizeDirection>{ResizeDirection::north, ResizeDirection::south_west}));
}

}  // namespace
}  // namespace nimbra
