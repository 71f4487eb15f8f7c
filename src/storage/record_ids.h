#pragma once
// Wall-clock times and record ids of the application data. Ids are a prefix letter, the
// time in milliseconds and a process-wide counter joined by hyphens ("b-1700000000000-7").
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace nimbra {

// Milliseconds since the Unix epoch; the seam lets tests fix the time.
using WallClock = std::function<uint64_t()>;

// Whole milliseconds of an offset from the epoch: 0 before the epoch, the largest value
// when it would not fit.
uint64_t millis_since_epoch(std::chrono::system_clock::duration since_epoch);

// The system's wall clock in milliseconds since the epoch.
uint64_t system_now_millis();

// "<prefix>-<now>-<counter>" with the next value of the process-wide counter (first 1).
std::string next_record_id(char prefix, uint64_t now);

// An id made with `next_record_id` that no record of `records` already carries.
template <class Records>
std::string new_record_id(char prefix, uint64_t now, const Records& records) {
  for (;;) {
    std::string id = next_record_id(prefix, now);
    bool taken = false;
    for (const auto& record : records) {
      if (record.id == id) {
        taken = true;
        break;
      }
    }
    if (!taken) return id;
  }
}

}  // namespace nimbra
