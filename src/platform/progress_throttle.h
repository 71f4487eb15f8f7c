#pragma once
// Lets progress news through at most once per interval. The engine reports every chunk
// it receives (hundreds of times a second on a fast line); each report passed on costs a
// script in the toolbar and in the launcher.
#include <chrono>
#include <optional>

#include "support/clock.h"

namespace nimbra {

inline constexpr std::chrono::milliseconds kDownloadProgressInterval{250};

class ProgressThrottle {
 public:
  explicit ProgressThrottle(Clock::Duration interval = kDownloadProgressInterval) : interval_(interval) {}

  // Whether news at `now` goes out; the first always does.
  bool pass(Clock::TimePoint now) {
    if (last_ && now - *last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  Clock::Duration interval_;
  std::optional<Clock::TimePoint> last_;
};

}  // namespace nimbra
