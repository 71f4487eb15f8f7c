// Showing and hiding browser windows, the shortcut's target and toggle, and the window
// events of a browser window.
#include <gtest/gtest.h>

#include <thread>

#include "visibility_harness.h"

namespace nimbra {
namespace {

using std::chrono::milliseconds;
using testing::VisibilityHarness;

// Drives a visibility controller through the harness it inherits, so each test starts with fresh
// state: a fake shell with two monitors, a clock advanced by hand and a window-state store in a
// temporary directory. Tests open windows as registered browsers, then call the controller
// directly or fire native events on the fake window. Results are read back from the window, the
// store, the diagnostic lines and the calls the harness recorded. Operations made straight on the
// fake window, such as hide, bypass the controller and serve to set up a starting state.
class VisibilityTest : public ::testing::Test, public VisibilityHarness {};

// ----- One window

TEST_F(VisibilityTest, ShowBringsTheWindowToThePointerScreenInFront) {
  auto window = open(1, HideMode::leave, {200, 200, 600, 400}, /*always_on_top=*/false);
  // Window 2 registers later and so is the last focused one; showing window 1 has to take that
  // over.
  auto other = open(2);
  ASSERT_TRUE(window->hide());
  window->set_minimized(true);
  // Set by hand so that the show has something to clear: afterwards the window must be unarmed.
  visibility->set_armed(1, true);
  shell.set_pointer({2500, 500});  // on the right monitor

  // The window keeps its 600x400 size and is centred in the right monitor's 1280x1024 work area at
  // (1920, 0): x = 1920 + (1280 - 600) / 2 = 2260 and y = (1024 - 400) / 2 = 312.
  ASSERT_TRUE(visibility->show_browser(1, window));
  EXPECT_TRUE(window->visible());
  EXPECT_FALSE(window->minimized());
  // Centred on the right monitor's work area.
  EXPECT_EQ(window->current_frame(), (Rect{1920 + 340, 312, 600, 400}));
  EXPECT_EQ(window->raise_calls(), 1);
  EXPECT_FALSE(window->always_on_top());  // as stored: not kept on top
  EXPECT_EQ(visibility->armed(1), false);
  EXPECT_EQ(visibility->last_focused_id(), 1u);
  (void)other;
}

// The expected list {1, 2} holds one entry for the show of window 1 and one for the focus gain of
// window 2. Opening the windows, both hides and the focus loss must add nothing.
TEST_F(VisibilityTest, AnExplicitShowAndAFocusGainAreToldHidesAndFocusLossesNot) {
  auto first = open(1);
  auto second = open(2);
  ASSERT_TRUE(visibility->hide_browser(1, first));
  ASSERT_TRUE(visibility->show_browser(1, first));
  second->fire_focus_changed(true);
  second->fire_focus_changed(false);
  ASSERT_TRUE(visibility->hide_browser(2, second));
  EXPECT_EQ(shown_told, (std::vector<BrowserId>{1, 2}));
}

// A missing entry and an unusable store have separate messages. The entry is still missing when
// the lock breaks, so the second check also shows that the lock failure is the one reported.
TEST_F(VisibilityTest, ShowNeedsTheWindowState) {
  auto window = open(1);
  ASSERT_TRUE(store->remove(1));
  EXPECT_EQ(visibility->show_browser(1, window).error(), "找不到窗口状态");
  store->break_state_lock_for_test();
  EXPECT_EQ(visibility->show_browser(1, window).error(), "窗口状态不可用");
}

TEST_F(VisibilityTest, HidePausesMediaFirstAndKeepsGoingWhenItCannot) {
  auto window = open(3);
  ASSERT_TRUE(visibility->hide_browser(3, window));
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(content(3)->pause_media_calls(), 1);

  // Off the main thread with the event loop refusing work: the pause request fails, is
  // logged, and the hide goes on.
  ASSERT_TRUE(window->show());
  // A default-constructed thread id belongs to no running thread, so the test's own thread no
  // longer counts as the main one and the pause has to be posted to the event loop.
  shell.set_main_thread(std::thread::id{});
  shell.set_post_mode(testing::FakeShell::PostMode::refuse, "事件循环已停止");
  ASSERT_TRUE(visibility->hide_browser(3, window));
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"MEDIA_PAUSE_BEFORE_HIDE_ERROR id=3 error=事件循环已停止"});

  ASSERT_TRUE(window->show());
  // Unlike a failed pause, which is only logged, a failure of the hide itself is returned to the
  // caller.
  window->fail_operation("hide", "隐藏失败");
  EXPECT_EQ(visibility->hide_browser(3, window).error(), "隐藏失败");
}

// ----- All windows

TEST_F(VisibilityTest, ShowAllAndHideAllStopAtTheFirstError) {
  auto w1 = open(1);
  auto w2 = open(2);
  auto w3 = open(3);
  // An entry whose window does not exist is skipped.
  WindowStateEntry orphan = new_window_state_entry(4, "https://b.example/", 0, 0, 500, 400);
  // The orphan has a stored entry but no registered browser or native window. Both walks below
  // must pass over it without an error.
  ASSERT_TRUE(store->upsert_and_save(orphan));

  // Window 2 fails in the middle of the walk: window 1 before it stays hidden, with no rollback,
  // and window 3 after it is never reached. Once the fault is cleared, a second call finishes the
  // job and accepts that window 1 is already hidden.
  w2->fail_operation("hide", "隐藏失败");
  EXPECT_EQ(visibility->hide_all_browsers().error(), "隐藏失败");
  EXPECT_FALSE(w1->visible());
  EXPECT_TRUE(w2->visible());
  EXPECT_TRUE(w3->visible());
  w2->clear_failure("hide");
  ASSERT_TRUE(visibility->hide_all_browsers());
  EXPECT_FALSE(w3->visible());

  w2->fail_operation("show", "显示失败");
  EXPECT_EQ(visibility->show_all_browsers().error(), "显示失败");
  EXPECT_TRUE(w1->visible());
  EXPECT_FALSE(w3->visible());
  w2->clear_failure("show");
  ASSERT_TRUE(visibility->show_all_browsers());
  EXPECT_TRUE(w3->visible());
  // Show walks in id order: the last one shown is the last focused.
  EXPECT_EQ(visibility->last_focused_id(), 3u);
}

// ----- The shortcut's target

TEST_F(VisibilityTest, TargetIsTheLastFocusedStoredWindowElseTheLowest) {
  // The target goes through three stages. Registration alone makes 9 the target, a focus gain
  // moves it to 5, and when 5 loses its stored entry the choice falls to the lowest id left, 2 out
  // of {2, 9}.
  EXPECT_EQ(visibility->choose_target_browser().error(), "当前没有浏览窗口");
  open(5);
  open(2);
  open(9);
  EXPECT_EQ(visibility->choose_target_browser(), 9u);  // last registered
  shell.fake_window("browser-window-5")->fire_focus_changed(true);
  EXPECT_EQ(visibility->choose_target_browser(), 5u);
  ASSERT_TRUE(store->remove(5));
  EXPECT_EQ(visibility->choose_target_browser(), 2u);
}

// The window manager gives the focus to another window as one hides: that is not the user
// choosing a new target, so the next press brings back the window that went.
TEST_F(VisibilityTest, TheFocusHandedOnAsAWindowHidesChoosesNoTarget) {
  struct Case {
    bool by_shortcut;  // else on leave
    milliseconds b_focused_after;
    bool b_becomes_target;
  };
  const Case cases[] = {
      {false, milliseconds(0), false},
      {false, milliseconds(300), false},
      {true, milliseconds(50), false},
      // Long after the hide, a focus is the user's own choice.
      {false, kFocusHandOnPeriod + milliseconds(1), true},
  };
  BrowserId next_id = 1;
  // This point lies outside both windows, which span x 100 to 500 and y 100 to 400, but on the
  // same monitor. The toggle needs the latter, since it hides a window only on the pointer's
  // screen.
  shell.set_pointer({800, 800});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.by_shortcut << " " << c.b_focused_after.count());
    const BrowserId a_id = next_id++;
    const BrowserId b_id = next_id++;
    auto a = open(a_id);
    auto b = open(b_id);
    // The toggle hides a window only if it is on the active space and not occluded, so both flags
    // are set. The focus gain then makes a the target, because b registered last and would
    // otherwise hold that place.
    a->set_space_state({true, true});
    a->fire_focus_changed(true);
    ASSERT_TRUE(c.by_shortcut ? visibility->toggle_target_browser() : visibility->hide_browser_on_leave(a_id, a));
    ASSERT_FALSE(a->visible());
    // The delay counts from the hide of a. A focus on b within the hand-on period leaves a as the
    // target; one millisecond past it, b takes over.
    clock.advance(c.b_focused_after);
    b->fire_focus_changed(true);
    EXPECT_EQ(visibility->choose_target_browser(), c.b_becomes_target ? b_id : a_id);
    if (!c.b_becomes_target) {
      // Since a is still the target, this press shows it again. Were b the target, the press would
      // act on b and leave a hidden.
      ASSERT_TRUE(visibility->toggle_target_browser());
      EXPECT_TRUE(a->visible());
      EXPECT_TRUE(b->visible());
    }
    // The pairs share one harness, so controller state, registration and stored entry all have to
    // go. Entries left behind would remain candidates for the target in the next round.
    for (BrowserId id : {a_id, b_id}) {  // room for the next pair
      visibility->forget_browser(id);
      browsers.unregister(id);
      ASSERT_TRUE(store->remove(id));
    }
    clock.advance(milliseconds(1000));
  }
}

TEST_F(VisibilityTest, ShowTargetNeedsItsWindow) {
  EXPECT_EQ(visibility->show_target_browser().error(), "当前没有浏览窗口");
  auto window = open(1);
  ASSERT_TRUE(window->hide());
  ASSERT_TRUE(visibility->show_target_browser());
  EXPECT_TRUE(window->visible());

  // The stored entry stays, so a target is still chosen, but its window can no longer be found.
  // That gives a different message from having no windows at all.
  browsers.unregister(1);
  EXPECT_EQ(visibility->show_target_browser().error(), "浏览窗口已关闭");
}

TEST_F(VisibilityTest, ToggleHidesOnlyAWindowInPlainView) {
  struct Case {
    bool visible;
    bool on_active_space;
    bool occlusion_visible;
    bool pointer_on_screen;
    bool hides;
  };
  // The first row meets all four conditions and hides. Each later row switches off exactly one of
  // them, which is enough to turn the press into a show.
  const Case cases[] = {
      {true, true, true, true, true},
      {false, true, true, true, false},
      {true, false, true, true, false},
      {true, true, false, true, false},
      {true, true, true, false, false},
  };
  auto window = open(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.visible << c.on_active_space << c.occlusion_visible
                                      << c.pointer_on_screen);
    // A press that shows the window may have moved it to the pointer's screen, so each row starts
    // again from the left monitor.
    window->place({100, 100, 400, 300});
    ASSERT_TRUE(c.visible ? window->show() : window->hide());
    window->set_space_state({c.on_active_space, c.occlusion_visible});
    shell.set_pointer(c.pointer_on_screen ? Point{800, 800} : Point{2500, 500});
    // The raise count runs on across rows, so only the difference is compared: a show raises the
    // window once, a hide not at all.
    const int fronts = window->raise_calls();

    ASSERT_TRUE(visibility->toggle_target_browser());
    EXPECT_EQ(window->visible(), !c.hides);
    EXPECT_EQ(window->raise_calls(), fronts + (c.hides ? 0 : 1));
  }
}

TEST_F(VisibilityTest, ToggleFetchesAWindowFromAnotherScreenThenHidesIt) {
  auto window = open(1);
  shell.set_pointer({2500, 500});
  // The window is visible on the left monitor while the pointer is on the right one, so the first
  // press moves it over instead of hiding it. The second press finds it on the pointer's screen
  // and hides it.
  ASSERT_TRUE(visibility->toggle_target_browser());
  EXPECT_TRUE(window->visible());
  EXPECT_GE(window->current_frame().x, 1920);

  clock.advance(milliseconds(1000));
  ASSERT_TRUE(visibility->toggle_target_browser());
  EXPECT_FALSE(window->visible());
}

// The shortcut service delivers a held key as one press (its repeats never reach the
// controller), so every press that does arrive toggles, however quick.
TEST_F(VisibilityTest, EveryPressTogglesHoweverSoonAfterThePreviousOne) {
  auto window = open(1);
  // Each round hides, waits and shows, so it ends visible as the next one requires. No time passes
  // between the show of one round and the hide of the next, which tests a zero gap in that
  // direction too.
  for (milliseconds spacing : {milliseconds(300), milliseconds(450), milliseconds(40), milliseconds(0)}) {
    SCOPED_TRACE(spacing.count());
    ASSERT_TRUE(window->visible());
    ASSERT_TRUE(visibility->toggle_target_browser());
    EXPECT_FALSE(window->visible());
    clock.advance(spacing);
    ASSERT_TRUE(visibility->toggle_target_browser());
    EXPECT_TRUE(window->visible());
  }

  // A run of presses 450 ms apart: hidden, shown, hidden, ...
  for (int press = 1; press <= 6; ++press) {
    clock.advance(milliseconds(450));
    ASSERT_TRUE(visibility->toggle_target_browser());
    EXPECT_EQ(window->visible(), press % 2 == 0) << "press " << press;
  }
}

TEST_F(VisibilityTest, ToggleWithoutWindowsReportsIt) {
  EXPECT_EQ(visibility->toggle_target_browser().error(), "当前没有浏览窗口");
}

// ----- Window events

TEST_F(VisibilityTest, MovesAndResizesStartTheGraceAndRecordTheGeometry) {
  auto window = open(1);
  window->fire_moved({300, 200});
  // The end of the grace period is exclusive: a query 749 ms after the move is still inside, one
  // at exactly kMoveGracePeriod is not.
  EXPECT_TRUE(visibility->in_grace_period(1, clock.now() + milliseconds(749)));
  EXPECT_FALSE(visibility->in_grace_period(1, clock.now() + kMoveGracePeriod));
  WindowStateEntry entry = store->get(1).value();
  EXPECT_EQ(entry.x, 300);
  EXPECT_EQ(entry.y, 200);

  clock.advance(milliseconds(1000));
  window->fire_resized({640, 480});
  EXPECT_TRUE(visibility->in_grace_period(1, clock.now()));
  EXPECT_EQ(relayouts, (std::vector<PhysicalSize>{{640, 480}}));
  entry = store->get(1).value();
  EXPECT_EQ(entry.width, 640u);
  EXPECT_EQ(entry.height, 480u);

  // A scale change alters the physical size, so the content must be laid out again just as after a
  // resize.
  window->fire_scale_factor_changed(2.0, {1280, 960});
  EXPECT_EQ(relayouts.size(), 2u);

  // A store that cannot take it says so on standard error.
  ASSERT_TRUE(store->remove(1));
  window->fire_moved({10, 10});
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"WINDOW_STATE_GEOMETRY_ERROR id=1 error=找不到窗口状态"});
}

TEST_F(VisibilityTest, CloseRequestsRunTheCloseOperationUnlessQuitting) {
  auto window = open(7);
  // The native close is prevented even though the close operation ran, and also when that
  // operation fails; a failure goes to the diagnostics only.
  EXPECT_EQ(window->fire_close_requested(), CloseDecision::prevent);
  EXPECT_EQ(close_calls, std::vector<BrowserId>{7});

  close_result = fail("关闭失败");
  EXPECT_EQ(window->fire_close_requested(), CloseDecision::prevent);
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"BROWSER_CLOSE_ERROR id=7 error=关闭失败"});

  visibility->mark_quitting();
  // While quitting, the native close goes through and the operation is skipped, so the count stays
  // at the two earlier calls.
  EXPECT_EQ(window->fire_close_requested(), CloseDecision::allow);
  EXPECT_EQ(close_calls.size(), 2u);
}

TEST_F(VisibilityTest, DestroyingTheLastWindowQuitsUnlessKeptRunning) {
  struct Case {
    const char* name;
    Result<bool> keep_running;
    bool another_window;
    bool quits;
  };
  // A setting that cannot be read counts as a reason to keep running: the application quits only
  // on a readable false with no other window left.
  const Case cases[] = {
      {"last window, keep-running off", false, false, true},
      {"keep-running on", true, false, false},
      {"setting unreadable", fail("应用数据不可用"), false, false},
      {"another window left", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Quitting and exit requests persist in a controller and its shell, so each row gets a harness
    // of its own instead of the fixture's.
    VisibilityHarness h;
    h.keep_running = c.keep_running;
    auto window = h.open(1, HideMode::leave);
    if (c.another_window) h.open(2);
    // Gives the window an interaction source and a grace period, so that the checks after destroy
    // have per-window state to find missing.
    ASSERT_TRUE(h.visibility->set_interaction_active(1, "menu", true));
    h.visibility->start_grace_period(1);

    ASSERT_TRUE(window->destroy());
    EXPECT_FALSE(h.browsers.labels_of(1).has_value());
    EXPECT_FALSE(h.visibility->watching(1));
    EXPECT_FALSE(h.visibility->armed(1).has_value());
    EXPECT_FALSE(h.visibility->has_interaction_sources(1));
    // A quit is exactly one exit request with code 0; otherwise there must be none.
    EXPECT_EQ(h.shell.exit_requests(), c.quits ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(h.visibility->quitting(), c.quits);
  }
}

}  // namespace
}  // namespace nimbra
