/*
 * Holds recently closed windows in a bounded, mutex-guarded queue and rebuilds the newest one on
 * request. Closing a window pushes a record. Reopening copies the newest record, builds a window
 * under a fresh identifier, and removes the record by its serial once the build has succeeded.
 * Changes to the queue note whether it was empty before and after, then report a difference
 * through one shared helper. The reopen itself must run on the main thread, so the outer functions
 * hand it over and wait.
 */
#include "browser/closed_windows.h"

#include <algorithm>
#include <utility>

#include "url/url_rules.h"
#include "visibility/restore.h"
#include "visibility/visibility.h"

namespace nimbra {

// A capacity of 0 is raised to 1. With 0, push would drop the record it had just added and still
// announce that something can be reopened.
ClosedWindows::ClosedWindows(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void ClosedWindows::push(ClosedWindow window) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    was_empty = kept_.empty();
    // The serial is taken under the same lock as the insertion, so queue order and serial order
    // agree. With a capacity of 10, the eleventh push leaves serials 2 to 11.
    kept_.push_back(Kept{next_serial_++, std::move(window)});
    while (kept_.size() > capacity_) kept_.pop_front();
  }
  tell_if_changed(was_empty, false);
}

// Hands out a copy, so the caller can go on using it without the lock while other threads push or
// clear.
std::optional<ClosedWindows::Kept> ClosedWindows::newest() const {
  std::lock_guard lock(mutex_);
  if (kept_.empty()) return std::nullopt;
  return kept_.back();
}

void ClosedWindows::remove(uint64_t serial) {
  bool was_empty = false;
  bool is_empty = false;
  {
    std::lock_guard lock(mutex_);
    was_empty = kept_.empty();
    // Matches by serial, not by position: if serial 4 is being reopened and another window closes
    // as 5, remove(4) leaves 5 in place. An unknown serial erases nothing, and the listener stays
    // silent.
    std::erase_if(kept_, [serial](const Kept& kept) { return kept.serial == serial; });
    is_empty = kept_.empty();
  }
  tell_if_changed(was_empty, is_empty);
}

void ClosedWindows::clear() {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    was_empty = kept_.empty();
    // The serial counter is not reset, so a serial read before the clear cannot match a record
    // pushed after it.
    kept_.clear();
  }
  tell_if_changed(was_empty, true);
}

bool ClosedWindows::empty() const {
  std::lock_guard lock(mutex_);
  return kept_.empty();
}

size_t ClosedWindows::size() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

void ClosedWindows::set_availability_listener(std::function<void(bool available)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void ClosedWindows::tell_if_changed(bool was_empty, bool is_empty) const {
  if (was_empty == is_empty) return;
  std::function<void(bool)> listener;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock but called outside it: the mutex is not recursive, so a listener that
    // calls empty() or size() would otherwise deadlock.
    listener = listener_;
  }
  if (listener) listener(!is_empty);
}

void remember_closed_window(BrowserServices& services, ClosedWindow window) {
  if (!services.closed_windows || services.window_state.is_exiting()) return;
  services.closed_windows->push(std::move(window));
}

namespace {

// Undoes a reopen that did not finish: the window as any failed build, and the options
// given to its new identifier.
void discard_reopened_window(BrowserServices& services, const BrowserLabels& labels) {
  services.visibility.forget_browser(labels.id);
  discard_half_built_window(services, labels);
  if (services.overlay) (void)services.overlay->forget(labels.id);
}

// The values are positional, so their order has to follow the fields of OverlayOptionsChange.
OverlayOptionsChange whole_change(const OverlayOptions& options) {
  return OverlayOptionsChange{options.click_through, options.translucency, options.video_fill, options.mobile_mode,
                              options.auto_refresh, options.muted};
}

}  // namespace

Result<std::optional<ReopenedWindow>> reopen_closed_window_on_main_thread(BrowserServices& services) {
  if (!services.shell.is_main_thread()) return fail(kBuildOffMainThreadMessage);
  if (!services.closed_windows) return std::optional<ReopenedWindow>{};
  std::optional<ClosedWindows::Kept> newest = services.closed_windows->newest();
  if (!newest) return std::optional<ReopenedWindow>{};
  const ClosedWindow& closed = newest->window;

  // Checked before an identifier is allocated, so a refused address leaves no window or entry to
  // undo.
  Result<std::string> url = check_web_url(closed.state.url);
  if (!url) {
    // Such a record would stand in front of every older one for good.
    services.closed_windows->remove(newest->serial);
    return fail(std::move(url).error());
  }
  // At the window limit this refuses as opening any window does, and the record stays.
  const BrowserId id = NIMBRA_TRY(services.browsers.allocate_id());
  BrowserLabels labels = NIMBRA_TRY(services.browsers.reserve(id));

  // The copy still carries the closed window's identifier and address; both are replaced below so
  // that the state is saved under the new window.
  WindowStateEntry entry = fitted_to_monitors(closed.state, services.shell);
  entry.id = id;
  entry.url = *url;
  // The lambda gathers the failures of several steps into one status, so each of them passes
  // through the same cleanup below.
  Status built = [&]() -> Status {
    // In place before the window is built: the assembly applies the overlay options it
    // finds, and the leave watcher reads the hide mode from the entry.
    if (!closed.overlay.is_default()) {
      if (!services.overlay) return fail(std::string(kOverlayOptionsUnavailableMessage));
      NIMBRA_TRY(services.overlay->update(id, whole_change(closed.overlay)));
    }
    // Saved here because assembly does not save an entry it is given to restore.
    NIMBRA_TRY_STATUS(services.window_state.upsert_and_save(entry));
    NIMBRA_TRY(assemble_browser_window(services, labels, *url, entry));
    return {};
  }();
  if (!built) {
    discard_reopened_window(services, labels);
    return fail(std::move(built).error());
  }
  ReopenedWindow reopened{CreatedBrowserWindow{std::move(labels), std::move(*url)}, closed.title};
  services.closed_windows->remove(newest->serial);
  return std::optional<ReopenedWindow>(std::move(reopened));
}

Result<std::optional<ReopenedWindow>> reopen_closed_window(BrowserServices& services) {
  BrowserServices* shared = &services;
  return run_on_main_thread_and_wait<std::optional<ReopenedWindow>>(
      services.shell, [shared] { return reopen_closed_window_on_main_thread(*shared); }, kBrowserBuildTexts,
      kBrowserBuildWaitLimit);
}

Result<Json> reopen_closed_browser(BrowserServices& services) {
  std::optional<ReopenedWindow> reopened = NIMBRA_TRY(reopen_closed_window(services));
  if (!reopened) return Json(nullptr);
  Json answer = created_browser_window_json(reopened->created);
  answer["title"] = reopened->title;
  return answer;
}

}  // namespace nimbra
