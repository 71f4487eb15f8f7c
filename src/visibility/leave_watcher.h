#pragma once
// The hide-on-leave watcher of one browser window: while it has work, every 100 ms on the
// async runtime it looks at the window and hides it once the pointer has left it, unless
// the window is not armed, its toolbar is in use or it is in its grace period. A pointer
// read that fails or times out counts as inside, so a busy or blocked main thread never
// hides a window. A minimised window is not visible: the watcher leaves it alone until
// it is restored.
//
// The pointer is read through the main thread only while something may have changed.
// The first read also starts listening for the window's pointer crossings; from then on
// a read that leaves nothing to wait for (the pointer inside, or outside a window that is
// not armed) settles the watcher, and it reads again only after a crossing, a change of
// the armed flag, or the window being hidden or switched out of hide mode leave. Without
// crossings (the window cannot report them) it reads on every pass.
//
// A watcher with nothing to do (settled, its window hidden, or not in hide mode leave)
// goes quiet: no timer runs until a wake, so idle windows cost no wake-ups. The
// controller wakes it on whatever can give it work again (a crossing, a change of the
// armed flag, which a switch to hide mode leave makes, an explicit show, quitting); the
// pass after a wake runs one period later, as it would have.
//
// A pointer the window left outside as it moved or changed size (the last edge of a
// resize, a frame read a step behind) has not left it: the window hides only once the
// pointer has moved off it after its grace period.
//
// A pass is cheap: no file I/O, no lock held across a call out, and no trip to the main
// thread while the window is settled, hidden or not in hide mode leave.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "window/labels.h"
#include "platform/geometry.h"
#include "platform/shell.h"
#include "support/clock.h"

namespace nimbra {

class VisibilityController;

class LeaveWatcher : public std::enable_shared_from_this<LeaveWatcher> {
 public:
  LeaveWatcher(VisibilityController& controller, BrowserId id);

  LeaveWatcher(const LeaveWatcher&) = delete;
  LeaveWatcher& operator=(const LeaveWatcher&) = delete;

  // Schedules the first pass one period from now.
  void start();
  // No further pass acts; the pending one ends the task.
  void stop() { stopped_.store(true); }
  // A quiet watcher passes again one period from now; otherwise nothing. Any thread.
  void wake();
  bool stopped() const { return stopped_.load(); }
  BrowserId id() const { return id_; }

 private:
  struct PointerSample;

  void schedule_next();
  // No pass is scheduled until a wake; a wake that came during the pass that chose
  // this (`wakes_at_pass_start` differs) schedules the next pass at once.
  void go_quiet(uint64_t wakes_at_pass_start);
  // The checks that need neither the main thread nor a wait; continues with
  // sample_and_act when the window could hide and the watcher is not settled.
  void run_pass();
  void sample_and_act(Clock::TimePoint pass_start, const std::shared_ptr<Window>& window);
  // Main thread: starts listening for crossings when not yet listening, then reads.
  PointerSample read_on_main_thread(const std::shared_ptr<Window>& window);
  // Main thread: the window's pointer crossed its edge.
  void heard_crossing(bool inside);
  // Whether nothing can have changed since the read that settled the watcher.
  bool settled() const;
  void settle_after(const PointerSample& sample, bool inside);
  // The task ends: the window or its state is gone, or the application quits.
  void end();

  VisibilityController& controller_;
  const BrowserId id_;
  const std::string window_label_;
  std::atomic<bool> stopped_{false};
  // Whoever turns quiet_ from true to false schedules the next pass, so passes never
  // overlap. wakes_ counts every wake, for the pass that goes quiet to notice one.
  std::atomic<bool> quiet_{false};
  std::atomic<uint64_t> wakes_{0};

  // Written by the crossing listener and the reads, both on the main thread.
  std::atomic<bool> listening_{false};
  std::atomic<uint64_t> crossings_heard_{0};
  std::atomic<bool> last_crossing_inside_{false};

  // Passes run one after another; only they touch these. The crossing count and armed
  // flag of the read that settled the watcher.
  std::optional<uint64_t> settled_at_crossing_;
  bool settled_armed_ = false;
  // Where the pointer was at the last read while the window was in its grace period
  // (just moved, resized or taken hold of), if that was on the window's edge, until it
  // has been read inside again after that period. A pointer still there has not left
  // the window: it was left behind by the window, and no hide follows until it moves.
  std::optional<Point> rest_point_;
};

}  // namespace nimbra
