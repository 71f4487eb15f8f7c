/*
 * Checks that one data directory has a single lock holder at a time, that other directories are
 * independent, and that destroying the holder frees the directory.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "temp_dir.h"

namespace nimbra {
namespace {

TEST(InstanceLockTest, OneHolderPerDirectoryUntilItLetsGo) {
  testing::TempDir dir;
  const auto data = dir.path() / "not-yet" / "com.tovrel.nimbra";
  std::optional<InstanceLock> first;
  {
    auto taken = InstanceLock::acquire(data);
    ASSERT_TRUE(taken) << taken.error();
    // Moved out because `taken` dies with this block; the lock must live on in `first`.
    first.emplace(std::move(*taken));
  }
  auto second = InstanceLock::acquire(data);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kAlreadyRunningMessage);
  EXPECT_TRUE(InstanceLock::acquire(dir.path() / "other")) << "another data directory is another instance";

  first.reset();
  EXPECT_TRUE(InstanceLock::acquire(data)) << "free again once the holder is gone";
}

}  // namespace
}  // namespace nimbra
