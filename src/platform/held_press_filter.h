#pragma once
// Tells the press of a combination from the repeats of its hold, for a desktop that
// reports each repeat of a held combination as another press and the release once (KDE's
// global-shortcut service repeats every 40 ms).
#include <chrono>

namespace nimbra {

class HeldPressFilter {
 public:
  using Clock = std::chrono::steady_clock;
  // Repeats come far more often than this; a press this long after the previous one
  // follows a release that was missed.
  static constexpr std::chrono::milliseconds kMissedReleaseWindow{2000};

  // Whether the press at `now` is a new one rather than a repeat.
  bool press(Clock::time_point now) {
    const bool repeat = held_ && now - last_press_ < kMissedReleaseWindow;
    held_ = true;
    last_press_ = now;
    return !repeat;
  }
  void release() { held_ = false; }

 private:
  bool held_ = false;
  // The latest press or repeat while held.
  Clock::time_point last_press_{};
};

}  // namespace nimbra
