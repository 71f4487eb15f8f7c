#pragma once
// When a page whose web process crashed is loaded again by itself: once, then not again
// for a while, so a page that crashes its process on every load does not reload forever.
#include <chrono>
#include <optional>

#include "support/clock.h"

namespace nimbra {

inline constexpr std::chrono::seconds kCrashReloadQuietPeriod{30};

class CrashReloadPolicy {
 public:
  // The page crashed at `now`: true when it may be reloaded by itself.
  bool may_reload(Clock::TimePoint now) {
    if (last_reload_ && now - *last_reload_ < kCrashReloadQuietPeriod) return false;
    last_reload_ = now;
    return true;
  }

 private:
  std::optional<Clock::TimePoint> last_reload_;
};

}  // namespace nimbra
