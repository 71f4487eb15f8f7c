#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "browser/snap_on_drop.h"
#include "browser/window_commands.h"
#include "browser_window_fixture.h"
#include "geometry_printing.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::BrowserWindowTest;

struct SnapOnDropTest : BrowserWindowTest {
  SnapOnDrop snap_on_drop;
  BrowserLabels labels = open("https://drag.test/");
  std::shared_ptr<testing::FakeWindow> window = window_of(labels);

  SnapOnDropTest() {
    services.snap_on_drop = &snap_on_drop;
    shell.set_monitors({testing::FakeShell::monitor("A", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}, true)});
    shell.set_pointer({1900, 1070});  // over none of the windows: nothing hides on leave
    window->place({300, 200, 400, 300});
  }

  // The toolbar's handle pressed: the drag starts with the button held.
  void press_and_start_drag() {
    shell.set_held_input(HeldInput{.button = true});
    ASSERT_EQ(*start_browser_drag(services, labels), Json(nullptr));
  }
  // The window manager moves the window as the pointer goes.
  void wm_moves_to(double x, double y) {
    window->fire_moved({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  }
  void release(bool shift = false) { shell.set_held_input(HeldInput{.button = false, .shift = shift}); }
  // Time passes, the main thread running what the timers post.
  void let_pass(Clock::Duration time) {
    for (Clock::Duration gone{}; gone < time; gone += kDropPollPeriod) {
      clock.advance(kDropPollPeriod);
      shell.run_posted();
    }
  }
  Point place() const { return {window->current_frame().x, window->current_frame().y}; }
};

TEST_F(SnapOnDropTest, DroppedNearAnEdgeTheWindowSnapsFlushWithItsGraceCoveringTheSnap) {
  press_and_start_drag();
  wm_moves_to(150, 120);
  wm_moves_to(8, 40);
  let_pass(1s);  // held still: the grace of the drag's moves runs out
  EXPECT_EQ(window->set_frame_calls(), 0) << "nothing snaps while the button is held";
  ASSERT_FALSE(visibility.in_grace_period(labels.id, clock.now()));

  release();
  let_pass(kDropPollPeriod);
  EXPECT_EQ(window->set_frame_calls(), 0) << "one period more for the window manager's last move";
  let_pass(kDropPollPeriod);
  EXPECT_EQ(window->current_frame(), (Rect{0, 40, 400, 300}));
  EXPECT_EQ(window->set_frame_calls(), 1);
  EXPECT_TRUE(visibility.in_grace_period(labels.id, clock.now())) << "the snap's own move does not hide it";

  let_pass(2s);
  EXPECT_EQ(window->set_frame_calls(), 1) << "the watch ended with the drop";
}

TEST_F(SnapOnDropTest, AMoveThatComesInJustAfterTheReleaseIsWhereItWasDropped) {
  press_and_start_drag();
  wm_moves_to(1514, 500);  // 6 short of the right edge
  release();
  let_pass(kDropPollPeriod);
  wm_moves_to(1500, 500);  // the window manager's last move, late: 20 short
  let_pass(200ms);
  EXPECT_EQ(place(), (Point{1500, 500}));
  EXPECT_EQ(window->set_frame_calls(), 0);
}

TEST_F(SnapOnDropTest, SomeDropsStayWhereTheyAre) {
  struct Case {
    const char* what;
    std::optional<Point> moved_to;  // where the window manager left it; nullopt: not moved
    Result<HeldInput> at_release;
  };
  const Case cases[] = {
      {"Shift held as the button went up", Point{8, 40}, HeldInput{.button = false, .shift = true}},
      {"the shell cannot tell what is held", Point{8, 40}, fail(std::string(kShellNoPointerMessage))},
      {"beyond the reach of every edge", Point{13, 40}, HeldInput{}},
      {"not moved, though 5 from the edge", std::nullopt, HeldInput{}},
  };
  for (const Case& c : cases) {
    window->place({5, 200, 400, 300});
    press_and_start_drag();
    if (c.moved_to) wm_moves_to(c.moved_to->x, c.moved_to->y);
    let_pass(200ms);
    shell.set_held_input(c.at_release);
    let_pass(500ms);
    EXPECT_EQ(window->set_frame_calls(), 0) << c.what;
    EXPECT_EQ(place(), c.moved_to.value_or(Point{5, 200})) << c.what;
  }
}

TEST_F(SnapOnDropTest, TheNextDragOfTheWindowEndsTheWatchOfTheLast) {
  press_and_start_drag();
  wm_moves_to(8, 40);
  release();
  let_pass(kDropPollPeriod);  // the release is seen; the snap waits one period
  press_and_start_drag();     // and a new drag starts meanwhile
  let_pass(200ms);
  EXPECT_EQ(window->set_frame_calls(), 0) << "no snap into the middle of the next drag";

  wm_moves_to(1514, 500);
  release();
  let_pass(200ms);
  EXPECT_EQ(window->current_frame(), (Rect{1520, 500, 400, 300})) << "the new drag's drop snaps";
  EXPECT_EQ(window->set_frame_calls(), 1);
}

TEST_F(SnapOnDropTest, AReleaseTheShellNeverSeesEndsTheWatchOnceTheWindowStandsStill) {
  press_and_start_drag();
  wm_moves_to(8, 40);
  let_pass(kDropWatchQuietLimit - 1s);
  wm_moves_to(9, 40);  // still being dragged: the watch goes on
  let_pass(kDropWatchQuietLimit - 1s);
  release();
  let_pass(200ms);
  EXPECT_EQ(window->current_frame(), (Rect{0, 40, 400, 300}));

  press_and_start_drag();
  wm_moves_to(1514, 500);
  let_pass(kDropWatchQuietLimit + 1s);  // the button reads as held all along
  release();
  let_pass(1s);
  EXPECT_EQ(place(), (Point{1514, 500})) << "given up: no snap long after the drop";
}

TEST_F(SnapOnDropTest, OnlyTheOtherWindowsOnScreenPullIt) {
  BrowserLabels hidden = open("https://hidden.test/");
  BrowserLabels minimised = open("https://minimised.test/");
  BrowserLabels shown = open("https://shown.test/");
  window_of(hidden)->place({900, 100, 300, 300});
  ASSERT_TRUE(window_of(hidden)->hide());
  window_of(minimised)->place({100, 600, 300, 300});
  window_of(minimised)->set_minimized(true);
  window_of(shown)->place({900, 600, 300, 300});

  press_and_start_drag();
  wm_moves_to(506, 90);  // 6 over the hidden window's left edge
  release();
  let_pass(200ms);
  EXPECT_EQ(place(), (Point{506, 90}));

  press_and_start_drag();
  wm_moves_to(200, 305);  // 5 past the top of the minimised one
  release();
  let_pass(200ms);
  EXPECT_EQ(place(), (Point{200, 305}));

  press_and_start_drag();
  wm_moves_to(507, 604);  // 7 short of the shown one, tops 4 apart
  release();
  let_pass(200ms);
  EXPECT_EQ(place(), (Point{500, 600})) << "flush beside it, tops in line";
}

}  // namespace
}  // namespace nimbra
