// The common part every Window method does before its backend's hook: the thread rule,
// the trip to the main thread with its time limit, the existence check. A bare backend
// (hooks only, the default dispatch) runs on the fake shell's posts.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fake_shell.h"
#include "platform/main_thread.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::FakeShell;

// Every hook goes through ran(), which counts it and notes its thread, then gives a fixed answer.
// The tests can thus tell whether the base class reached a hook, and on which thread, without a
// real window.
class BareWindow final : public Window {
 public:
  explicit BareWindow(Shell& shell) : Window(shell, "bare") {}

  // Clearing exists_ is how a test makes the window gone.
  bool exists() const override { return exists_; }
  void set_events(WindowEvents) override {}

  // These are atomic because a hook may run on a worker while the test thread holds the same
  // window.
  std::atomic<bool> exists_{true};
  std::atomic<int> hooks_run{0};
  std::atomic<std::thread::id> last_hook_thread{};

 private:
  template <class T>
  Result<T> ran(T value) {
    ++hooks_run;
    last_hook_thread = std::this_thread::get_id();
    return value;
  }
  // Status hooks have no value to pass, so this overload answers plain success after the same
  // bookkeeping.
  Status ran() {
    ++hooks_run;
    last_hook_thread = std::this_thread::get_id();
    return {};
  }

  Status show_impl() override { return ran(); }
  Status hide_impl() override { return ran(); }
  Result<bool> is_visible_impl() override { return ran(true); }
  Status unminimize_impl() override { return ran(); }
  Result<bool> is_minimized_impl() override { return ran(false); }
  Status set_focus_impl() override { return ran(); }
  Status set_title_impl(std::string) override { return ran(); }
  Result<PhysicalPosition> outer_position_impl() override { return ran(PhysicalPosition{3, 4}); }
  Result<PhysicalSize> inner_size_impl() override { return ran(PhysicalSize{5, 6}); }
  Result<double> scale_factor_impl() override { return ran(2.0); }
  Status set_outer_position_impl(PhysicalPosition) override { return ran(); }
  Status set_inner_size_impl(PhysicalSize) override { return ran(); }
  // Four different numbers, so a swapped or lost field shows in the comparison.
  Result<Rect> frame_impl() override { return ran(Rect{1, 2, 30, 40}); }
  Result<Rect> content_rect_impl() override { return ran(Rect{}); }
  Status set_frame_impl(Rect) override { return ran(); }
  Result<std::optional<Rect>> screen_frame_impl() override { return ran(std::optional<Rect>{}); }
  Status set_always_on_top_impl(bool) override { return ran(); }
  Result<bool> is_always_on_top_impl() override { return ran(false); }
  Status set_on_every_workspace_impl(bool) override { return ran(); }
  Result<bool> is_on_every_workspace_impl() override { return ran(true); }
  Status raise_without_focus_impl() override { return ran(); }
  // The two flags differ for the same reason: exchanging them on the way back would fail the test.
  Result<WindowSpaceState> space_state_impl() override { return ran(WindowSpaceState{true, false}); }
  Status start_dragging_impl() override { return ran(); }
  Status start_resize_dragging_impl(ResizeDirection) override { return ran(); }
  Status close_impl() override { return ran(); }
  Status destroy_impl() override { return ran(); }
  Status set_click_through_impl(bool) override { return ran(); }
  Result<bool> is_click_through_impl() override { return ran(false); }
  Status watch_pointer_crossings_impl(std::function<void(bool)>) override { return ran(); }
  // The result is a success that holds a null view, enough for tests that only look at whether the
  // hook ran.
  Result<std::shared_ptr<WebView>> add_web_view_impl(WebViewOptions) override {
    return ran(std::shared_ptr<WebView>());
  }
};

// Runs `work` on a worker thread while the test thread, the shell's main thread, runs
// what the worker posts.
template <class T>
T on_worker_pumping(FakeShell& shell, std::function<T()> work) {
  // The worker blocks until its post has run, so waiting here with get() alone would stall it
  // until its time limit. wait_for paces the loop instead, and the queue is run between waits.
  // std::launch::async is required: a deferred task never reports ready and the loop would not
  // end. T must be named by the caller, since it cannot be deduced from a lambda.
  auto answer = std::async(std::launch::async, std::move(work));
  while (answer.wait_for(1ms) != std::future_status::ready) shell.run_posted();
  return answer.get();
}

TEST(WindowCalls, FromAWorkerTheHookRunsOnTheMainThreadAndItsAnswerComesBack) {
  FakeShell shell;
  auto window = std::make_shared<BareWindow>(shell);
  auto frame = on_worker_pumping<Result<Rect>>(shell, [&] { return window->frame(); });
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, (Rect{1, 2, 30, 40}));
  auto space = on_worker_pumping<Result<WindowSpaceState>>(shell, [&] { return window->space_state(); });
  ASSERT_TRUE(space);
  EXPECT_TRUE(space->on_active_space);
  EXPECT_FALSE(space->occlusion_visible);
  EXPECT_TRUE(on_worker_pumping<Status>(shell, [&] { return window->set_title("t"); }));
  EXPECT_EQ(window->last_hook_thread.load(), std::this_thread::get_id());
  // One post for each of the three worker calls above: frame, space_state and set_title.
  EXPECT_EQ(shell.post_count(), 3);
  // On the main thread itself: at once, nothing posted.
  EXPECT_EQ(window->is_on_every_workspace().value_or(false), true);
  EXPECT_EQ(shell.post_count(), 3);
}

TEST(WindowCalls, AnAnyThreadReadRunsWhereItIsAskedWithoutAPost) {
  FakeShell shell;
  auto window = std::make_shared<BareWindow>(shell);
  std::thread::id worker;
  // Nothing runs the shell's queue here, so a read that needed the main thread could not succeed.
  // The get() also orders the write to `worker` before the test reads it.
  auto visible = std::async(std::launch::async, [&] {
                   worker = std::this_thread::get_id();
                   return window->is_visible();
                 }).get();
  ASSERT_TRUE(visible);
  EXPECT_TRUE(*visible);
  EXPECT_EQ(window->last_hook_thread.load(), worker);
  EXPECT_EQ(shell.post_count(), 0);
}

TEST(WindowCalls, AMainThreadOnlyCallFailsElsewhereBeforeItsHook) {
  FakeShell shell;
  auto window = std::make_shared<BareWindow>(shell);
  // The thread rule is checked first, so the answer comes at once with no post and no wait, and
  // the hook count stays 0.
  auto watched = std::async(std::launch::async, [&] { return window->watch_pointer_crossings({}); }).get();
  auto added = std::async(std::launch::async, [&] { return window->add_web_view({}); }).get();
  ASSERT_FALSE(watched);
  EXPECT_EQ(watched.error(), kShellMainThreadOnlyMessage);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), kShellMainThreadOnlyMessage);
  EXPECT_EQ(window->hooks_run.load(), 0);
  EXPECT_EQ(shell.post_count(), 0);
  // The same call with the same empty function passes on the main thread, so it was the thread
  // that was refused, not the argument.
  EXPECT_TRUE(window->watch_pointer_crossings({}));
}

TEST(WindowCalls, AGoneWindowAnswersItsNotFoundTextAndNoHookRuns) {
  FakeShell shell;
  auto window = std::make_shared<BareWindow>(shell);
  window->exists_ = false;
  // One call is made directly and one comes through the queue, so the existence check is covered
  // on both routes. is_visible below adds the read that runs on the caller's own thread.
  const Status results[] = {
      window->show(),
      on_worker_pumping<Status>(shell, [&] { return window->hide(); }),
  };
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "窗口不存在：bare");
  }
  auto visible = window->is_visible();
  ASSERT_FALSE(visible);
  EXPECT_EQ(visible.error(), "窗口不存在：bare");
  EXPECT_EQ(window->hooks_run.load(), 0);
}

TEST(WindowCalls, AStalledMainThreadGivesTheBusyTextAndTheLateHookRunsOnAWindowKeptAlive) {
  // The call below has to use up its whole wait, so the limit is cut to 20 ms.
  ScopedMainThreadReplyLimitForTest short_wait(20ms);
  FakeShell shell;
  // Posted work now stays in the queue, as if the main thread were stuck.
  shell.set_post_mode(FakeShell::PostMode::stall);
  auto window = std::make_shared<BareWindow>(shell);
  // A weak pointer watches the window's lifetime without adding to it.
  std::weak_ptr<BareWindow> weak = window;
  auto frame = std::async(std::launch::async, [&] { return window->frame(); }).get();
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), kShellMainThreadBusyMessage);
  // The caller is gone; the posted work still holds the window and has its answer
  // somewhere to go.
  window.reset();
  // The test has dropped its own pointer, so only the queued work can be keeping the window alive.
  EXPECT_FALSE(weak.expired());
  shell.set_post_mode(FakeShell::PostMode::run);
  // Exactly one piece of work was left, the late frame call. It runs although its caller gave up
  // long before, and once it is done the last hold on the window goes with it.
  EXPECT_EQ(shell.run_posted(), 1u);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace nimbra
