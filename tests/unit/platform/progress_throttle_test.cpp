#include "platform/progress_throttle.h"

#include <gtest/gtest.h>

#include <chrono>

namespace nimbra {
namespace {

using namespace std::chrono_literals;

TEST(ProgressThrottleTest, TheFirstNewsGoesOutThenAtMostOncePerInterval) {
  ProgressThrottle throttle;
  const Clock::TimePoint start{};
  EXPECT_TRUE(throttle.pass(start));
  EXPECT_FALSE(throttle.pass(start));
  EXPECT_FALSE(throttle.pass(start + 249ms));
  EXPECT_TRUE(throttle.pass(start + 250ms));
  // The interval counts from the last news let through, not from the last asked.
  EXPECT_FALSE(throttle.pass(start + 499ms));
  EXPECT_TRUE(throttle.pass(start + 900ms));
  EXPECT_FALSE(throttle.pass(start + 1149ms));
}

TEST(ProgressThrottleTest, AFloodOfChunksBecomesFourNewsASecond) {
  ProgressThrottle throttle;
  const Clock::TimePoint start{};
  int passed = 0;
  // A fast line: a chunk every 0.5 ms for ten seconds (20,000 reports).
  for (int chunk = 0; chunk < 20'000; ++chunk) passed += throttle.pass(start + chunk * 500us);
  EXPECT_EQ(passed, 40);
}

}  // namespace
}  // namespace nimbra
