#include "platform/disk_margin.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace nimbra {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(DiskMarginTest, TheMarginIsOneGibibyteOrFivePercentWhicheverIsLarger) {
  struct Case {
    uint64_t capacity;
    uint64_t keep;
  };
  const Case cases[] = {
      {0, kGiB},                    // a size the system would not tell
      {8 * kGiB, kGiB},             // a small disk: 5 % would be 410 MiB
      {20 * kGiB, kGiB},            // where the two rules meet
      {20 * kGiB + 20, kGiB + 1},   // just past it, 5 % rules
      {500 * kGiB, 25 * kGiB},
  };
  for (const Case& c : cases) EXPECT_EQ(free_space_to_keep(c.capacity), c.keep) << c.capacity;
}

TEST(DiskMarginTest, WritingOnMustLeaveTheMarginFree) {
  struct Case {
    uint64_t available;
    uint64_t still_to_come;
    bool leaves;
  };
  const uint64_t capacity = 100 * kGiB;  // keeps 5 GiB
  const Case cases[] = {
      {5 * kGiB, 0, true},               // exactly the margin
      {5 * kGiB - 1, 0, false},          // a byte under it
      {0, 0, false},                     // a full disk
      {6 * kGiB, kGiB, true},            // the rest fits exactly
      {6 * kGiB, kGiB + 1, false},       // it does not
      {6 * kGiB, UINT64_MAX, false},     // an absurd announced size does not wrap around
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leaves_margin({capacity, c.available}, c.still_to_come), c.leaves)
        << c.available << " " << c.still_to_come;
  }
}

// The watch over one download: a fake disk whose free space the test sets, and how often
// it was read.
struct Disk {
  std::optional<DiskSpace> space = DiskSpace{100 * kGiB, 50 * kGiB};
  int reads = 0;
  DiskSpaceReader reader() {
    return [this](const std::filesystem::path&) {
      ++reads;
      return space;
    };
  }
};

TEST(DiskMarginTest, TheDiskIsReadAtTheFirstBytesThenOncePerStride) {
  Disk disk;
  DiskMarginWatch watch(disk.reader(), "/downloads");
  EXPECT_EQ(watch.check(16 * 1024, std::nullopt), std::nullopt);
  EXPECT_EQ(disk.reads, 1);
  EXPECT_EQ(watch.check(16 * 1024 + kDiskCheckStride - 1, std::nullopt), std::nullopt);
  EXPECT_EQ(disk.reads, 1) << "not again within a stride";
  EXPECT_EQ(watch.check(16 * 1024 + kDiskCheckStride, std::nullopt), std::nullopt);
  EXPECT_EQ(disk.reads, 2);
}

TEST(DiskMarginTest, AGrowingFileStopsOnceTheDiskFallsUnderTheMargin) {
  Disk disk;
  DiskMarginWatch watch(disk.reader(), "/downloads");
  uint64_t received = 0;
  std::optional<uint64_t> stop;
  // An endless response while the disk fills up with it.
  while (!stop && received < 64 * kGiB) {
    received += 64 * 1024;
    disk.space->available = 50 * kGiB - received;
    stop = watch.check(received, std::nullopt);
  }
  ASSERT_TRUE(stop);
  EXPECT_EQ(*stop, 5 * kGiB);
  // Stopped within one stride of the margin, not after the disk was full.
  EXPECT_GT(received, 45 * kGiB);
  EXPECT_LE(received - 45 * kGiB, kDiskCheckStride) << received;
  EXPECT_GE(disk.space->available, 5 * kGiB - kDiskCheckStride);
}

TEST(DiskMarginTest, AnAnnouncedSizeThatCannotFitStopsAtTheFirstBytes) {
  Disk disk;  // 50 GiB free, 5 GiB kept
  DiskMarginWatch fits(disk.reader(), "/downloads");
  EXPECT_EQ(fits.check(kMiB, 45 * kGiB + kMiB), std::nullopt);
  DiskMarginWatch too_large(disk.reader(), "/downloads");
  EXPECT_EQ(too_large.check(kMiB, 45 * kGiB + kMiB + 1), 5 * kGiB);
  // A server that sends more than it announced is judged by what is free now.
  DiskMarginWatch overrun(disk.reader(), "/downloads");
  EXPECT_EQ(overrun.check(2 * kGiB, kGiB), std::nullopt);
}

TEST(DiskMarginTest, ADiskThatCannotBeReadDoesNotStopTheDownload) {
  Disk disk;
  disk.space = std::nullopt;
  DiskMarginWatch watch(disk.reader(), "/downloads");
  EXPECT_EQ(watch.check(kMiB, std::nullopt), std::nullopt);
  DiskMarginWatch without_reader(nullptr, "/downloads");
  EXPECT_EQ(without_reader.check(kMiB, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace nimbra
