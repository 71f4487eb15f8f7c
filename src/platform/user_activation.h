#pragma once
// The user's recent presses in one web view, for what a page may only do when the user
// asked for it (a download, printing, handing a link to the system). Like a browser's
// transient activation: a press counts for a short while, and each use spends it.
// Main thread only (the shell's events feed it).
#include <chrono>
#include <cstdint>

#include "support/clock.h"

namespace nimbra {

// How long after a press a page may still act on it: long enough for a slow server to
// answer a clicked download link.
inline constexpr std::chrono::seconds kUserActivationLifetime{10};

class UserActivation {
 public:
  // A button press or key press in the view.
  void note_action(Clock::TimePoint now);

  // The number of the press still in force (counted from 1), 0 when there is none.
  uint64_t current(Clock::TimePoint now) const;

  // Spends the press in force: true once per press.
  bool consume(Clock::TimePoint now);

 private:
  uint64_t count_ = 0;
  Clock::TimePoint at_{};
  uint64_t spent_ = 0;
};

}  // namespace nimbra
