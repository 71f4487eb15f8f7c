/*
 * Holds the list of windows left closed until two things have happened, in either order: hold has
 * delivered the list and page_loaded has reported the page. Both end in tell_if_ready, which runs
 * a script in the page and, once that call succeeds, removes the entries from the store.
 */
#include "visibility/restore_notice.h"

#include <utility>

#include "registry/manager.h"
#include "support/diagnostics.h"
#include "support/json.h"

namespace nimbra {

Result<std::string> windows_not_reopened_detail(const std::vector<WindowStateEntry>& left_closed) {
  Json urls = Json::array();
  for (const WindowStateEntry& entry : left_closed) urls.push_back(entry.url);
  Json detail = Json::object();
  detail["urls"] = std::move(urls);
  detail["limit"] = kMaxBrowserWindows;
  return to_compact_json(detail);
}

// `detail_json` is pasted in unquoted as a JavaScript expression, so it must be complete, valid
// JSON. The enclosing function keeps `detail` out of the page's globals.
std::string windows_not_reopened_script(std::string_view detail_json) {
  std::string script = "(() => {const detail=";
  script += detail_json;
  script +=
      ";document.body.dataset.windowsNotReopened=JSON.stringify(detail);"
      "window.dispatchEvent(new CustomEvent('";
  script += kWindowsNotReopenedEvent;
  script += "',{detail}));})()";
  return script;
}

RestoreNotice::RestoreNotice(Shell& shell, std::string view_label)
    : shell_(shell), view_label_(std::move(view_label)) {}

void RestoreNotice::hold(std::vector<WindowStateEntry> left_closed, std::shared_ptr<WindowStateStore> store) {
  left_closed_ = std::move(left_closed);
  store_ = std::move(store);
  tell_if_ready();
}

void RestoreNotice::page_loaded() {
  page_ready_ = true;
  tell_if_ready();
}

void RestoreNotice::tell_if_ready() {
  // An emptied list also stops here, which is why later page loads do not tell again.
  if (!page_ready_ || left_closed_.empty() || !store_) return;
  auto detail = windows_not_reopened_detail(left_closed_);
  if (!detail) return;
  auto view = shell_.web_view(view_label_);
  if (!view || !view->exists()) return;
  // Not told: the entries stay, for the page's next load or the next start.
  if (!view->evaluate_script(windows_not_reopened_script(*detail))) return;

  bool dropped = false;
  for (const WindowStateEntry& entry : left_closed_) {
    auto removed = store_->remove(entry.id);
    dropped = dropped || (removed && *removed);
  }
  // Cleared before the save, so a failed write does not make the next page load repeat the notice.
  left_closed_.clear();
  if (!dropped) return;
  if (Status saved = store_->save(); !saved) {
    // The user has the list; the next write of the window state leaves them out.
    report_diagnostic(kWindowStateWriteErrorTag, saved.error());
  }
}

}  // namespace nimbra
