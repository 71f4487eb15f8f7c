#include "platform/web_view_ops.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_shell.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::FakeShell;
using testing::FakeWebView;

// Starts each test with one window holding one content view, on a page but with no history to step
// through.
struct WebViewOpsTest : ::testing::Test {
  FakeShell shell;
  std::shared_ptr<FakeWebView> content;

  WebViewOpsTest() {
    shell.add_window(WindowOptions{.label = "browser-window-3"});
    content = shell.add_web_view("browser-window-3", WebViewOptions{.label = "browser-content-3",
                                                                    .url = "https://example.com/",
                                                                    .kind = WebViewKind::content});
  }
};

TEST_F(WebViewOpsTest, ContentAlphaIsClampedAppliedAndReadBack) {
  struct Case {
    double asked;
    double applied;
  };
  // The range is 0.1 to 1.0, so 0.05 is raised and 1.4 lowered. The comparisons are exact on
  // purpose: 0.33 has no exact binary form and would not come back equal after a trip through
  // float.
  for (const Case& c : {Case{0.05, 0.1}, Case{1.4, 1.0}, Case{0.35, 0.35}, Case{0.33, 0.33}}) {
    auto alpha = set_content_alpha(shell, content, c.asked);
    ASSERT_TRUE(alpha) << c.asked;
    EXPECT_EQ(*alpha, c.applied);
    EXPECT_EQ(content->current_alpha(), c.applied);
  }
}

TEST_F(WebViewOpsTest, ContentAlphaReportsARefusedRequestAndAnUnfilledCell) {
  content->fail_operation("alpha", "读不到");
  auto unfilled = set_content_alpha(shell, content, 0.5);
  ASSERT_FALSE(unfilled);
  // The fake's own text, "读不到", does not reach the caller; a reading that never arrives has one
  // fixed message.
  EXPECT_EQ(unfilled.error(), "WKWebView 未返回透明度结果");

  ASSERT_TRUE(content->close());
  auto gone = set_content_alpha(shell, content, 0.5);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "WebView 不存在：browser-content-3");
}

TEST_F(WebViewOpsTest, ContentAlphaFromAWorkerIsAppliedLaterAndAnswersNoResultYet) {
  // The get() ends the worker before the queue is run, so the call must answer without waiting for
  // the main thread. The error therefore means "no result yet", not "not applied": alpha is still
  // 1.0 here and becomes 0.5 after run_posted().
  auto alpha = std::async(std::launch::async, [&] { return set_content_alpha(shell, content, 0.5); }).get();
  ASSERT_FALSE(alpha);
  EXPECT_EQ(alpha.error(), "WKWebView 未返回透明度结果");
  EXPECT_EQ(content->current_alpha(), 1.0);
  shell.run_posted();
  EXPECT_EQ(content->current_alpha(), 0.5);
}

TEST_F(WebViewOpsTest, StepHistoryMovesOnlyWhenThereIsAPage) {
  auto back = step_history(shell, content, true);
  ASSERT_TRUE(back);
  // Two answers are nested: the outer one says the call worked, the inner one whether there was a
  // page to move to.
  EXPECT_FALSE(*back);
  EXPECT_EQ(content->url().value(), "https://example.com/") << "no navigation without history";

  // The index starts at 0, so the view stands on b.test: back reaches a.test, forward returns to
  // b.test, and another forward has nowhere to go.
  content->set_history({"https://a.test/", "https://b.test/"}, 1);
  EXPECT_TRUE(step_history(shell, content, true).value());
  EXPECT_EQ(content->url().value(), "https://a.test/");
  EXPECT_TRUE(step_history(shell, content, false).value());
  EXPECT_EQ(content->url().value(), "https://b.test/");
  EXPECT_FALSE(step_history(shell, content, false).value());
}

TEST_F(WebViewOpsTest, PauseMediaSucceedsOnceAcceptedEvenWhenRunLater) {
  ASSERT_TRUE(pause_media(shell, content));
  EXPECT_EQ(content->pause_media_calls(), 1);
  ASSERT_TRUE(std::async(std::launch::async, [&] { return pause_media(shell, content); }).get());
  // Success from the worker only means the request was queued; the count moves from 1 to 2 when
  // the queue runs.
  EXPECT_EQ(content->pause_media_calls(), 1);
  shell.run_posted();
  EXPECT_EQ(content->pause_media_calls(), 2);
}

// Stands in for the async runtime's blocking pool: each task on a thread of its own.
struct BlockingPool {
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::function<void(std::function<void()>)> runner() {
    return [this](std::function<void()> task) {
      // The runner may be called from a thread other than the test's, so adding to the vector
      // needs the lock.
      std::lock_guard lock(mutex);
      threads.emplace_back(std::move(task));
    };
  }
  ~BlockingPool() {
    // Destroying a std::thread that is still joinable ends the program, so each task must finish
    // before the pool goes. No runner may be called from here on, as the loop does not take the
    // mutex.
    for (auto& t : threads) t.join();
  }
};

struct Reply {
  std::promise<Status> promise;
  // Members are initialised in the order they are declared, so the promise has to stay above the
  // future taken from it.
  std::future<Status> future = promise.get_future();
  std::function<void(Status)> fn() {
    // A second answer would make set_value throw, so this also holds clear_site_data to one reply
    // per request. The callback points at this Reply, which must outlive it.
    return [this](Status s) { promise.set_value(std::move(s)); };
  }
  // Blocks until the answer comes and can be called only once, as a std::future gives up its
  // value.
  Status get() { return future.get(); }
};

struct ClearSiteDataTest : ::testing::Test {
  FakeShell shell;
  BlockingPool pool;
  Reply reply;
};

TEST_F(ClearSiteDataTest, TheTargetsDataIsRemovedAndWebKitsErrorPassedOn) {
  shell.add_window(WindowOptions{.label = "main"});
  auto main = shell.add_web_view("main", WebViewOptions{.label = "main"});
  clear_site_data(shell, main, pool.runner(), reply.fn());
  // The removal has started, but the fake holds its completion back until complete_remove_data
  // supplies the outcome.
  EXPECT_EQ(main->remove_data_calls(), 1);
  main->complete_remove_data(fail("清除失败"));
  auto outcome = reply.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "清除失败") << "WebKit's error is passed on unchanged";
}

TEST_F(ClearSiteDataTest, NoTargetFailsAtOnce) {
  clear_site_data(shell, nullptr, pool.runner(), reply.fn());
  auto outcome = reply.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "没有可用的 WebView 数据存储");
}

TEST_F(ClearSiteDataTest, ARefusedRequestIsTheCommandsError) {
  shell.add_window(WindowOptions{.label = "main"});
  auto main = shell.add_web_view("main", WebViewOptions{.label = "main"});
  main->fail_operation("remove_all_website_data", "数据存储不可用");
  clear_site_data(shell, main, pool.runner(), reply.fn());
  auto outcome = reply.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "数据存储不可用");
}

TEST_F(ClearSiteDataTest, NoCompletionInTimeFailsWithTheTimeOutMessage) {
  shell.add_window(WindowOptions{.label = "main"});
  auto main = shell.add_web_view("main", WebViewOptions{.label = "main"});
  EXPECT_EQ(kClearSiteDataLimit, 30s);
  // The usual limit is only compared with 30 s above; this call passes 30 ms so the test can sit
  // through a real time-out, as the removal is never completed.
  clear_site_data(shell, main, pool.runner(), reply.fn(), 30ms);
  auto outcome = reply.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "等待系统清除站点数据超时");
}

TEST_F(ClearSiteDataTest, ABlockingTaskThatNeverRunsStillAnswers) {
  shell.add_window(WindowOptions{.label = "main"});
  auto main = shell.add_web_view("main", WebViewOptions{.label = "main"});
  // This runner drops the task without running it. The caller must still get an answer, or
  // reply.get() would block for good.
  clear_site_data(shell, main, [](std::function<void()>) { /* the pool is shut down */ }, reply.fn());
  auto outcome = reply.get();
  ASSERT_FALSE(outcome);
  // rfind from position 0 is a prefix test; the reason after the colon is left open.
  EXPECT_EQ(outcome.error().rfind("等待系统清除任务失败：", 0), 0u) << outcome.error();
}

TEST_F(ClearSiteDataTest, CalledFromAWorkerTheRemovalRunsOnTheMainThread) {
  shell.add_window(WindowOptions{.label = "main"});
  auto main = shell.add_web_view("main", WebViewOptions{.label = "main"});
  std::async(std::launch::async, [&] { clear_site_data(shell, main, pool.runner(), reply.fn()); }).get();
  EXPECT_EQ(main->remove_data_calls(), 0);
  shell.run_posted();
  EXPECT_EQ(main->remove_data_calls(), 1);
  main->complete_remove_data({});
  EXPECT_TRUE(reply.get());
}

TEST_F(ClearSiteDataTest, ARemovalClosureRunOffTheMainThreadRefuses) {
  shell.add_window(WindowOptions{.label = "main"});
  auto main = shell.add_web_view("main", WebViewOptions{.label = "main"});
  std::async(std::launch::async, [&] { clear_site_data(shell, main, pool.runner(), reply.fn()); }).get();
  // The queue is emptied from a second worker, so the closure has to check its own thread instead
  // of relying on whoever runs it. It answers with an error and starts no removal.
  std::async(std::launch::async, [&] { shell.run_posted(); }).get();  // not the main thread
  auto outcome = reply.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "WKWebView 数据只能在主线程清除");
  EXPECT_EQ(main->remove_data_calls(), 0);
}

}  // namespace
}  // namespace nimbra
