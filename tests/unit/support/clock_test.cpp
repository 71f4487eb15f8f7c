/*
 * Checks a clock driven by hand, the real runtime and the format of a diagnostic line. The manual
 * clock runs due tasks inside advance, so their order can be asserted directly, while the runtime
 * test waits on promises with a generous limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "manual_clock.h"
#include "support/async_runtime.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, RunsTasksInDueOrderOnlyWhenTimeAdvances) {
  testing::ManualClock clock;
  std::vector<int> ran;
  clock.after(250ms, [&] { ran.push_back(250); });
  clock.after(100ms, [&] {
    ran.push_back(100);
    clock.after(100ms, [&] { ran.push_back(200); });  // scheduled from a task
  });
  clock.advance(99ms);
  EXPECT_TRUE(ran.empty());
  // 99 + 151 reaches 250 exactly. The inner task counts from its parent's due time, 100 + 100 =
  // 200, and so runs before the one at 250.
  clock.advance(151ms);
  EXPECT_EQ(ran, (std::vector<int>{100, 200, 250}));
  EXPECT_EQ(clock.pending(), 0u);
}

TEST(AsyncRuntime, RunsPostedTimedAndBlockingTasks) {
  AsyncRuntime runtime;
  std::promise<void> posted, timed, blocking;
  runtime.post([&] { posted.set_value(); });
  runtime.after(10ms, [&] { timed.set_value(); });
  runtime.post_blocking([&] { blocking.set_value(); });
  EXPECT_EQ(posted.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(timed.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(blocking.get_future().wait_for(5s), std::future_status::ready);
  runtime.shutdown();
  // A repeated shutdown must be harmless.
  runtime.shutdown();
}

TEST(Diagnostics, OneLineWithTagAndDetails) {
  std::vector<std::string> lines;
  auto previous = set_diagnostic_sink([&](const std::string& line) { lines.push_back(line); });
  report_diagnostic("HISTORY_RECORD_ERROR", id_error_details(7, "应用数据不可用"));
  // The sink refers to the local vector, so it is taken out before that goes.
  set_diagnostic_sink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "HISTORY_RECORD_ERROR id=7 error=应用数据不可用");
}

}  // namespace
}  // namespace nimbra
