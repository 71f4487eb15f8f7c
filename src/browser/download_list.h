#pragma once
// The downloads running now, by window: what the toolbars and the launcher list, and
// whose window a cancel may name. Kept from the shell's download reports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/download_report.h"
#include "support/guarded.h"
#include "support/result.h"
#include "window/labels.h"

namespace nimbra {

inline constexpr const char* kDownloadListBrokenMessage = "下载列表不可用";

struct RunningDownload {
  uint64_t id = 0;
  BrowserId browser = 0;
  std::string path{};
  uint64_t received_bytes = 0;
  std::optional<uint64_t> total_bytes{};
};

class DownloadList {
 public:
  DownloadList() : downloads_(kDownloadListBrokenMessage) {}

  // Keeps the list in step with one report of `browser`'s page: `started` adds the
  // download, `progress` updates it, every end removes it. Answers the download as it
  // was last known (with the report's figures), or nothing for a report of a download it
  // never saw start.
  Result<std::optional<RunningDownload>> apply(BrowserId browser, const DownloadReport& report);

  // Running downloads in the order they started; only `browser`'s when given.
  Result<std::vector<RunningDownload>> running(std::optional<BrowserId> browser = std::nullopt) const;

  Result<std::optional<RunningDownload>> find(uint64_t id) const;

 private:
  Guarded<std::vector<RunningDownload>> downloads_;
};

}  // namespace nimbra
