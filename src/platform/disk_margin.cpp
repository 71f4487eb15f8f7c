/*
 * Decides whether a growing download still leaves enough of its disk free. The watch reads the
 * space once per stride and weighs it, less the bytes still to come, against the margin.
 */
#include "platform/disk_margin.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace nimbra {

DiskSpaceReader system_disk_space() {
  return [](const std::filesystem::path& path) -> std::optional<DiskSpace> {
    std::error_code error;
    std::filesystem::space_info info = std::filesystem::space(path, error);
    if (error) return std::nullopt;
    return DiskSpace{info.capacity, info.available};
  };
}

// The fixed minimum rules up to 20 GiB of capacity; a 100 GiB disk keeps 5 GiB.
uint64_t free_space_to_keep(uint64_t capacity) { return std::max(kMinimumFreeSpace, capacity / 20); }

bool leaves_margin(const DiskSpace& space, uint64_t still_to_come) {
  const uint64_t keep = free_space_to_keep(space.capacity);
  // Checked first because the subtraction below is unsigned and would wrap round.
  if (space.available < keep) return false;
  return space.available - keep >= still_to_come;
}

DiskMarginWatch::DiskMarginWatch(DiskSpaceReader read_space, std::filesystem::path directory)
    : read_space_(std::move(read_space)), directory_(std::move(directory)) {}

std::optional<uint64_t> DiskMarginWatch::check(uint64_t received, std::optional<uint64_t> total) {
  if (checked_at_ && received < *checked_at_ + kDiskCheckStride) return std::nullopt;
  // Moved on before the reading, so a failed reading or a broken margin is not looked at again
  // until another stride has arrived.
  checked_at_ = received;
  if (!read_space_) return std::nullopt;
  std::optional<DiskSpace> space = read_space_(directory_);
  if (!space) return std::nullopt;
  // A server that sends more than it announced is judged by what is free now.
  const uint64_t still_to_come = total && *total > received ? *total - received : 0;
  if (leaves_margin(*space, still_to_come)) return std::nullopt;
  return free_space_to_keep(space->capacity);
}

}  // namespace nimbra
