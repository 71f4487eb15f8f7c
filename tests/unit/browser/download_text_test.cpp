/*
 * Pins the exact wording of download sizes, percentages, progress lines and stop messages, so a
 * change to rounding, units or text shows up here. Size formatting is checked first because the
 * progress and stop texts embed its result, such as "12.3 MB" and "5.0 GB". The functions take
 * plain numbers or a report, so no window is set up.
 */
#include "browser/download_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace nimbra {
namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * 1024;
constexpr uint64_t kGiB = kMiB * 1024;

TEST(DownloadTextTest, SizesInBinaryUnitsWithOneDecimal) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  // Units step by 1024 and the figure is rounded to one decimal: 12 MiB + 300 KiB is 12.293 MiB,
  // hence "12.3 MB". No unit above PB is used, so UINT64_MAX, just under 2^64 bytes, reads as
  // 16384.0 PB.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {kMiB - 1, "1.0 MB"},  // 1023.999 KB is no "1024.0 KB"
      {12 * kMiB + 300 * kKiB, "12.3 MB"},
      {1536 * kMiB, "1.5 GB"},
      {3 * 1024 * kGiB, "3.0 TB"},
      {UINT64_MAX, "16384.0 PB"},
  };
  for (const Case& c : cases) EXPECT_EQ(byte_size_text(c.bytes), c.text) << c.bytes;
}

TEST(DownloadTextTest, PercentOnlyWithAKnownSizeAndNeverAbove100) {
  struct Case {
    uint64_t received;
    std::optional<uint64_t> total;
    std::optional<int> percent;
  };
  // In the last row the exact ratio is just under 50 %, so truncation gives 49, while received *
  // 100 in 64 bits would wrap.
  const Case cases[] = {
      {500, std::nullopt, std::nullopt},
      {0, 0, std::nullopt},               // a zero length says nothing
      {0, 1000, 0},
      {999, 1000, 99},                    // rounded down: 100 % only when complete
      {1000, 1000, 100},
      {5000, 1000, 100},                  // a server sending more than it said
      {UINT64_MAX / 2, UINT64_MAX, 49},   // no overflow on huge figures
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_percent(c.received, c.total), c.percent) << c.received;
  }
}

TEST(DownloadTextTest, ProgressLongAndShort) {
  EXPECT_EQ(download_progress_text(12 * kMiB + 300 * kKiB, std::nullopt), "已下载 12.3 MB");
  EXPECT_EQ(download_short_text(12 * kMiB + 300 * kKiB, std::nullopt), "12.3 MB");
  EXPECT_EQ(download_progress_text(25 * kMiB, 100 * kMiB), "25.0 MB / 100.0 MB（25%）");
  EXPECT_EQ(download_short_text(25 * kMiB, 100 * kMiB), "25%");
}

TEST(DownloadTextTest, EachStopSaysWhyAndThatTheFileIsGone) {
  DownloadReport report;
  report.kind = DownloadReportKind::stopped;
  report.path = "/home/a/Downloads/stream.bin";
  report.stop = DownloadStop::cancelled;
  EXPECT_EQ(download_stop_text(report), "已取消下载并删除未完成的文件：/home/a/Downloads/stream.bin");
  report.stop = DownloadStop::window_closed;
  EXPECT_EQ(download_stop_text(report), "窗口已关闭，下载已取消；已删除未完成的文件：/home/a/Downloads/stream.bin");
  // The two messages above carry no space figure, so the kept amount is filled in just for this
  // reason.
  report.stop = DownloadStop::low_disk_space;
  report.space_kept_bytes = 5 * kGiB;
  EXPECT_EQ(download_stop_text(report),
            "下载已停止：磁盘剩余空间不足，需保留至少 5.0 GB 可用空间；已删除未完成的文件：/home/a/Downloads/stream.bin");
}

}  // namespace
}  // namespace nimbra
