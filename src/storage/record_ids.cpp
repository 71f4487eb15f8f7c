/*
 * Turns clock offsets into unsigned milliseconds and builds ids from such a time and a shared
 * counter. The counter restarts with the process, so ids already stored are ruled out by
 * new_record_id.
 */
#include "storage/record_ids.h"

#include <atomic>
#include <limits>

namespace nimbra {

uint64_t millis_since_epoch(std::chrono::system_clock::duration since_epoch) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // A negative count would wrap in the unsigned cast: -1 would become the largest value.
  if (since_epoch < std::chrono::system_clock::duration::zero()) return 0;
  // The clock's own range may be wider than 64-bit milliseconds on some platforms.
  using Rep = milliseconds::rep;
  const Rep millis = duration_cast<milliseconds>(since_epoch).count();
  if constexpr (std::numeric_limits<Rep>::max() > std::numeric_limits<uint64_t>::max()) {
    if (millis > static_cast<Rep>(std::numeric_limits<uint64_t>::max())) {
      return std::numeric_limits<uint64_t>::max();
    }
  }
  return static_cast<uint64_t>(millis);
}

uint64_t system_now_millis() {
  return millis_since_epoch(std::chrono::system_clock::now().time_since_epoch());
}

std::string next_record_id(char prefix, uint64_t now) {
  static std::atomic<uint64_t> counter{1};
  // Relaxed order suffices: the atomic add alone gives concurrent callers different numbers.
  const uint64_t sequence = counter.fetch_add(1, std::memory_order_relaxed);
  std::string id(1, prefix);
  id.append("-").append(std::to_string(now)).append("-").append(std::to_string(sequence));
  return id;
}

}  // namespace nimbra
