#pragma once
// The hide-on-leave watcher of one browser window: every 100 ms on the async runtime it
// samples the pointer through the main thread and hides the window once the pointer
// has left it, unless the window is not armed, its toolbar is in use or it is in its
// grace period. A pointer read that fails or times out counts as inside, so a busy or
// blocked main thread never hides a window. A minimised window is not visible: the
// watcher leaves it alone until it is restored.
//
// A pass is cheap: no file I/O, no lock held across a call out, and no trip to the main
// thread at all while the window's hide mode is not leave.
#include <atomic>
#include <memory>
#include <string>

#include "window/labels.h"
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
  bool stopped() const { return stopped_.load(); }
  BrowserId id() const { return id_; }

 private:
  void schedule_next();
  // The checks that need neither the main thread nor a wait; continues with
  // sample_and_act when the window could hide.
  void run_pass();
  void sample_and_act(Clock::TimePoint pass_start, const std::shared_ptr<Window>& window);
  // The task ends: the window or its state is gone, or the application quits.
  void end();

  VisibilityController& controller_;
  const BrowserId id_;
  const std::string window_label_;
  std::atomic<bool> stopped_{false};
};

}  // namespace nimbra
