/*
 * Checks a value that is reached only through with, which turns failures into results. An error
 * the operation returns is passed on and leaves the value usable, whereas an exception breaks the
 * guard for good and yields the message given at construction.
 */
#include "support/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nimbra {
namespace {

TEST(Guarded, ReturnsTheResultOfTheOperation) {
  Guarded<int> value("不可用", 41);
  auto result = value.with([](int& v) { return ++v; });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 42);
}

TEST(Guarded, AnOperationReturningAResultIsNotWrappedTwice) {
  Guarded<int> value("不可用");
  Result<int> result = value.with([](int&) -> Result<int> { return fail("失败"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "失败");
  EXPECT_FALSE(value.is_broken()) << "a reported error is not a failure part-way";
}

TEST(Guarded, AnExceptionBreaksTheLockAndLaterOperationsReportItsMessage) {
  Guarded<int> value("应用数据不可用", 1);
  auto thrown = value.with([](int& v) {
    // The change made before the throw leaves the value half updated, which is why later
    // operations are refused without being called.
    v = 2;
    throw std::runtime_error("boom");
  });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "应用数据不可用");
  bool ran = false;
  auto later = value.with([&](int&) { ran = true; });
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "应用数据不可用");
  EXPECT_FALSE(ran);
}

TEST(Guarded, TestsCanBreakALockOnPurpose) {
  Guarded<NoData> lock("应用数据写入锁不可用");
  lock.break_for_test();
  auto result = lock.with([](NoData&) {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "应用数据写入锁不可用");
}

}  // namespace
}  // namespace nimbra
