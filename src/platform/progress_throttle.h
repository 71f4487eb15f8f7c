#pragma once
// Lets progress news through at most once per interval. The engine reports every chunk
// it receives (hundreds of times a second on a fast line); each report passed on costs a
// script in the toolbar and in the launcher.
#include <chrono>

#include "support/clock.h"

namespace nimbra {

inline constexpr std::chrono::milliseconds kDownloadProgressInterval{250};

class ProgressThrottle {
 public:
  explicit ProgressThrottle(Clock::Duration interval = kDownloadProgressInterval) : interval_(interval) {}

  // Whether news at `now` goes out; the first always does.
  bool pass(Clock::TimePoint now) {
    if (passed_any_ && now - last_ < interval_) return false;
    passed_any_ = true;
    last_ = now;
    return true;
  }

 private:
  Clock::Duration interval_;
  bool passed_any_ = false;
  Clock::TimePoint last_{};
};

}  // namespace nimbra
