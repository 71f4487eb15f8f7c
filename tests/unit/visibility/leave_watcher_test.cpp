// Hide on leave: the watcher of each browser window, in virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/main_thread.h"
#include "support/async_runtime.h"
#include "visibility_harness.h"

namespace nimbra {
namespace {

using std::chrono::milliseconds;
using testing::FakeShell;
using testing::VisibilityHarness;

class LeaveWatcherTest : public ::testing::Test, public VisibilityHarness {};

TEST_F(LeaveWatcherTest, HidesOnceThePointerHasEnteredAndLeft) {
  auto window = open(1, HideMode::leave);
  pointer_outside();
  pass(5);
  // Never entered since it appeared: it stays.
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(visibility->armed(1), false);

  pointer_inside();
  pass();
  EXPECT_EQ(visibility->armed(1), true);
  EXPECT_TRUE(window->visible());

  pointer_outside();
  pass();
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(content(1)->pause_media_calls(), 1);
  EXPECT_TRUE(diagnostics.lines().empty());

  // Hidden windows are left alone until shown again.
  pass(3);
  EXPECT_EQ(content(1)->pause_media_calls(), 1);
}

TEST_F(LeaveWatcherTest, AShownWindowWaitsForThePointerAgain) {
  auto window = open(1, HideMode::leave);
  pointer_inside();
  pass();
  pointer_outside();
  pass();
  ASSERT_FALSE(window->visible());

  // Shown by the shortcut while the pointer is elsewhere (the window is not moved:
  // the pointer's screen is the one it is on).
  ASSERT_TRUE(visibility->show_browser(1, window));
  pass(5);
  EXPECT_TRUE(window->visible());

  pointer_inside();
  pass();
  pointer_outside();
  pass();
  EXPECT_FALSE(window->visible());
}

// A minimised window is not visible: the watcher neither arms, pauses nor hides it; once
// it is restored the usual rules apply again.
TEST_F(LeaveWatcherTest, AMinimisedWindowIsLeftAloneUntilItIsRestored) {
  struct Case {
    const char* name;
    bool armed_before;  // the pointer had been inside before the window was minimised
  };
  for (const Case& c : {Case{"armed", true}, Case{"not armed", false}}) {
    SCOPED_TRACE(c.name);
    VisibilityHarness h;
    auto window = h.open(1, HideMode::leave);
    if (c.armed_before) {
      h.pointer_inside();
      h.pass();
    }
    window->set_minimized(true);

    // The pointer elsewhere, then over where the minimised window would be, then away.
    h.pointer_outside();
    h.pass(3);
    h.pointer_inside();
    h.pass(3);
    h.pointer_outside();
    h.pass(3);
    EXPECT_TRUE(window->visible());
    EXPECT_TRUE(window->minimized());
    EXPECT_EQ(h.content(1)->pause_media_calls(), 0);
    EXPECT_EQ(h.visibility->armed(1), c.armed_before);

    // Restored with the pointer still outside: an armed window hides at the next pass,
    // one that never had the pointer inside waits for it as before.
    window->set_minimized(false);
    h.pass();
    EXPECT_EQ(window->visible(), !c.armed_before);
    EXPECT_EQ(h.content(1)->pause_media_calls(), c.armed_before ? 1 : 0);
    EXPECT_TRUE(h.diagnostics.lines().empty());
  }
}

TEST_F(LeaveWatcherTest, HideModeNoneNeverHidesAndNeverAsksTheMainThread) {
  auto window = open(1, HideMode::none);
  // From another thread's point of view: every pointer read would be a post.
  shell.set_main_thread(std::thread::id{});
  pointer_inside();
  pass();
  pointer_outside();
  pass(10);
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(shell.post_count(), 0);
  EXPECT_TRUE(visibility->watching(1));
}

TEST_F(LeaveWatcherTest, MovesHoldTheHideOffForTheGracePeriod) {
  auto window = open(1, HideMode::leave);
  pointer_inside();
  pass();

  // A drag: the window moves every 100 ms for a second while the pointer is (as read)
  // outside the old frame; each move restarts the grace.
  pointer_outside();
  for (int step = 0; step < 10; ++step) {
    window->fire_moved({int32_t(110 + step), 100});
    pass();
    ASSERT_TRUE(window->visible()) << "step " << step;
  }
  // After the last move: held for 750 ms. The pointer is well clear of the window, so
  // the drag did not leave it there, and the window hides once the grace is over (one
  // left on the edge stays: APointerLeftOutsideByAResize... below).
  pass(6);
  EXPECT_TRUE(window->visible());
  pass(2);
  EXPECT_FALSE(window->visible());
}

TEST_F(LeaveWatcherTest, ResizesAndDragStartsStartTheGraceToo) {
  auto window = open(1, HideMode::leave);
  pointer_inside();
  pass();
  pointer_outside();

  window->fire_resized({500, 400});
  pass(7);
  EXPECT_TRUE(window->visible());
  shell.set_pointer({950, 900});
  pass();
  EXPECT_FALSE(window->visible());

  ASSERT_TRUE(visibility->show_browser(1, window));
  pointer_inside();
  pass();
  pointer_outside();
  visibility->start_grace_period(1);
  pass(7);
  EXPECT_TRUE(window->visible());
  shell.set_pointer({950, 900});
  pass();
  EXPECT_FALSE(window->visible());
}

// The east border let go of with the pointer on the window's very edge (one pixel past
// the last column the window covers) or, say, a frame read one step behind: the pointer
// did not leave, and the window stays however long it rests there. A real move off the
// window hides it at the next pass; a move back in first makes the next leave an
// ordinary one.
TEST_F(LeaveWatcherTest, APointerLeftOutsideByAResizeHidesTheWindowOnlyOnceItMoves) {
  struct Case {
    const char* name;
    Point rest;  // where the release leaves the pointer
    Point then;  // where it goes next
    bool hides;  // at the pass after that move
  };
  const Case cases[] = {
      {"on the edge, then away", {550, 200}, {750, 200}, true},
      {"on the edge, then one pixel further", {550, 200}, {551, 200}, true},
      {"below the bottom edge, then away", {300, 400}, {300, 600}, true},
      {"on the edge, then onto the border", {550, 200}, {547, 200}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisibilityHarness h;
    auto window = h.open(1, HideMode::leave);  // 100,100 400x300
    h.shell.set_pointer({497, 200});           // on the east border
    h.pass();
    ASSERT_EQ(h.visibility->armed(1), true);

    // The resize: the grace starts, the edge steps out to 550 with the pointer on the
    // border, the button goes up with the pointer at rest just outside.
    h.visibility->start_grace_period(1);
    for (int step = 1; step <= 5; ++step) {
      window->fire_resized({uint32_t(400 + 10 * step), 300});
      h.shell.set_pointer({497.0 + 10 * step, 200});
      h.pass();
    }
    h.shell.set_pointer(c.rest);
    h.pass(40);  // four seconds at rest
    EXPECT_TRUE(window->visible());

    h.shell.set_pointer(c.then);
    h.pass();
    EXPECT_EQ(window->visible(), !c.hides);
    if (c.hides) continue;
    // Back inside, the pointer leaves to where it rested before: that is a real leave.
    h.shell.set_pointer(c.rest);
    h.pass();
    EXPECT_FALSE(window->visible());
  }
}

// A window placed just before the user moves away: the pointer leaves during the grace,
// well clear of the window, and stays there. It was not left behind by the move, so the
// window hides once the grace is over.
TEST_F(LeaveWatcherTest, APointerMovedFarAwayDuringTheGraceHidesTheWindowOnceItEnds) {
  auto window = open(1, HideMode::leave);  // 100,100 400x300
  pointer_inside();
  pass();
  visibility->start_grace_period(1);
  window->fire_moved({100, 100});
  shell.set_pointer({900, 800});
  pass(3);
  EXPECT_TRUE(window->visible());
  pass(6);
  EXPECT_FALSE(window->visible());
}

// Without a move or resize before it, a pointer that never moves outside an armed window
// still hides it at once (the hide mode switched to leave with the pointer outside).
TEST_F(LeaveWatcherTest, APointerAtRestOutsideWithoutAMoveStillHides) {
  auto window = open(1, HideMode::leave);
  pointer_outside();
  pass();
  ASSERT_TRUE(window->visible());
  visibility->set_armed(1, true);
  pass();
  EXPECT_FALSE(window->visible());
}

TEST_F(LeaveWatcherTest, AnActiveToolbarSourceHoldsTheHideUntilFocusIsLost) {
  auto window = open(1, HideMode::leave);
  pointer_inside();
  pass();
  ASSERT_TRUE(visibility->set_interaction_active(1, "menu", true));
  ASSERT_TRUE(visibility->set_interaction_active(1, "focus", true));
  pointer_outside();
  pass(5);
  EXPECT_TRUE(window->visible());

  // Losing focus clears every source; the next pass hides.
  window->fire_focus_changed(false);
  EXPECT_FALSE(visibility->has_interaction_sources(1));
  pass();
  EXPECT_FALSE(window->visible());
}

// A busy, blocked or gone main thread: the pointer read fails, the pointer counts as
// inside, the window arms and stays.
TEST_F(LeaveWatcherTest, AFailedPointerReadNeverHides) {
  ScopedMainThreadReplyLimitForTest short_wait(milliseconds(5));
  for (auto mode : {FakeShell::PostMode::stall, FakeShell::PostMode::refuse, FakeShell::PostMode::drop}) {
    SCOPED_TRACE(int(mode));
    BrowserId id = BrowserId(int(mode) + 1);
    shell.set_main_thread(std::this_thread::get_id());
    shell.set_post_mode(FakeShell::PostMode::run);
    auto window = open(id, HideMode::leave);
    pointer_outside();
    visibility->set_armed(id, false);

    shell.set_main_thread(std::thread::id{});
    shell.set_post_mode(mode);
    pass(3);
    EXPECT_TRUE(window->visible());
    EXPECT_EQ(visibility->armed(id), true);
    EXPECT_TRUE(diagnostics.lines().empty());
    visibility->forget_browser(id);
  }
}

// Once a read has settled the watcher, only a crossing sends it to the main thread
// again, and a leave then hides at the next pass.
TEST_F(LeaveWatcherTest, ASettledWatcherReadsThePointerOnlyAfterACrossing) {
  struct Case {
    const char* name;
    bool pointer_in;  // where the pointer is when the watcher settles
  };
  for (const Case& c : {Case{"inside", true}, Case{"outside, not armed", false}}) {
    SCOPED_TRACE(c.name);
    VisibilityHarness h;
    auto window = h.open(1, HideMode::leave);
    c.pointer_in ? h.pointer_inside() : h.pointer_outside();
    h.pass();  // the first read settles it
    EXPECT_EQ(h.visibility->armed(1), c.pointer_in);

    // From here every read would be a post.
    h.shell.set_main_thread(std::thread::id{});
    h.shell.set_post_mode(FakeShell::PostMode::refuse);
    h.pass(10);
    EXPECT_EQ(h.shell.post_count(), 0);
    EXPECT_TRUE(window->visible());

    h.shell.set_main_thread(std::this_thread::get_id());
    h.shell.set_post_mode(FakeShell::PostMode::run);
    if (!c.pointer_in) {
      h.pointer_inside();
      h.pass();
      EXPECT_EQ(h.visibility->armed(1), true);
    }
    h.pointer_outside();
    h.pass();
    EXPECT_FALSE(window->visible());
  }
}

// Nothing to wait for, no timer: a watcher whose window is settled, hidden or not in
// hide mode leave schedules no pass until something gives it work again.
TEST_F(LeaveWatcherTest, AnIdleWatcherLeavesNoTimerRunning) {
  auto window = open(1, HideMode::leave);
  auto other = open(2, HideMode::none);
  pointer_inside();
  pass(2);  // window 1 settles with the pointer inside, window 2 is not in leave
  EXPECT_EQ(clock.pending(), 0u);

  pointer_outside();  // the crossing wakes window 1's watcher
  EXPECT_EQ(clock.pending(), 1u);
  pass();
  EXPECT_FALSE(window->visible());
  pass();
  EXPECT_EQ(clock.pending(), 0u);  // hidden

  ASSERT_TRUE(visibility->show_browser(1, window));
  pointer_inside();
  pass(2);
  EXPECT_EQ(clock.pending(), 0u);
  pointer_outside();
  pass();
  EXPECT_FALSE(window->visible());

  // A switch to leave arms window 2 with the pointer outside: it hides at the next pass.
  ASSERT_TRUE(store->set_hide_mode(2, HideMode::leave));
  visibility->set_armed(2, true);
  pass();
  EXPECT_FALSE(other->visible());

  visibility->mark_quitting();
  pass();
  EXPECT_FALSE(visibility->watching(1));
  EXPECT_FALSE(visibility->watching(2));
  EXPECT_EQ(clock.pending(), 0u);
}

// The pointer goes out while the main thread does not answer: the window stays, and the
// watcher keeps reading until an answer says the pointer is out.
TEST_F(LeaveWatcherTest, ALeaveHeardWhileReadsFailNeverHides) {
  ScopedMainThreadReplyLimitForTest short_wait(milliseconds(5));
  for (auto mode : {FakeShell::PostMode::stall, FakeShell::PostMode::refuse, FakeShell::PostMode::drop}) {
    SCOPED_TRACE(int(mode));
    VisibilityHarness h;
    auto window = h.open(1, HideMode::leave);
    h.pointer_inside();
    h.pass();

    h.shell.set_main_thread(std::thread::id{});
    h.shell.set_post_mode(mode);
    h.pointer_outside();
    h.pass(3);
    EXPECT_TRUE(window->visible());
    EXPECT_EQ(h.visibility->armed(1), true);
    EXPECT_EQ(h.shell.post_count(), 3);

    h.shell.set_main_thread(std::this_thread::get_id());
    h.shell.set_post_mode(FakeShell::PostMode::run);
    h.pass();
    EXPECT_FALSE(window->visible());
    EXPECT_TRUE(h.diagnostics.lines().empty());
  }
}

// A window that cannot report crossings is read on every pass, as the pointer may move
// without a word.
TEST_F(LeaveWatcherTest, WithoutCrossingsEveryPassReadsThePointer) {
  auto window = open(1, HideMode::leave);
  window->fail_operation("watch_pointer_crossings", "不支持");
  pointer_inside();
  pass();
  EXPECT_EQ(visibility->armed(1), true);

  shell.set_main_thread(std::thread::id{});
  shell.set_post_mode(FakeShell::PostMode::refuse);
  pass(3);
  EXPECT_EQ(shell.post_count(), 3);

  shell.set_main_thread(std::this_thread::get_id());
  shell.set_post_mode(FakeShell::PostMode::run);
  pointer_outside();
  pass();
  EXPECT_FALSE(window->visible());
}

// The window's crossings reach both the watcher and the translucency that follows the
// pointer; either may stop without silencing the other.
TEST_F(LeaveWatcherTest, SharesTheWindowsCrossingsWithAnotherListener) {
  auto window = open(1, HideMode::leave);
  pointer_outside();
  pass();
  int heard = 0;
  ASSERT_TRUE(visibility->crossings().listen(window, CrossingListener::translucency, [&](bool) { ++heard; }));
  pointer_inside();
  pass();
  EXPECT_EQ(visibility->armed(1), true);
  ASSERT_TRUE(visibility->crossings().listen(window, CrossingListener::translucency, {}));
  pointer_outside();
  pass();
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(heard, 1);
}

TEST_F(LeaveWatcherTest, PointerReadErrorsCountAsInside) {
  auto window = open(1, HideMode::leave);
  shell.set_pointer_error("无法读取鼠标位置");
  pass(3);
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(visibility->armed(1), true);
}

TEST_F(LeaveWatcherTest, BrokenTablesDecideAsIfEmpty) {
  struct Case {
    const char* name;
    std::function<void(VisibilityController&)> hold_off;  // what would keep it shown
    void (VisibilityController::*break_lock)();
    bool hides;
  };
  const Case cases[] = {
      // No armed flag to read: never hides.
      {"armed", [](VisibilityController&) {}, &VisibilityController::break_armed_lock_for_test, false},
      // A source or a grace deadline that cannot be read does not hold the hide off.
      {"interaction", [](VisibilityController& v) { (void)v.set_interaction_active(1, "pointer", true); },
       &VisibilityController::break_interaction_lock_for_test, true},
      {"grace", [](VisibilityController& v) { v.start_grace_period(1); },
       &VisibilityController::break_grace_lock_for_test, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisibilityHarness h;
    auto window = h.open(1, HideMode::leave);
    h.pointer_inside();
    h.pass();
    c.hold_off(*h.visibility);
    ((*h.visibility).*c.break_lock)();
    h.pointer_outside();
    h.pass();
    EXPECT_EQ(!window->visible(), c.hides);
  }
}

TEST_F(LeaveWatcherTest, HideFailuresAreLogged) {
  auto window = open(4, HideMode::leave);
  pointer_inside();
  pass();
  window->fail_operation("hide", "隐藏失败");
  pointer_outside();
  pass();
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"AUTO_HIDE_ERROR id=4 error=隐藏失败"});
}

TEST_F(LeaveWatcherTest, WatcherEndsWhenTheWindowOrTheAppGoes) {
  open(1, HideMode::leave);
  open(2, HideMode::leave);
  open(3, HideMode::leave);

  // Window 1's state entry goes: its watcher ends at the next pass.
  ASSERT_TRUE(store->remove(1));
  // Window 2 is unregistered without being forgotten.
  browsers.unregister(2);
  pass();
  EXPECT_FALSE(visibility->watching(1));
  EXPECT_FALSE(visibility->watching(2));
  EXPECT_TRUE(visibility->watching(3));

  visibility->mark_quitting();
  pass();
  EXPECT_FALSE(visibility->watching(3));
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(LeaveWatcherTest, ForgottenWindowsStopAtOnce) {
  open(1, HideMode::leave);
  visibility->forget_browser(1);
  EXPECT_FALSE(visibility->watching(1));
  pass(3);
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(LeaveWatcherTest, WaitsForTheMainThreadOnTheBlockingRunner) {
  std::vector<std::function<void()>> blocking;
  VisibilityHarness h;
  h.visibility = std::make_unique<VisibilityController>(VisibilityDependencies{
      .shell = h.shell,
      .browsers = h.browsers,
      .clock = h.clock,
      .window_state = [&h] { return h.store; },
      .keep_running_after_last_window = [] { return Result<bool>(false); },
      .close_browser = [](BrowserId) { return Status{}; },
      .run_blocking = [&](std::function<void()> task) { blocking.push_back(std::move(task)); },
  });
  auto window = h.open(1, HideMode::leave);
  h.pointer_outside();
  h.visibility->set_armed(1, true);
  h.pass();
  ASSERT_EQ(blocking.size(), 1u);
  EXPECT_TRUE(window->visible());
  // Nothing else is scheduled until the blocking part is done.
  EXPECT_EQ(h.clock.pending(), 0u);
  blocking.front()();
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(h.clock.pending(), 1u);
}

// The production shape: the watcher on the async runtime's threads, its wait on the
// blocking pool, the pointer read posted to this (main) thread, which pumps posts.
TEST(LeaveWatcherOnRuntime, HidesThroughTheMainThreadFromAWorker) {
  testing::DiagnosticLines diagnostics;
  ScopedMainThreadReplyLimitForTest short_wait(milliseconds(200));
  FakeShell shell;
  shell.set_pointer({200, 200});
  AsyncRuntime runtime(2, 2);
  testing::TempDir dir;
  BrowserManager browsers;
  auto store = WindowStateStore::load(dir.path(), runtime);
  VisibilityController visibility(VisibilityDependencies{
      .shell = shell,
      .browsers = browsers,
      .clock = runtime,
      .window_state = [&] { return store; },
      .keep_running_after_last_window = [] { return Result<bool>(true); },
      .close_browser = [](BrowserId) { return Status{}; },
      .run_blocking = [&](std::function<void()> task) { runtime.post_blocking(std::move(task)); },
  });

  BrowserLabels labels = browsers.reserve(1).value();
  ASSERT_TRUE(browsers.register_browser(labels, "https://a.example/"));
  WindowOptions options;
  options.label = labels.window_label;
  auto window = shell.add_window(std::move(options));
  window->place(VisibilityHarness::kInside);
  WindowStateEntry entry = new_window_state_entry(1, "https://a.example/", 100, 100, 400, 300);
  entry.hide_mode = HideMode::leave;
  ASSERT_TRUE(store->upsert_and_save(entry));
  visibility.register_browser(1);

  auto pump_until = [&](auto done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      shell.run_posted();
      std::this_thread::sleep_for(milliseconds(1));
    }
  };
  pump_until([&] { return visibility.armed(1) == true; });
  ASSERT_EQ(visibility.armed(1), true);
  shell.set_pointer({900, 900});
  pump_until([&] { return !window->visible(); });
  EXPECT_FALSE(window->visible());
  EXPECT_TRUE(diagnostics.lines().empty());

  // Nothing may run against the controller once it is gone.
  visibility.mark_quitting();
  runtime.shutdown();
}

}  // namespace
}  // namespace nimbra
