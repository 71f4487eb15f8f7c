#pragma once
// Virtual time for unit tests: delayed tasks run only when the test advances the clock,
// in the order of their due times, on the test's thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "support/clock.h"

namespace nimbra::testing {

class ManualClock final : public Clock {
 public:
  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void after(Duration delay, std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (delay < Duration::zero()) delay = Duration::zero();
    tasks_.emplace(Key{now_ + delay, next_sequence_++}, std::move(task));
  }

  // Moves time forward by `by`, running every task that falls due on the way (also
  // tasks scheduled by those tasks), each at its own due time.
  void advance(Duration by) {
    TimePoint until;
    {
      std::lock_guard lock(mutex_);
      until = now_ + by;
    }
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        auto first = tasks_.begin();
        if (first == tasks_.end() || first->first.due > until) {
          now_ = until;
          return;
        }
        now_ = first->first.due;
        task = std::move(first->second);
        tasks_.erase(first);
      }
      task();
    }
  }

  // Runs what is due now without moving time.
  void run_due() { advance(Duration::zero()); }

  size_t pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  struct Key {
    TimePoint due;
    uint64_t sequence;
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : sequence < other.sequence;
    }
  };

  mutable std::mutex mutex_;
  TimePoint now_{};
  uint64_t next_sequence_ = 0;
  std::map<Key, std::function<void()>> tasks_;
};

}  // namespace nimbra::testing
