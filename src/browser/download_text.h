#pragma once
// The words and figures the toolbar and the launcher show for downloads: sizes,
// progress and why a download ended without its file.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/download_report.h"

namespace nimbra {

// "512 B", "1.0 KB", "12.3 MB", "1.5 GB" (binary units, one decimal place).
std::string byte_size_text(uint64_t bytes);

// Whole percent received, never above 100; nothing when the size is not known (or 0).
std::optional<int> download_percent(uint64_t received, std::optional<uint64_t> total);

// "12.3 MB / 100.0 MB（12%）" when the size is known, else "已下载 12.3 MB".
std::string download_progress_text(uint64_t received, std::optional<uint64_t> total);

// The strip's short form: "12%" when the size is known, else "12.3 MB".
std::string download_short_text(uint64_t received, std::optional<uint64_t> total);

// Why a download stopped without its file, for the status line:
// "已取消下载并删除未完成的文件：{path}" and the like.
std::string download_stop_text(const DownloadReport& report);

}  // namespace nimbra
