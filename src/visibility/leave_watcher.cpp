#include "visibility/leave_watcher.h"

#include <algorithm>
#include <utility>

#include "registry/manager.h"
#include "platform/geometry.h"
#include "platform/main_thread.h"
#include "platform/window_ops.h"
#include "support/diagnostics.h"
#include "window/state_store.h"
#include "visibility/visibility.h"

namespace nimbra {
namespace {

// How far outside its frame a pointer left behind by a resize can be: one pixel past the
// edge, or a few more when the frame was read a step behind the drag.
constexpr double kLeftBehindReach = 16;

bool near_edge(const Rect& frame, Point p) {
  const double outside_x = std::max({frame.x - p.x, p.x - (frame.x + frame.width), 0.0});
  const double outside_y = std::max({frame.y - p.y, p.y - (frame.y + frame.height), 0.0});
  return outside_x <= kLeftBehindReach && outside_y <= kLeftBehindReach;
}

}  // namespace

// One trip to the main thread reads both whether the window is shown and, only then,
// where the pointer is, with the crossings heard up to that moment.
struct LeaveWatcher::PointerSample {
  bool visible = false;  // shown and not minimised
  bool inside = true;    // a failed pointer read counts as inside
  bool read = false;     // the pointer position was read
  Point position{};      // where it was, when read
  Rect frame{};          // the window's frame at that read
  bool listening = false;
  uint64_t crossings = 0;
  bool last_crossing_inside = false;
};

LeaveWatcher::LeaveWatcher(VisibilityController& controller, BrowserId id)
    : controller_(controller), id_(id), window_label_(labels_for(id).window_label) {}

void LeaveWatcher::start() { schedule_next(); }

void LeaveWatcher::schedule_next() {
  if (stopped()) return;
  controller_.clock().after(kLeaveWatchPeriod, [self = shared_from_this()] { self->run_pass(); });
}

void LeaveWatcher::wake() {
  wakes_.fetch_add(1);
  if (quiet_.exchange(false)) schedule_next();
}

void LeaveWatcher::go_quiet(uint64_t wakes_at_pass_start) {
  quiet_.store(true);
  // A change made during the pass may have been missed by its checks, and its wake came
  // while the watcher was not yet quiet: pass again.
  if (wakes_.load() != wakes_at_pass_start && quiet_.exchange(false)) schedule_next();
}

void LeaveWatcher::end() {
  if (stopped_.exchange(true)) return;
  controller_.crossings().stop(window_label_, CrossingListener::leave_watcher);
  controller_.watcher_ended(id_, this);
}

void LeaveWatcher::heard_crossing(bool inside) {
  last_crossing_inside_.store(inside);
  crossings_heard_.fetch_add(1);
  wake();
}

bool LeaveWatcher::settled() const {
  return settled_at_crossing_ && *settled_at_crossing_ == crossings_heard_.load() &&
         controller_.armed(id_).value_or(false) == settled_armed_;
}

void LeaveWatcher::settle_after(const PointerSample& sample, bool inside) {
  // A crossing that disagrees with the read (the pointer on the very edge) settles
  // nothing: the next pass reads again.
  if (!sample.listening || (sample.crossings > 0 && sample.last_crossing_inside != inside)) return;
  settled_at_crossing_ = sample.crossings;
  settled_armed_ = controller_.armed(id_).value_or(false);
}

void LeaveWatcher::run_pass() {
  if (stopped()) return;
  const uint64_t wakes_at_start = wakes_.load();
  if (controller_.quitting()) return end();

  std::shared_ptr<WindowStateStore> store = controller_.window_state();
  if (!store) return end();
  Result<WindowStateEntry> entry = store->get(id_);
  if (!entry) return end();
  Result<bool> registered =
      controller_.browsers().with_record(id_, [](BrowserRecord* record) { return record != nullptr; });
  if (!registered || !*registered) return end();
  std::shared_ptr<Window> window = controller_.shell().window(window_label_);
  if (!window || !window->exists()) return end();

  // Only a window in hide mode leave can hide; its armed flag is set again whenever
  // the mode becomes leave, so skipping the pointer read here changes nothing. A hidden
  // window has nothing to hide; the shell answers this without the main thread. Either
  // way the pointer is read again once the window could hide.
  const bool could_hide = entry->hide_mode == HideMode::leave && window->is_visible().value_or(true);
  if (could_hide && settled()) return go_quiet(wakes_at_start);
  settled_at_crossing_.reset();
  if (!could_hide) return go_quiet(wakes_at_start);

  const Clock::TimePoint pass_start = controller_.clock().now();
  const auto& run_blocking = controller_.dependencies().run_blocking;
  if (run_blocking) {
    run_blocking([self = shared_from_this(), pass_start, window = std::move(window)] {
      self->sample_and_act(pass_start, window);
      self->schedule_next();
    });
    return;
  }
  sample_and_act(pass_start, window);
  schedule_next();
}

LeaveWatcher::PointerSample LeaveWatcher::read_on_main_thread(const std::shared_ptr<Window>& window) {
  if (!listening_.load()) {
    std::weak_ptr<LeaveWatcher> weak = weak_from_this();
    Status listened = controller_.crossings().listen(window, CrossingListener::leave_watcher, [weak](bool inside) {
      if (auto self = weak.lock()) self->heard_crossing(inside);
    });
    listening_.store(static_cast<bool>(listened));
  }
  PointerSample result;
  result.listening = listening_.load();
  result.crossings = crossings_heard_.load();
  result.last_crossing_inside = last_crossing_inside_.load();
  // A minimised window is not visible: it is left alone (neither armed, paused nor
  // hidden) until it is restored. A state that cannot be read counts the same way.
  Result<bool> visible = window->is_visible();
  if (!visible || !*visible) return result;
  Result<bool> minimized = window->is_minimized();
  result.visible = minimized && !*minimized;
  if (!result.visible) return result;
  Result<Point> pointer = controller_.shell().pointer_position();
  Result<Rect> frame = window->frame();
  result.read = pointer && frame;
  if (!result.read) return result;
  result.position = *pointer;
  result.frame = *frame;
  result.inside = rect_contains(*frame, *pointer);
  return result;
}

void LeaveWatcher::sample_and_act(Clock::TimePoint pass_start, const std::shared_ptr<Window>& window) {
  Result<PointerSample> sample = run_on_main_thread_and_wait<PointerSample>(
      controller_.shell(),
      [self = shared_from_this(), window]() -> Result<PointerSample> { return self->read_on_main_thread(window); },
      kPointerInWindowTexts);

  if (!sample) {
    // No answer from the main thread: the pointer counts as inside.
    controller_.set_armed(id_, true);
    return;
  }
  if (!sample->visible) return;
  if (sample->inside) {
    controller_.set_armed(id_, true);
    if (sample->read) settle_after(*sample, true);
    // Back in the window: a later leave is a move of the user's.
    if (!controller_.in_grace_period(id_, pass_start)) rest_point_.reset();
    return;
  }

  std::optional<bool> armed = controller_.armed(id_);
  if (!armed || !*armed) return settle_after(*sample, false);
  if (controller_.has_interaction_sources(id_)) return;
  if (controller_.in_grace_period(id_, pass_start)) {
    // Only a pointer on the window's edge can have been left there by a resize; one well
    // clear of it was moved away by the user, and the hide follows the grace.
    if (near_edge(sample->frame, sample->position)) rest_point_ = sample->position;
    else rest_point_.reset();
    return;
  }
  // The window moved or changed size under a pointer that has not moved since (left on
  // the edge it let go of, say): the user did not leave.
  if (rest_point_ == sample->position) return;
  rest_point_.reset();
  if (stopped()) return;  // forgotten meanwhile: the window is going away

  if (Status hidden = controller_.hide_browser_on_leave(id_, window); !hidden) {
    report_diagnostic(kAutoHideErrorTag, id_error_details(id_, hidden.error()));
  }
}

}  // namespace nimbra
