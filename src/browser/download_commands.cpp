/*
 * Turns download reports into notices and list updates for the toolbar and launcher, and serves
 * the list and cancel commands. A report first updates the shared download list, then produces a
 * notice, and finally both views are sent their lists again. Whole lists are sent, not
 * differences, so a view can replace what it shows. Events travel as scripts evaluated in the
 * target view and are dropped when that view is missing.
 */
#include "browser/download_commands.h"

#include <filesystem>
#include <string>
#include <vector>

#include "browser/download_list.h"
#include "browser/download_text.h"
#include "browser/page_event.h"
#include "browser/page_notices.h"

namespace nimbra {
namespace {

constexpr const char* kDownloadsUnavailableMessage = "下载服务不可用";

Json download_json(const RunningDownload& download) {
  Json item = Json::object();
  item["downloadId"] = download.id;
  item["browserId"] = download.browser;
  // Taken from the last part of the path, so "/tmp/a.zip" gives "a.zip".
  item["fileName"] = std::filesystem::path(download.path).filename().string();
  item["path"] = download.path;
  item["receivedBytes"] = download.received_bytes;
  // An unknown total is written as null instead of leaving the key out, so each item has the same
  // keys.
  item["totalBytes"] = download.total_bytes ? Json(*download.total_bytes) : Json(nullptr);
  std::optional<int> percent = download_percent(download.received_bytes, download.total_bytes);
  item["percent"] = percent ? Json(*percent) : Json(nullptr);
  item["progressText"] = download_progress_text(download.received_bytes, download.total_bytes);
  item["shortText"] = download_short_text(download.received_bytes, download.total_bytes);
  return item;
}

Json downloads_json(const std::vector<RunningDownload>& downloads) {
  Json list = Json::array();
  for (const RunningDownload& download : downloads) list.push_back(download_json(download));
  return list;
}

// Best effort: when the detail cannot be serialised or the view is gone, the event is dropped and
// the caller is not told.
void dispatch_in(BrowserServices& services, std::string_view label, std::string_view event, const Json& detail) {
  auto json = to_compact_json(detail);
  if (!json) return;
  auto view = services.shell.web_view(label);
  if (!view || !view->exists()) return;
  (void)view->evaluate_script(page_event_script(event, *json));
}

// The window's toolbar gets its own downloads, the launcher all of them.
void publish(BrowserServices& services, BrowserId id) {
  if (!services.downloads) return;
  // This tests whether the list could be read, not whether it has entries. An empty list is sent
  // too, which is how the toolbar learns that its last download has ended.
  if (auto own = services.downloads->running(id)) {
    Json detail = Json::object();
    detail["browserId"] = id;
    detail["downloads"] = downloads_json(*own);
    dispatch_in(services, labels_for(id).toolbar_label, kDownloadsEvent, detail);
  }
  if (auto all = services.downloads->running()) {
    Json detail = Json::object();
    detail["downloads"] = downloads_json(*all);
    dispatch_in(services, kLauncherLabel, kDownloadsEvent, detail);
  }
}

bool toolbar_is_there(BrowserServices& services, BrowserId id) {
  auto toolbar = services.shell.web_view(labels_for(id).toolbar_label);
  return toolbar && toolbar->exists();
}

void tell_launcher(BrowserServices& services, const PageNoticeText& notice) {
  Json detail = Json::object();
  detail["text"] = notice.text;
  detail["error"] = notice.is_error;
  dispatch_in(services, kLauncherLabel, kDownloadNoticeEvent, detail);
}

// How the download ended, where the user will see it.
void tell_end(BrowserServices& services, BrowserId id, const DownloadReport& report) {
  PageNoticeText notice;
  bool also_launcher = false;
  switch (report.kind) {
    case DownloadReportKind::finished:
      notice = page_notice_text({PageNoticeKind::download_finished, report.path});
      break;
    case DownloadReportKind::failed:
      notice = page_notice_text({PageNoticeKind::download_failed, report.error});
      break;
    case DownloadReportKind::stopped:
      // A cancelled download is not marked as an error; the other stop reasons are.
      notice = {download_stop_text(report), report.stop != DownloadStop::cancelled};
      // Only a flag is set here, so the launcher gets the notice once even when the toolbar is
      // gone as well.
      also_launcher = report.stop == DownloadStop::low_disk_space;
      break;
    // Progress reports reach this function too, since the caller sends everything but `started`
    // here; they return without a notice.
    case DownloadReportKind::started:
    case DownloadReportKind::progress:
      return;
  }
  if (toolbar_is_there(services, id)) {
    send_page_notice(services, id, notice);
  } else {
    also_launcher = true;
  }
  if (also_launcher) tell_launcher(services, notice);
}

}  // namespace

void on_download_report(BrowserServices& services, BrowserId id, const DownloadReport& report) {
  // The result is ignored, so a notice still goes out when the list is unavailable or never saw
  // the download start.
  if (services.downloads) (void)services.downloads->apply(id, report);
  if (report.kind == DownloadReportKind::started) {
    send_page_notice(services, id, page_notice_text({PageNoticeKind::download_started, report.path}));
  } else {
    tell_end(services, id, report);
  }
  // Comes after the list was updated, so an ended download is already missing from what the views
  // receive.
  publish(services, id);
}

Result<Json> list_downloads(BrowserServices& services) {
  if (!services.downloads) return fail(kDownloadsUnavailableMessage);
  return downloads_json(NIMBRA_TRY(services.downloads->running()));
}

Result<Json> cancel_download(BrowserServices& services, uint64_t download_id,
                             std::optional<BrowserId> caller_browser) {
  if (!services.downloads) return fail(kDownloadsUnavailableMessage);
  std::optional<RunningDownload> download = NIMBRA_TRY(services.downloads->find(download_id));
  if (!download) return fail(kDownloadNotRunningMessage);
  // Without a caller browser the check is skipped and a download of any window may be cancelled.
  if (caller_browser && *caller_browser != download->browser) return fail(kDownloadOfAnotherWindowMessage);
  // The download belongs to the page, so the cancel goes to the content view of the window that
  // started it, whoever asked.
  auto view = services.shell.web_view(labels_for(download->browser).content_label);
  if (!view) return fail(kDownloadNotRunningMessage);
  // The list is left alone here: the entry stays until a report that ends the download reaches
  // DownloadList::apply.
  NIMBRA_TRY_STATUS(view->cancel_download(download_id));
  return Json(nullptr);
}

}  // namespace nimbra
