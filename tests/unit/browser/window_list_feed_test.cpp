#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/load_tracking.h"
#include "browser/option_commands.h"
#include "browser/window_commands.h"
#include "browser/window_list_feed.h"
#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using testing::BrowserWindowTest;

const std::string kToldScript = "window.dispatchEvent(new CustomEvent('nimbra:browser-windows-changed'));";

// The application's wiring: the registry, page loads and shows or hides report changes.
struct WindowListFeedTest : BrowserWindowTest {
  std::shared_ptr<testing::FakeWebView> launcher;
  WindowListFeed feed{shell, "main", [this] { return list_browser_windows(services); }};
  VisibilityController wired_visibility{VisibilityDependencies{
      .shell = shell,
      .browsers = browsers,
      .clock = clock,
      .window_state = [this] { return window_state; },
      .keep_running_after_last_window = [] { return Result<bool>(true); },
      .close_browser = [this](BrowserId id) { return close_browser_operation(services, id); },
      .window_shown_or_hidden = [this] { feed.changed(); },
  }};

  void SetUp() override {
    shell.add_window({.label = "main"});
    launcher = shell.add_web_view("main", {.label = "main"});
    browsers.set_change_listener([this] { feed.changed(); });
    services.page_changed = [this] { feed.changed(); };
  }

  // How many times the launcher was told, once the queued reads have run.
  size_t told() {
    shell.run_posted();
    size_t count = 0;
    for (const std::string& script : launcher->scripts()) count += script == kToldScript;
    return count;
  }
};

TEST_F(WindowListFeedTest, TheLauncherIsToldOnlyWhenTheListItLastReadChanged) {
  ASSERT_TRUE(feed.read());
  // Nothing changed since the page's read: reports are answered by one read, and silence.
  feed.changed();
  feed.changed();
  EXPECT_EQ(shell.pending_posts(), 1u);
  EXPECT_EQ(told(), 0u);

  // A new window (the registry reports it, and its first load and title).
  BrowserLabels labels = open("https://start.test/");
  EXPECT_EQ(told(), 1u);
  // The page has not read since: every later report tells it again.
  feed.changed();
  EXPECT_EQ(told(), 2u);

  // Once it has read, each change of what a line shows tells it once.
  auto read_then = [&](auto change) {
    EXPECT_TRUE(feed.read());
    const size_t before = told();
    change();
    feed.changed();  // what a command reports after it ran
    return told() - before;
  };
  EXPECT_EQ(read_then([&] { on_title_changed(services, labels.id, "Start"); }), 1u);
  EXPECT_EQ(read_then([&] { on_title_changed(services, labels.id, "Start"); }), 0u);
  EXPECT_EQ(read_then([&] { (void)set_browser_always_on_top(services, labels, false); }), 1u);
  EXPECT_EQ(read_then([&] { (void)wired_visibility.hide_browser(labels.id, window_of(labels)); }), 1u);
  EXPECT_EQ(read_then([&] { (void)wired_visibility.show_browser(labels.id, window_of(labels)); }), 1u);
  EXPECT_EQ(read_then([&] { (void)close_browser_operation(services, labels.id); }), 1u);
  EXPECT_EQ(read_then([] {}), 0u);
}

TEST_F(WindowListFeedTest, AChangeTheLauncherNeverReadIsNotHiddenByAReturnToTheOldList) {
  // The page reads while a window is hidden; it is shown again before the queued read
  // runs. The page shows "hidden", so it must hear of the list it did not read.
  BrowserLabels labels = open("https://start.test/");
  shell.run_posted();
  (void)wired_visibility.hide_browser(labels.id, window_of(labels));
  ASSERT_TRUE(feed.read());
  (void)wired_visibility.show_browser(labels.id, window_of(labels));
  const size_t before = launcher->scripts().size();
  shell.run_posted();
  EXPECT_GT(launcher->scripts().size(), before);
}

TEST_F(WindowListFeedTest, ALoopThatNoLongerTakesWorkLeavesNoReadQueued) {
  shell.set_post_mode(testing::FakeShell::PostMode::refuse);
  feed.changed();
  shell.set_post_mode(testing::FakeShell::PostMode::run);
  // The refused report did not leave the feed believing a read is on its way.
  feed.changed();
  EXPECT_EQ(shell.pending_posts(), 1u);
}

}  // namespace
}  // namespace nimbra
