#pragma once
// The time seam: debounces, watchers, grace periods and watchdogs ask a Clock for the
// time and for delayed tasks, so tests can run them in virtual time.
#include <chrono>
#include <functional>

namespace nimbra {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time.
  virtual TimePoint now() const = 0;

  // Runs `task` once, `delay` from now, on a thread of the async runtime.
  virtual void after(Duration delay, std::function<void()> task) = 0;
};

}  // namespace nimbra
