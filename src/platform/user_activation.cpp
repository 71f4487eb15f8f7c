/*
 * Numbers the presses of a view and lets the latest one be spent once while it is fresh.
 */
#include "platform/user_activation.h"

namespace nimbra {

void UserActivation::note_action(Clock::TimePoint now) {
  ++count_;
  at_ = now;
}

uint64_t UserActivation::current(Clock::TimePoint now) const {
  // A press exactly 10 s old still counts; a `now` earlier than the press does not.
  if (count_ == 0 || now - at_ > kUserActivationLifetime || now < at_) return 0;
  return count_;
}

bool UserActivation::consume(Clock::TimePoint now) {
  const uint64_t press = current(now);
  // Only the latest number is compared: after presses 1 and 2, one consume spends 2, and 1 can no
  // longer be used.
  if (press == 0 || press == spent_) return false;
  spent_ = press;
  return true;
}

}  // namespace nimbra
