// Two listeners on one window's pointer crossings: each hears every crossing, and the
// window listens only while someone does.
#include "platform/crossing_listeners.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_shell.h"

namespace nimbra {
namespace {

using testing::FakeShell;

TEST(CrossingListeners, EachListenerHearsTheWindowUntilItStops) {
  FakeShell shell;
  auto window = shell.add_window(WindowOptions{.label = "browser-window-1"});
  CrossingListeners listeners;
  std::string heard;
  ASSERT_TRUE(listeners.listen(window, CrossingListener::translucency,
                               [&](bool inside) { heard += inside ? "T+" : "T-"; }));
  ASSERT_TRUE(listeners.listen(window, CrossingListener::leave_watcher,
                               [&](bool inside) { heard += inside ? "L+" : "L-"; }));
  window->fire_pointer_crossed(true);
  window->fire_pointer_crossed(false);
  EXPECT_EQ(heard, "T+L+T-L-");

  // The translucency stops following the pointer; the watcher still hears.
  heard.clear();
  ASSERT_TRUE(listeners.listen(window, CrossingListener::translucency, {}));
  EXPECT_TRUE(window->watching_crossings());
  window->fire_pointer_crossed(true);
  EXPECT_EQ(heard, "L+");

  // From another thread a listener only leaves the table; the last one on the main
  // thread also stops the window listening.
  heard.clear();
  listeners.stop(window->label(), CrossingListener::leave_watcher);
  window->fire_pointer_crossed(false);
  EXPECT_EQ(heard, "");
  ASSERT_TRUE(listeners.listen(window, CrossingListener::leave_watcher, [&](bool) { heard += "L"; }));
  ASSERT_TRUE(listeners.listen(window, CrossingListener::leave_watcher, {}));
  EXPECT_FALSE(window->watching_crossings());
}

TEST(CrossingListeners, AWindowThatCannotListenAddsNoListenerAndAGoneWindowForgetsAll) {
  FakeShell shell;
  auto window = shell.add_window(WindowOptions{.label = "browser-window-1"});
  CrossingListeners listeners;
  int heard = 0;
  window->fail_operation("watch_pointer_crossings", "不支持");
  EXPECT_EQ(listeners.listen(window, CrossingListener::leave_watcher, [&](bool) { ++heard; }).error(), "不支持");
  window->clear_failure("watch_pointer_crossings");
  ASSERT_TRUE(listeners.listen(window, CrossingListener::translucency, [&](bool) { ++heard; }));
  window->fire_pointer_crossed(true);
  EXPECT_EQ(heard, 1) << "only the listener that was added";

  listeners.forget(window->label());
  window->fire_pointer_crossed(false);
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace nimbra
