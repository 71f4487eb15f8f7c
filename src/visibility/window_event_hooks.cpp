// The part of a browser window's event handler that concerns visibility: grace periods
// and geometry on moves and resizes, focus, close requests and destruction.
#include <utility>

#include "registry/manager.h"
#include "support/diagnostics.h"
#include "window/state_store.h"
#include "visibility/visibility.h"

namespace nimbra {

// The handlers capture the controller and the id, not the window, so the controller must outlive
// the window's events. `resized` serves two events and is copied into both.
WindowEvents VisibilityController::browser_window_events(BrowserId id,
                                                         std::function<void(PhysicalSize)> relayout) {
  auto resized = [this, id, relayout](PhysicalSize size) {
    // The grace starts first, so the pointer ending up outside the new bounds while the views are
    // laid out does not hide the window.
    start_grace_period(id);
    if (relayout) relayout(size);
    record_browser_geometry(id);
  };
  WindowEvents events;
  events.moved = [this, id](PhysicalPosition) { on_browser_moved(id); };
  events.resized = resized;
  // The factor itself is dropped: the layout works in physical pixels, so the new size is enough.
  events.scale_factor_changed = [resized](double, PhysicalSize size) { resized(size); };
  events.focus_changed = [this, id](bool focused) { on_browser_focus_changed(id, focused); };
  events.close_requested = [this, id] { return on_browser_close_requested(id); };
  events.destroyed = [this, id] { on_browser_destroyed(id); };
  return events;
}

void VisibilityController::on_browser_moved(BrowserId id) {
  start_grace_period(id);
  record_browser_geometry(id);
}

void VisibilityController::record_browser_geometry(BrowserId id) {
  std::shared_ptr<Window> window = deps_.shell.window(labels_for(id).window_label);
  if (!window) return;
  Result<PhysicalPosition> position = window->outer_position();
  Result<PhysicalSize> size = window->inner_size();
  // Position and size are stored as a pair or not at all, so one failed read never mixes a fresh
  // value with an old one.
  if (!position || !size) return;
  std::shared_ptr<WindowStateStore> store = window_state();
  if (!store) return;
  Status recorded = store->set_geometry(id, position->x, position->y, size->width, size->height);
  if (!recorded) report_diagnostic(kWindowStateGeometryErrorTag, id_error_details(id, recorded.error()));
}

void VisibilityController::on_browser_focus_changed(BrowserId id, bool focused) {
  if (focused) {
    // A focus gained exactly at the deadline already counts as the user's choice. Before it, the
    // previous target stays, yet `browser_shown` below is still told.
    if (deps_.clock.now() >= focus_hand_on_until_.load()) last_focused_id_.store(id);
    if (deps_.browser_shown) deps_.browser_shown(id);
  } else {
    // Focus gone: whatever the toolbar was busy with is over.
    clear_interaction_sources(id);
  }
}

CloseDecision VisibilityController::on_browser_close_requested(BrowserId id) {
  // With no close operation set, preventing the native close would leave the window with no way to
  // close here.
  if (quitting() || !deps_.close_browser) return CloseDecision::allow;
  if (Status closed = deps_.close_browser(id); !closed) {
    report_diagnostic(kBrowserCloseErrorTag, id_error_details(id, closed.error()));
  }
  return CloseDecision::prevent;
}

void VisibilityController::on_browser_destroyed(BrowserId id) {
  forget_browser(id);
  // Unregistering comes before the snapshot below, which would otherwise still count this window
  // and never be empty.
  deps_.browsers.unregister(id);
  if (!deps_.keep_running_after_last_window) return;
  Result<bool> keep_running = deps_.keep_running_after_last_window();
  // An unreadable setting counts as keep running, and an unreadable registry below does not quit
  // either: only a confirmed empty list ends the application.
  if (!keep_running || *keep_running) return;
  Result<std::vector<BrowserSummary>> remaining = deps_.browsers.snapshot();
  if (!remaining || !remaining->empty()) return;
  // Only the first to set the flag asks for the exit; a quit already under way has.
  if (!quitting_.exchange(true)) deps_.shell.request_exit(0);
}

}  // namespace nimbra
