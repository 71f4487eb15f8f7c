/*
 * Follows a dragged window by polling its frame and the held input, and moves it to a snapped
 * frame once the button is released. Each look on the main thread schedules the next, until the
 * drag ends, a newer watch replaces this one or a reading fails. The pending callback owns the
 * Watch, while watches_ holds only weak references, so a watch that stops scheduling frees itself.
 * Starting a watch may race with a look, hence the mutex around the map and the atomic flag.
 */
#include "browser/snap_on_drop.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "browser/services.h"
#include "browser/window_snap.h"
#include "support/diagnostics.h"
#include "visibility/visibility.h"

namespace nimbra {

class SnapOnDrop::Watch : public std::enable_shared_from_this<Watch> {
 public:
  Watch(BrowserServices& services, BrowserId id, std::string window_label, Rect start)
      : services_(services), id_(id), window_label_(std::move(window_label)), start_(start), last_(start),
        last_move_(services.clock.now()) {}

  // The next look, one period from now, on the main thread.
  void schedule() {
    // shared_from_this needs an existing shared owner, so this cannot be called from the
    // constructor; watch calls it after make_shared.
    services_.clock.after(kDropPollPeriod, [self = shared_from_this()] {
      (void)self->services_.shell.post_to_main_thread([self] { self->look(); });
    });
  }

  void supersede() { superseded_.store(true); }

 private:
  void look() {
    if (superseded_.load()) return;
    std::shared_ptr<Window> window = services_.shell.window(window_label_);
    if (!window || !window->exists()) return;
    Result<Rect> frame = window->frame();
    if (!frame) return;
    const Clock::TimePoint now = services_.clock.now();
    // Each movement restarts the quiet time measured below.
    if (*frame != last_) {
      last_ = *frame;
      last_move_ = now;
    }
    // This is the look after the one that saw the release, so the frame read above includes a late
    // last move.
    if (released_) return snap(*window, *frame);

    Result<HeldInput> held = services_.shell.held_input();
    if (!held) return;
    if (held->button) {
      // A button held without movement for the whole quiet limit ends the watch with no snap, so
      // polling does not go on for ever.
      if (now - last_move_ < kDropWatchQuietLimit) schedule();
      return;
    }
    if (held->shift) return;  // dropped as it is
    // The window manager's last move may still be on its way.
    released_ = true;
    schedule();
  }

  void snap(Window& window, const Rect& dropped) {
    // A press that left the window where it started is not a drop, even if an edge is near enough
    // to snap to.
    if (dropped == start_) return;
    std::vector<Rect> work_areas;
    for (const Monitor& monitor : services_.shell.monitors()) work_areas.push_back(monitor.work_area);
    const Rect target = snap_dropped_frame(dropped, work_areas, other_windows_shown());
    // Nothing to snap to, so neither the grace period nor a move is started.
    if (target == dropped) return;
    services_.visibility.start_grace_period(id_);
    if (Status moved = window.set_frame(target); !moved) {
      report_diagnostic(kWindowSnapErrorTag, id_error_details(id_, moved.error()));
    }
  }

  // The frames of the other browser windows on screen (shown and not minimised).
  std::vector<Rect> other_windows_shown() {
    std::vector<Rect> frames;
    Result<std::vector<BrowserSummary>> browsers = services_.browsers.snapshot();
    if (!browsers) return frames;
    for (const BrowserSummary& browser : *browsers) {
      // The dropped window must not be a target for itself.
      if (browser.labels.id == id_) continue;
      std::shared_ptr<Window> other = services_.shell.window(browser.labels.window_label);
      if (!other || !other->exists()) continue;
      // A state that cannot be read counts as hidden or minimised, so nothing snaps to a window
      // the user may not see.
      if (!other->is_visible().value_or(false) || other->is_minimized().value_or(true)) continue;
      if (Result<Rect> frame = other->frame()) frames.push_back(*frame);
    }
    return frames;
  }

  BrowserServices& services_;
  const BrowserId id_;
  const std::string window_label_;
  const Rect start_;
  std::atomic<bool> superseded_{false};
  // Only the looks touch these, one after another on the main thread.
  Rect last_;
  Clock::TimePoint last_move_;
  bool released_ = false;
};

void SnapOnDrop::watch(BrowserServices& services, BrowserId id, const std::shared_ptr<Window>& window) {
  Result<Rect> start = window->frame();
  if (!start) return;
  auto watch = std::make_shared<Watch>(services, id, window->label(), *start);
  {
    std::lock_guard lock(mutex_);
    // Finished watches leave expired entries behind; clearing them here keeps the map from growing
    // with every window dragged.
    std::erase_if(watches_, [](const auto& entry) { return entry.second.expired(); });
    // A second drag of the same window stops the earlier watch at its next look, so two watches do
    // not both move it.
    if (auto previous = watches_[id].lock()) previous->supersede();
    watches_[id] = watch;
  }
  watch->schedule();
}

}  // namespace nimbra
