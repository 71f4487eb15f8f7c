/*
 * Keeps the running downloads in one vector in start order, changed only by applying reports.
 * Every access goes through the guarded wrapper, and results are copies, so callers hold no
 * reference into the list.
 */
#include "browser/download_list.h"

#include <algorithm>

namespace nimbra {

Result<std::optional<RunningDownload>> DownloadList::apply(BrowserId browser, const DownloadReport& report) {
  return downloads_.with([&](std::vector<RunningDownload>& list) -> std::optional<RunningDownload> {
    auto found = std::find_if(list.begin(), list.end(), [&](const RunningDownload& d) { return d.id == report.id; });
    if (report.kind == DownloadReportKind::started) {
      RunningDownload entry{report.id, browser, report.path, report.received_bytes, report.total_bytes};
      // A repeated `started` for a known id replaces the entry where it stands, so there is no
      // duplicate and the order holds.
      if (found == list.end()) {
        list.push_back(entry);
      } else {
        *found = entry;
      }
      return entry;
    }
    if (found == list.end()) return std::nullopt;
    // The count never goes back: after 500 bytes, a report of 300 leaves 500. A missing total or
    // an empty path likewise keeps what was known.
    found->received_bytes = std::max(found->received_bytes, report.received_bytes);
    if (report.total_bytes) found->total_bytes = report.total_bytes;
    if (!report.path.empty()) found->path = report.path;
    // Copied before the erase below, which invalidates `found`.
    RunningDownload entry = *found;
    if (report.kind != DownloadReportKind::progress) list.erase(found);
    return entry;
  });
}

Result<std::vector<RunningDownload>> DownloadList::running(std::optional<BrowserId> browser) const {
  return downloads_.with([&](const std::vector<RunningDownload>& list) {
    std::vector<RunningDownload> chosen;
    for (const RunningDownload& entry : list) {
      if (!browser || entry.browser == *browser) chosen.push_back(entry);
    }
    return chosen;
  });
}

Result<std::optional<RunningDownload>> DownloadList::find(uint64_t id) const {
  return downloads_.with([&](const std::vector<RunningDownload>& list) -> std::optional<RunningDownload> {
    for (const RunningDownload& entry : list) {
      if (entry.id == id) return entry;
    }
    return std::nullopt;
  });
}

}  // namespace nimbra
