/*
 * Closes a window in an order that keeps its saved entry recoverable. The entry and what reopening
 * needs are read first, the entry is dropped, media is paused and the native window is destroyed;
 * if that last step fails, the entry is written back and an error returned. Registry, visibility,
 * permissions and auto-refresh let go of the id only once the window is down. The command
 * functions wrap this operation and answer null.
 */
#include "browser/close_operation.h"

#include <memory>
#include <utility>
#include <vector>

#include "browser/auto_refresh.h"
#include "browser/closed_windows.h"
#include "browser/overlay_commands.h"
#include "browser/permission_prompts.h"
#include "platform/web_view_ops.h"
#include "support/diagnostics.h"
#include "visibility/visibility.h"

namespace nimbra {

std::string close_and_restore_failed_message(std::string_view close_error,
                                             std::string_view restore_error) {
  std::string message = "关闭窗口失败：";
  message += close_error;
  message += "；恢复窗口记录失败：";
  message += restore_error;
  return message;
}

namespace {

// Folds a missing view and one already destroyed into null, so callers test one thing.
std::shared_ptr<WebView> existing_web_view(Shell& shell, const std::string& label) {
  auto view = shell.web_view(label);
  return view && view->exists() ? view : nullptr;
}

// The native window could not be torn down: the entry taken out goes back to the file.
Status restore_entry_after_failed_close(BrowserServices& services, WindowStateEntry kept,
                                        std::string close_error) {
  // The result is a failure either way: a good save passes the close error on alone, a failed save
  // joins both texts into one message.
  if (auto saved = services.window_state.upsert_and_save(std::move(kept)); !saved) {
    return fail(close_and_restore_failed_message(close_error, saved.error()));
  }
  return fail(std::move(close_error));
}

Status tear_down_window(BrowserServices& services, const BrowserLabels& labels) {
  auto window = services.shell.window(labels.window_label);
  if (!window || !window->exists()) return fail(kCurrentBrowserClosedMessage);
  // destroy, not close: the window's own close-requested handler would start this
  // operation a second time.
  return window->destroy();
}

}  // namespace

Status close_browser_operation(BrowserServices& services, BrowserId id) {
  Shell& shell = services.shell;
  BrowserLabels labels = NIMBRA_TRY(services.browsers.labels_of(id));
  WindowStateEntry kept = NIMBRA_TRY(services.window_state.get(id));
  // Keeps the entry while the application quits, so the window reopens next time.
  // What it was, read before its entry and options go, for reopening it.
  ClosedWindow closed{kept, overlay_options_of(services, id).value_or(OverlayOptions{}), {}};
  if (auto page = services.browsers.url_and_title(id)) closed.title = page->second;
  // A failure here returns with the native window untouched; past this line a failed teardown has
  // to put the entry back.
  NIMBRA_TRY_STATUS(services.window_state.forget_closed_window(id));
  forget_overlay_options(services, id);

  if (auto content = existing_web_view(shell, labels.content_label)) {
    // A page that cannot be paused does not hold up the close; the failure is only reported.
    if (auto paused = pause_media(shell, content); !paused) {
      report_diagnostic("MEDIA_PAUSE_BEFORE_CLOSE_ERROR", id_error_details(id, paused.error()));
    }
  }

  // Gathered before the teardown, while the labels still lead to the views; the shared pointers
  // keep the objects alive for the exists() checks after it.
  std::vector<std::shared_ptr<WebView>> children;
  for (const std::string* label : {&labels.content_label, &labels.west_label, &labels.east_label,
                                   &labels.south_label, &labels.toolbar_label}) {
    if (auto view = existing_web_view(shell, *label)) children.push_back(std::move(view));
  }

  if (auto torn_down = tear_down_window(services, labels); !torn_down) {
    return restore_entry_after_failed_close(services, std::move(kept), torn_down.error());
  }

  for (const auto& child : children) {
    // Views that went with their window need no closing of their own.
    if (!child->exists()) continue;
    if (auto closed = child->close(); !closed) {
      report_diagnostic("BROWSER_CHILD_CLOSE_ERROR", "id=" + std::to_string(id) + " label=" +
                                                         child->label() + " error=" + closed.error());
    }
  }

  // Reached even when a child view failed to close, since the window itself is already destroyed.
  services.browsers.unregister(id);
  services.visibility.forget_browser(id);
  if (services.permissions) services.permissions->page_gone(id);
  if (services.auto_refresh) services.auto_refresh->forget(id);
  remember_closed_window(services, std::move(closed));
  return {};
}

Result<Json> close_browser(BrowserServices& services, const BrowserLabels& target) {
  NIMBRA_TRY_STATUS(close_browser_operation(services, target.id));
  return Json(nullptr);
}

Result<Json> close_browser_window(BrowserServices& services, BrowserId id) {
  NIMBRA_TRY_STATUS(close_browser_operation(services, id));
  return Json(nullptr);
}

Result<Json> close_all_browser_windows(BrowserServices& services) {
  // Each close takes its window out of the registry, so the walk goes over a list made beforehand.
  // With windows 2, 5 and 9 and a failure at 5, window 2 is closed and 9 is not tried.
  auto windows = NIMBRA_TRY(services.browsers.snapshot());
  for (const BrowserSummary& window : windows) {
    NIMBRA_TRY_STATUS(close_browser_operation(services, window.labels.id));
  }
  return Json(nullptr);
}

}  // namespace nimbra
