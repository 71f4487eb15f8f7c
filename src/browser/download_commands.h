#pragma once
// Downloads as the user sees them: every report of the shell keeps the list of running
// downloads, tells the window's toolbar (its own downloads, "nimbra:downloads") and the
// launcher (all of them, the same event) and puts how a download ended on the status
// line; the commands list and cancel them.
//
// Where an end is said: on the window's toolbar while it is there, in the launcher once
// the window is gone; a download stopped for want of disk space is said in both.
#include <cstdint>
#include <optional>
#include <string_view>

#include "browser/services.h"
#include "platform/download_report.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kDownloadsEvent = "nimbra:downloads";
// {"text", "error"} on the launcher's status line.
inline constexpr std::string_view kDownloadNoticeEvent = "nimbra:download-notice";

inline constexpr const char* kDownloadOfAnotherWindowMessage = "只能取消本窗口的下载";

// A report of the content view of browser `id` (main thread).
void on_download_report(BrowserServices& services, BrowserId id, const DownloadReport& report);

// list_downloads (launcher): every running download, in the order they started:
// {"downloadId", "browserId", "fileName", "path", "receivedBytes", "totalBytes" (null
// when not known), "percent" (null likewise), "progressText", "shortText"}.
Result<Json> list_downloads(BrowserServices& services);

// cancel_download (launcher, any download) and cancel_browser_download (a toolbar,
// `caller_browser`: only its own window's). Answers null; the end follows as a report.
Result<Json> cancel_download(BrowserServices& services, uint64_t download_id,
                             std::optional<BrowserId> caller_browser);

}  // namespace nimbra
