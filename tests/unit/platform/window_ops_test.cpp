/*
 * Drives the window helpers against a fake shell and one fake window, so stacking level,
 * placement, pointer hit tests and thread rules can be checked without a real desktop. Fixture
 * tests arrange monitors, the pointer or the window frame, call a helper, then read the outcome
 * back from the fake as flags, frames or call counts. Results hold either a value or an error
 * text, so success is asserted before a value is dereferenced. The later tests hand rectangles
 * straight to the geometry functions and need no shell.
 */
#include "platform/window_ops.h"

#include <gtest/gtest.h>

#include <future>

#include "fake_shell.h"
#include "platform/main_thread.h"
#include "platform/window_rules.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::FakeShell;
using testing::FakeWindow;

// The shell must stay declared before the window, because the window's initializer calls into it.
// GoogleTest builds a new fixture for each test, so pointer, monitors and call counts start fresh.
struct WindowOpsTest : ::testing::Test {
  FakeShell shell;
  std::shared_ptr<FakeWindow> window = shell.add_window(
      WindowOptions{.label = "browser-window-1", .inner_size = {920, 620}, .decorations = false});
};

TEST_F(WindowOpsTest, ApplyWindowLevelPutsTheWindowOnEveryWorkspaceAndKeepsItAboveOrNot) {
  ASSERT_TRUE(apply_window_level(shell, *window, true));
  EXPECT_TRUE(window->on_every_workspace());
  EXPECT_TRUE(window->always_on_top());

  // Clears what the first call set; otherwise the flag would still be true and the next
  // expectation would pass even if a level of false skipped the workspaces.
  ASSERT_TRUE(window->set_on_every_workspace(false));
  ASSERT_TRUE(apply_window_level(shell, *window, false));
  EXPECT_TRUE(window->on_every_workspace()) << "on every workspace with keep-on-top off too";
  EXPECT_FALSE(window->always_on_top());
}

TEST_F(WindowOpsTest, MainThreadOnlyOperationsRefuseOtherThreadsAndTouchNothing) {
  // The explicit async policy is what puts fn on another thread: a deferred task would run inside
  // get(), on this one. get() also blocks until fn is done, which keeps the by-reference captures
  // valid.
  auto off_main = [&](auto fn) { return std::async(std::launch::async, fn).get(); };
  auto level = off_main([&] { return apply_window_level(shell, *window, true); });
  ASSERT_FALSE(level);
  EXPECT_EQ(level.error(), "NSWindow 桌面行为只能在 macOS 主线程设置");
  EXPECT_FALSE(window->always_on_top());
  EXPECT_FALSE(window->on_every_workspace());

  auto front = off_main([&] { return bring_window_to_front(shell, *window, true); });
  ASSERT_FALSE(front);
  EXPECT_EQ(front.error(), "NSWindow 桌面行为只能在 macOS 主线程设置") << "the level's error comes first";
  // A raise count of 0 shows that the failed level ends the operation before the raise step.
  EXPECT_EQ(window->raise_calls(), 0);

  auto space = off_main([&] { return read_window_space_state(shell, *window); });
  ASSERT_FALSE(space);
  EXPECT_EQ(space.error(), "NSWindow 活动桌面状态只能在 macOS 主线程读取");

  auto title = off_main([&] { return read_title_bar_height(shell, *window); });
  ASSERT_FALSE(title);
  EXPECT_EQ(title.error(), "NSWindow 标题栏只能在 macOS 主线程读取");
}

TEST_F(WindowOpsTest, BringToFrontReappliesTheLevelThenRaises) {
  // Takes focus away first, so a raise that grabbed it would show in the last check.
  window->fire_focus_changed(false);
  ASSERT_TRUE(bring_window_to_front(shell, *window, true));
  EXPECT_TRUE(window->always_on_top());
  EXPECT_EQ(window->raise_calls(), 1);
  EXPECT_FALSE(window->focused()) << "raising does not take focus";
}

TEST_F(WindowOpsTest, TitleBarHeightIsZeroForAFramelessWindowAndTheGapOtherwise) {
  auto frameless = read_title_bar_height(shell, *window);
  ASSERT_TRUE(frameless);
  EXPECT_EQ(*frameless, 0);
  window->set_title_bar_height(28);
  auto decorated = read_title_bar_height(shell, *window);
  ASSERT_TRUE(decorated);
  EXPECT_EQ(*decorated, 28);
  EXPECT_EQ(title_bar_height(Rect{0, 100, 10, 10}, Rect{0, 90, 10, 10}), 0) << "never negative";
}

TEST_F(WindowOpsTest, PointerTestsAreHalfOpenAndUseTheWindowsScreen) {
  shell.set_monitors({FakeShell::monitor("A", {0, 0, 1920, 1080}, {0, 25, 1920, 1055}, true)});
  // The window now covers x from 100 up to 1020 and y from 200 up to 820. Left and top edges
  // belong to it, right and bottom do not, hence 1019.9 is inside and 1020 is outside.
  window->place({100, 200, 920, 620});
  struct Case {
    Point pointer;
    bool in_window;
  };
  const Case cases[] = {{{100, 200}, true}, {{1019.9, 819.9}, true}, {{1020, 500}, false}, {{500, 820}, false},
                        {{99.9, 500}, false}};
  for (const auto& c : cases) {
    shell.set_pointer(c.pointer);
    auto in = pointer_in_window(shell, window);
    ASSERT_TRUE(in);
    EXPECT_EQ(*in, c.in_window) << c.pointer.x << "," << c.pointer.y;
  }
  // Posting to the main thread and then waiting for the answer on that same thread would block it,
  // so a call made there has to read the pointer directly.
  EXPECT_EQ(shell.post_count(), 0) << "the main thread answers inline, no channel";

  // x = 1900 is right of the window, which ends at 1020, but still on its 1920-wide screen: this
  // question is about the screen, not the frame.
  shell.set_pointer({1900, 1000});
  EXPECT_EQ(pointer_on_window_screen(shell, window).value(), true);
  shell.set_pointer({1930, 1000});
  EXPECT_EQ(pointer_on_window_screen(shell, window).value(), false);
  // With no overlapping monitor there is no screen to compare with, and the answer is a plain
  // false, not an error.
  window->place({5000, 5000, 920, 620});
  EXPECT_EQ(pointer_on_window_screen(shell, window).value(), false) << "a window on no screen";
}

TEST_F(WindowOpsTest, APointerReadFailureIsTheOperationsError) {
  shell.set_pointer_error("无法读取鼠标位置");
  auto in = pointer_in_window(shell, window);
  ASSERT_FALSE(in);
  EXPECT_EQ(in.error(), "无法读取鼠标位置");
}

TEST_F(WindowOpsTest, AStalledMainThreadMakesAWorkersPointerReadTimeOut) {
  // Cuts the wait for the main thread's reply to 30 ms, so the test reaches the timeout quickly.
  // The read has to come from a worker, since the main thread answers inline and would not wait at
  // all.
  ScopedMainThreadReplyLimitForTest short_wait(30ms);
  shell.set_post_mode(FakeShell::PostMode::stall);
  auto in = std::async(std::launch::async, [&] { return pointer_in_window(shell, window); }).get();
  ASSERT_FALSE(in);
  EXPECT_EQ(in.error(), "等待读取鼠标位置超时");
}

// Screens in the shell's coordinates (y down). A: 1920 × 1080 with a 25-point menu bar on
// top and a 70-point dock at the bottom. B: 1280 × 800 to the right of A, top-aligned, so
// below B (x ≥ 1920, y ≥ 800) lies a gap that belongs to no screen.
struct CrossScreenMoveTest : WindowOpsTest {
  CrossScreenMoveTest() {
    // A's visible frame is 1080 − 25 − 70 = 985 high and runs from y = 25 to 1010. B has no bars,
    // so its two rectangles are equal.
    shell.set_monitors({FakeShell::monitor("A", {0, 0, 1920, 1080}, {0, 25, 1920, 985}, true),
                        FakeShell::monitor("B", {1920, 0, 1280, 800}, {1920, 0, 1280, 800})});
  }
};

TEST_F(CrossScreenMoveTest, APointerInTheGapBetweenScreensLeavesTheWindowAlone) {
  window->place({100, 100, 920, 620});
  // x = 2500 lies within B's columns (1920 to 3200), but y = 900 is below its bottom at 800. No
  // screen holds the pointer, which counts as success with nothing to do.
  shell.set_pointer({2500, 900});
  ASSERT_TRUE(move_window_to_pointer_screen(shell, window));
  EXPECT_EQ(window->set_frame_calls(), 0);
  EXPECT_EQ(window->current_frame(), (Rect{100, 100, 920, 620}));
}

TEST_F(CrossScreenMoveTest, AWindowInsideTheVisibleFrameOfThePointersScreenGetsNoCall) {
  window->place({100, 100, 920, 620});
  shell.set_pointer({50, 50});
  ASSERT_TRUE(move_window_to_pointer_screen(shell, window));
  // The window spans 100 to 1020 by 100 to 720, inside A's visible frame. The call count is
  // checked because setting the same frame again would not show in the frame itself.
  EXPECT_EQ(window->set_frame_calls(), 0);
}

TEST_F(CrossScreenMoveTest, AWindowStickingOutOverTheDockIsPushedBackUntilItsEdgeMeetsTheVisibleFrame) {
  window->place({300, 700, 920, 620});  // bottom at 1320, the visible frame ends at 1010
  shell.set_pointer({400, 750});
  ASSERT_TRUE(move_window_to_pointer_screen(shell, window));
  EXPECT_EQ(window->set_frame_calls(), 1);
  // y = 1010 − 620 = 390. x stays 300 because the right edge at 1220 fits: a window already on the
  // pointer's screen is shifted by the least needed, not centred.
  EXPECT_EQ(window->current_frame(), (Rect{300, 390, 920, 620}));
}

TEST_F(CrossScreenMoveTest, AWindowOnAnotherScreenIsCentredOnThePointersVisibleFrame) {
  window->place({100, 100, 920, 620});
  shell.set_pointer({2000, 100});
  ASSERT_TRUE(move_window_to_pointer_screen(shell, window));
  // The slack is halved on both axes: (1280 − 920) / 2 = 180 from B's left edge and (800 − 620) /
  // 2 = 90 from its top.
  EXPECT_EQ(window->current_frame(), (Rect{1920 + 180, 90, 920, 620}));
}

TEST_F(CrossScreenMoveTest, AWindowWiderThanTheVisibleFrameIsNarrowedToIt) {
  shell.set_monitors({FakeShell::monitor("A", {0, 0, 1920, 1080}, {0, 25, 1920, 985}, true),
                      FakeShell::monitor("C", {1920, 0, 1000, 700}, {1920, 0, 1000, 700})});
  window->place({100, 100, 1200, 800});
  shell.set_pointer({2000, 100});
  ASSERT_TRUE(move_window_to_pointer_screen(shell, window));
  // Both sides exceed C, so the size drops to 1000 × 700. That leaves no slack to centre in, and
  // the origin becomes C's own.
  EXPECT_EQ(window->current_frame(), (Rect{1920, 0, 1000, 700}));

  // The same on the screen it is on already: narrowed and kept inside.
  window->place({1800, 300, 1200, 800});
  // Fixes C as the window's current screen, so this move takes the same-screen path. Narrowed to
  // C's full size, the window fits at one place, and x goes from 1800 to 1920, y from 300 to 0.
  window->set_screen_frame_override(std::optional<Rect>(Rect{1920, 0, 1000, 700}));
  ASSERT_TRUE(move_window_to_pointer_screen(shell, window));
  EXPECT_EQ(window->current_frame(), (Rect{1920, 0, 1000, 700}));
}

TEST(CrossScreenMovePlan, AWindowOnNoScreenIsCentredEvenWhenThePointerScreenWouldHoldIt) {
  std::vector<ScreenArea> screens{{{0, 0, 1000, 800}, {0, 0, 1000, 800}}};
  // The nullopt says that the window is on no screen. Centring gives x = (1000 − 200) / 2 = 400
  // and y = (800 − 100) / 2 = 350, although the frame at 100, 100 would have fitted as it was.
  auto plan = plan_move_to_pointer_screen({10, 10}, screens, {100, 100, 200, 100}, std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, (Rect{400, 350, 200, 100}));
}

TEST(CrossScreenMovePlan, AVisibleFrameUnderOnePointStillGivesAOnePointWindowAtItsOrigin) {
  std::vector<ScreenArea> screens{{{0, 0, 1000, 800}, {0, 0, 0.5, 0.5}}};
  auto plan = plan_move_to_pointer_screen({10, 10}, screens, {100, 100, 200, 100}, Rect{0, 0, 1000, 800});
  ASSERT_TRUE(plan);
  // Fitting 200 × 100 into 0.5 × 0.5 would leave half a point per side; the lower bound of one
  // point wins, even though the window then exceeds the visible frame.
  EXPECT_EQ(*plan, (Rect{0, 0, 1, 1}));
}

TEST(ScreenOverlappedMost, TheScreenSharingTheMostAreaWinsAndTheFirstOnATie) {
  const Rect left{0, 0, 100, 100};
  const Rect right{100, 0, 100, 100};
  struct Case {
    const char* name;
    Rect window;
    double overlap_with_left;
    std::optional<Rect> screen;
  };
  // "Mostly on the right" spans x 90 to 130, so it shares 10 × 10 = 100 with the left screen and
  // 30 × 10 = 300 with the right. The even split shares 100 with both. An overlap of zero does not
  // select a screen, which covers shared edges and empty windows.
  const Case cases[] = {
      {"inside the left screen", {10, 10, 20, 20}, 400, left},
      {"mostly on the right", {90, 0, 40, 10}, 100, right},
      {"even split: the first listed", {90, 0, 20, 10}, 100, left},
      {"touching the left edge only", {-20, 0, 20, 10}, 0, std::nullopt},
      {"below both", {0, 150, 50, 50}, 0, std::nullopt},
      {"empty window", {10, 10, 0, 0}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlap_area(c.window, left), c.overlap_with_left) << c.name;
    EXPECT_EQ(screen_overlapped_most(c.window, {left, right}), c.screen) << c.name;
  }
  EXPECT_EQ(screen_overlapped_most({0, 0, 10, 10}, {}), std::nullopt) << "no screens";
}

TEST(ContentAlphaClamp, KeepsTheValueBetweenATenthAndOne) {
  // Exact comparison of doubles works here because a clamp returns either a bound or the untouched
  // input, with no arithmetic in between. The floor of 0.1 keeps content from becoming fully
  // transparent.
  EXPECT_EQ(clamp_content_alpha(0.05), 0.1);
  EXPECT_EQ(clamp_content_alpha(1.4), 1.0);
  EXPECT_EQ(clamp_content_alpha(0.35), 0.35);
  EXPECT_EQ(clamp_content_alpha(-3), 0.1);
}

}  // namespace
}  // namespace nimbra
