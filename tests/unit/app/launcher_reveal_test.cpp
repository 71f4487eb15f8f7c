/*
 * Checks when the launcher's window, created hidden, becomes visible: at the page's first finished
 * load or, failing that, when a time limit runs out. The tests fire load events and advance a
 * manual clock themselves. Work the timer posts takes effect only when the shell's posts are run.
 */
#include "app/launcher_reveal.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "manual_clock.h"

namespace nimbra {
namespace {

using testing::FakeShell;
using testing::ManualClock;

struct LauncherRevealTest : ::testing::Test {
  FakeShell shell;
  ManualClock clock;
  std::shared_ptr<testing::FakeWindow> window;
  std::shared_ptr<testing::FakeWebView> view;
  std::vector<LoadEventKind> heard;

  // The listener goes in before reveal_window_when_loaded adds its own to the same options, and
  // the web view is built from the result. In another order the reveal would miss the load events
  // or the listener would replace it.
  void create() {
    window = shell.add_window(WindowOptions{.label = "main", .visible = false});
    WebViewOptions options{.label = "main"};
    options.events.load = [this](const LoadEvent& load) { heard.push_back(load.kind); };
    reveal_window_when_loaded(shell, clock, "main", options);
    view = shell.add_web_view("main", std::move(options));
  }
  bool shown() { return window->is_visible().value_or(false); }
};

TEST_F(LauncherRevealTest, ShownWhenThePageFirstFinishesAndNeverAgain) {
  create();
  view->fire_load(LoadEventKind::started, "nimbra://localhost/index.html");
  view->fire_load(LoadEventKind::committed, "nimbra://localhost/index.html");
  EXPECT_FALSE(shown()) << "not before the page has loaded";
  view->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html");
  EXPECT_TRUE(shown());
  EXPECT_EQ(heard.size(), 3u) << "a load slot already there still hears every event";

  // The user hides it; a reload (after a crash) and the limit leave it hidden.
  ASSERT_TRUE(window->hide());
  view->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html");
  // The limit also passes after the reveal, so a timer still pending would show itself here.
  clock.advance(kLauncherRevealLimit);
  shell.run_posted();
  EXPECT_FALSE(shown());
}

TEST_F(LauncherRevealTest, APageThatNeverFinishesIsShownAtTheLimitOnTheMainThread) {
  create();
  // One millisecond short of the limit, which fixes the exact moment together with the step below.
  clock.advance(kLauncherRevealLimit - std::chrono::milliseconds(1));
  shell.run_posted();
  EXPECT_FALSE(shown());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(shown()) << "shown from the main thread, not the timer's";
  shell.run_posted();
  EXPECT_TRUE(shown());
}

TEST_F(LauncherRevealTest, AWindowGoneBeforeItsPageLoadedIsLeftAlone) {
  create();
  ASSERT_TRUE(window->destroy());
  // Both triggers, the load and the limit, meet a window that is already destroyed and must not
  // bring it back.
  view->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html");
  clock.advance(kLauncherRevealLimit);
  shell.run_posted();
  EXPECT_FALSE(shell.fake_window("main"));
}

}  // namespace
}  // namespace nimbra
