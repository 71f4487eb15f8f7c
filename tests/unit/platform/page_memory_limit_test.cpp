/*
 * Pins a page's memory limit, in MiB, to a quarter of the machine's memory held between 1024 and
 * 4096: 8192 gives 2048, and 24576 gives 4096 rather than 6144.
 */
#include <gtest/gtest.h>

#include "platform/page_memory_limit.h"

namespace nimbra {
namespace {

TEST(PageMemoryLimit, AQuarterOfTheMachineBetweenOneAndFourGiB) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {0, 1024},  // unknown: the floor
      {2048, 1024},
      {8192, 2048},
      {16384, 4096},
      {24576, 4096},
  };
  for (auto [machine, limit] : cases) EXPECT_EQ(page_memory_limit_mib(machine), limit) << machine;
  EXPECT_GT(machine_memory_mib(), 0u);
}

}  // namespace
}  // namespace nimbra
