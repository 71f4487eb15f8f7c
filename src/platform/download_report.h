#pragma once
// What the shell tells the application about one download of a content page, from its
// destination to its end. Progress comes a few times a second at most, however often
// the engine reports data.
#include <cstdint>
#include <optional>
#include <string>

namespace nimbra {

// Why the shell stopped a download itself (the engine's own failures are `failed`).
enum class DownloadStop {
  cancelled,        // the application asked (the user's cancel button)
  low_disk_space,   // writing on would leave less free space than the margin
  window_closed,    // the view that started it went away
};

enum class DownloadReportKind {
  started,   // the file it is written to is chosen
  progress,  // more bytes arrived
  finished,  // the whole file is written
  failed,    // the engine gave up; `error` says why
  stopped,   // the shell stopped it (`stop`); the unfinished file is removed
};

struct DownloadReport {
  uint64_t id = 0;  // counted from 1 over the whole run
  DownloadReportKind kind = DownloadReportKind::started;
  std::string path{};
  uint64_t received_bytes = 0;
  std::optional<uint64_t> total_bytes{};  // when the server said how long it is
  DownloadStop stop = DownloadStop::cancelled;
  uint64_t space_kept_bytes = 0;  // for low_disk_space: the free space it keeps
  std::string error{};
};

}  // namespace nimbra
