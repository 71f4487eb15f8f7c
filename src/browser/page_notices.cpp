/*
 * Turns what happened to a page into a line of status text with two flags, and carries such a line
 * to a window's toolbar as an event. The two steps are separate, so a caller can also send a text
 * it made itself.
 */
#include "browser/page_notices.h"

#include "browser/toolbar_event.h"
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
      // The third value asks for the retry panel; the other notices leave it false.
      return {kPageCrashedText, true, true};
    case PageNoticeKind::out_of_memory:
      return {kPageOutOfMemoryText, true, true};
    case PageNoticeKind::media_unplayable:
      return {kMediaUnplayableText, true};
  }
  // Reached only by a kind without a case above, so a new kind needs its own.
  return {kDownloadRefusedText, true};
}

void send_page_notice(BrowserServices& services, BrowserId id, const PageNoticeText& notice) {
  Json detail = Json::object();
  detail["browserId"] = id;
  detail["text"] = notice.text;
  detail["error"] = notice.is_error;
  detail["panel"] = notice.needs_action;
  send_toolbar_event(services, id, kPageNoticeEvent, detail);
}

}  // namespace nimbra
