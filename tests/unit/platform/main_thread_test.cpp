/*
 * Exercises run_on_main_thread_and_wait with a fake shell whose main thread is the test thread. A
 * call from a worker posts a closure to the shell and blocks until an answer, a refusal, a dropped
 * closure or the time limit ends the wait. The post mode selects which of these happens, and the
 * texts passed in decide the error message.
 */
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fake_shell.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::FakeShell;

// Runs `work` on a worker thread while the test thread, the shell's main thread, runs
// what the worker posts.
template <class T>
T on_worker_pumping(FakeShell& shell, std::function<T()> work) {
  // The async policy is needed: a deferred task would never report ready, and the loop below would
  // not end.
  auto answer = std::async(std::launch::async, std::move(work));
  while (answer.wait_for(1ms) != std::future_status::ready) shell.run_posted();
  // The loop has ended, so this doesn't block; an exception thrown by `work` comes out here.
  return answer.get();
}

TEST(RunOnMainThreadAndWait, RunsInlineOnTheMainThreadWithoutPosting) {
  FakeShell shell;
  // Called from the main thread itself. A posted closure could not run while this same thread was
  // waiting for it, so the operation must be called directly.
  auto result = run_on_main_thread_and_wait<int>(shell, [] { return Result<int>(7); }, kPointerInWindowTexts);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(shell.post_count(), 0);
}

TEST(RunOnMainThreadAndWait, AWorkerGetsTheAnswerComputedOnTheMainThread) {
  FakeShell shell;
  const auto main_id = std::this_thread::get_id();
  auto result = on_worker_pumping<Result<bool>>(shell, [&] {
    // The operation compares thread ids where it runs, so a true answer proves that it ran on the
    // test thread and not on the worker.
    return run_on_main_thread_and_wait<bool>(
        shell, [&]() -> Result<bool> { return std::this_thread::get_id() == main_id; }, kPointerInWindowTexts);
  });
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result) << "the operation ran on the main thread";
  EXPECT_EQ(shell.post_count(), 1);
}

TEST(RunOnMainThreadAndWait, AnOperationErrorIsPassedOnUnchanged) {
  FakeShell shell;
  auto result = on_worker_pumping<Status>(shell, [&] {
    return run_on_main_thread_and_wait<void>(shell, []() -> Status { return fail("窗口不存在：w"); },
                                             kMoveToPointerScreenTexts);
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "窗口不存在：w");
}

TEST(RunOnMainThreadAndWait, ARefusedPostGivesThePrefixAndTheShellText) {
  struct Case {
    MainThreadDispatchTexts texts;
    const char* expected;
  };
  const Case cases[] = {
      {kMoveToPointerScreenTexts, "调度窗口跨屏移动失败：事件循环已停止"},
      {kPointerInWindowTexts, "调度鼠标位置读取失败：事件循环已停止"},
      {kPointerOnWindowScreenTexts, "调度屏幕位置读取失败：事件循环已停止"},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    shell.set_post_mode(FakeShell::PostMode::refuse, "事件循环已停止");
    bool ran = false;
    // The test thread can block in get() without pumping, because a refused post leaves no closure
    // to run.
    auto result = std::async(std::launch::async, [&] {
                    return run_on_main_thread_and_wait<int>(shell, [&] { ran = true; return Result<int>(1); },
                                                            c.texts);
                  }).get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_FALSE(ran);
  }
}

TEST(RunOnMainThreadAndWait, AStalledMainThreadTimesOutWithTheOperationsMessage) {
  EXPECT_EQ(kMainThreadReplyLimit, 2000ms) << "the program waits 2 seconds";
  // Each of the three rows waits out the whole limit, so 30 ms keeps the waiting near 90 ms
  // instead of 6 seconds.
  ScopedMainThreadReplyLimitForTest short_wait(30ms);
  struct Case {
    MainThreadDispatchTexts texts;
    const char* expected;
  };
  const Case cases[] = {
      {kMoveToPointerScreenTexts, "等待窗口跨屏移动超时"},
      {kPointerInWindowTexts, "等待读取鼠标位置超时"},
      {kPointerOnWindowScreenTexts, "等待读取屏幕位置超时"},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    // The closure is accepted but not run, so only the time limit can end the wait.
    shell.set_post_mode(FakeShell::PostMode::stall);
    auto result = std::async(std::launch::async, [&] {
                    return run_on_main_thread_and_wait<int>(shell, [] { return Result<int>(1); }, c.texts);
                  }).get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(RunOnMainThreadAndWait, ALateAnswerIsDroppedButTheOperationStillTakesEffect) {
  ScopedMainThreadReplyLimitForTest short_wait(20ms);
  FakeShell shell;
  shell.set_post_mode(FakeShell::PostMode::stall);
  // Atomic because the operation may run on a different thread from the one that reads it.
  std::atomic<bool> moved{false};
  auto result = std::async(std::launch::async, [&] {
                  return run_on_main_thread_and_wait<void>(
                      shell, [&]() -> Status { moved = true; return {}; }, kMoveToPointerScreenTexts);
                }).get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "等待窗口跨屏移动超时");
  // The stalled closure is still queued and runs now, after its waiter has returned. It must
  // therefore own whatever it uses to reply; a reference into the waiter's stack would dangle.
  shell.set_post_mode(FakeShell::PostMode::run);
  EXPECT_EQ(shell.run_posted(), 1u);
  EXPECT_TRUE(moved);
}

TEST(RunOnMainThreadAndWait, AClosureDroppedUnrunEndsTheWaitWithTheTimeOutMessage) {
  FakeShell shell;
  // The closure is destroyed without running. The caller sees the same text as for a real
  // time-out, so the message alone can't tell the two apart.
  shell.set_post_mode(FakeShell::PostMode::drop);
  // With the full 2-second limit: the closed channel ends the wait at once.
  auto result = std::async(std::launch::async, [&] {
                  return run_on_main_thread_and_wait<int>(shell, [] { return Result<int>(1); },
                                                          kPointerInWindowTexts);
                }).get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "等待读取鼠标位置超时");
}

TEST(RunOnMainThreadAndWait, AClosureThatRunsOffTheMainThreadRefusesToRunTheOperation) {
  FakeShell shell;
  bool ran = false;
  // Tells the stranger thread to stop. It is set only after the waiting call has returned, so the
  // queue is served for as long as the worker needs it.
  std::atomic<bool> done{false};
  auto answer = std::async(std::launch::async, [&] {
    auto r = run_on_main_thread_and_wait<int>(shell, [&] { ran = true; return Result<int>(1); },
                                              kPointerInWindowTexts);
    done = true;
    return r;
  });
  // Some other thread, not the main one, runs the queued closure.
  std::thread stranger([&] {
    // The test thread doesn't pump in this test, which leaves this thread as the only one that can
    // pick up the closure.
    while (!done) {
      shell.run_posted();
      std::this_thread::sleep_for(1ms);
    }
  });
  auto result = answer.get();
  // Joined before `ran` is read: `ran` is a plain bool that the stranger would write if the
  // operation ran.
  stranger.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "切换到 macOS 主线程失败");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace nimbra
