#include "browser/page_notices.h"

#include "browser/page_event.h"
#include "support/json.h"

namespace nimbra {

PageNoticeText page_notice_text(const PageNotice& notice) {
  switch (notice.kind) {
    case PageNoticeKind::download_refused:
      return {kDownloadRefusedText, true};
    case PageNoticeKind::download_started:
      return {"正在下载到 " + notice.detail, false};
    case PageNoticeKind::download_finished:
      return {"已下载到 " + notice.detail, false};
    case PageNoticeKind::download_failed:
      return {"下载失败：" + notice.detail, true};
    case PageNoticeKind::print_refused:
      return {kPrintRefusedText, true};
    case PageNoticeKind::crashed:
      return {kPageCrashedText, true, true};
    case PageNoticeKind::out_of_memory:
      return {kPageOutOfMemoryText, true, true};
    case PageNoticeKind::media_unplayable:
      return {kMediaUnplayableText, true};
  }
  return {kDownloadRefusedText, true};
}

void send_page_notice(BrowserServices& services, BrowserId id, const PageNoticeText& notice) {
  auto labels = services.browsers.labels_of(id);
  if (!labels) return;
  Json detail = Json::object();
  detail["browserId"] = id;
  detail["text"] = notice.text;
  detail["error"] = notice.is_error;
  detail["panel"] = notice.needs_action;
  auto json = to_compact_json(detail);
  if (!json) return;
  auto toolbar = services.shell.web_view(labels->toolbar_label);
  if (!toolbar || !toolbar->exists()) return;
  (void)toolbar->evaluate_script(page_event_script(kPageNoticeEvent, *json));
}

}  // namespace nimbra
