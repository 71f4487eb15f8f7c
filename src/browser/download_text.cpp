/*
 * Formats byte counts, percentages and stop reasons as display text. The progress texts ask
 * download_percent first and fall back to the plain received size when it has no answer.
 */
#include "browser/download_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace nimbra {

std::string byte_size_text(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr std::array<const char*, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
  // The first division is done up front because the unit table starts at KB. The loop stops at PB,
  // so the largest 64-bit count shows as "16384.0 PB".
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // 1023.96 KB shows as "1.0 MB", not "1024.0 KB".
  while (value >= 1024 - 0.05 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::optional<int> download_percent(uint64_t received, std::optional<uint64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  if (received >= *total) return 100;
  // Exact for any size: received * 100 can pass 64 bits.
  __extension__ using Wide = unsigned __int128;
  // The division rounds down: 999 of 1000 bytes gives 99, so 100 appears only once the whole size
  // has arrived.
  return static_cast<int>(static_cast<Wide>(received) * 100 / *total);
}

std::string download_progress_text(uint64_t received, std::optional<uint64_t> total) {
  std::optional<int> percent = download_percent(received, total);
  if (!percent) return "已下载 " + byte_size_text(received);
  // A percent exists only when a total does, so `*total` has a value here.
  return byte_size_text(received) + " / " + byte_size_text(*total) + "（" + std::to_string(*percent) + "%）";
}

std::string download_short_text(uint64_t received, std::optional<uint64_t> total) {
  std::optional<int> percent = download_percent(received, total);
  return percent ? std::to_string(*percent) + "%" : byte_size_text(received);
}

std::string download_stop_text(const DownloadReport& report) {
  switch (report.stop) {
    case DownloadStop::cancelled:
      return "已取消下载并删除未完成的文件：" + report.path;
    case DownloadStop::low_disk_space:
      return "下载已停止：磁盘剩余空间不足，需保留至少 " + byte_size_text(report.space_kept_bytes) +
             " 可用空间；已删除未完成的文件：" + report.path;
    case DownloadStop::window_closed:
      return "窗口已关闭，下载已取消；已删除未完成的文件：" + report.path;
  }
  // Reached only when the stop value is none of the cases above.
  return "下载已停止：" + report.path;
}

}  // namespace nimbra
