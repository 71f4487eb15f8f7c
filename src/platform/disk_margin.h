#pragma once
// How much of a disk a download may fill: it stops while the disk still has
// max(1 GiB, 5 % of its size) free, so the system and the user's other programs keep
// room to write. Checked as the file grows, every kDiskCheckStride bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace nimbra {

struct DiskSpace {
  uint64_t capacity = 0;   // the file system's size
  uint64_t available = 0;  // what an ordinary user may still write
};

// The free space of the file system holding a path; nullopt when it cannot be read.
using DiskSpaceReader = std::function<std::optional<DiskSpace>(const std::filesystem::path&)>;

inline constexpr uint64_t kMinimumFreeSpace = uint64_t{1} << 30;  // 1 GiB
inline constexpr uint64_t kDiskCheckStride = uint64_t{1} << 20;   // 1 MiB

// The reader of the real file systems (statvfs through std::filesystem::space).
DiskSpaceReader system_disk_space();

// The free space a download must leave on a file system of `capacity` bytes.
uint64_t free_space_to_keep(uint64_t capacity);

// Whether writing `still_to_come` more bytes leaves the margin (0 when the size is not
// known: then only what is free now counts).
bool leaves_margin(const DiskSpace& space, uint64_t still_to_come);

// Watches one download's disk: `check` reads the space when the file has grown by a
// stride since the last reading (and at the first bytes), and answers the margin that
// would be broken, or nothing while there is room. A disk whose space cannot be read is
// given the benefit of the doubt.
class DiskMarginWatch {
 public:
  DiskMarginWatch(DiskSpaceReader read_space, std::filesystem::path directory);

  // Answers the free space to keep when writing on would break it.
  std::optional<uint64_t> check(uint64_t received, std::optional<uint64_t> total);

 private:
  DiskSpaceReader read_space_;
  std::filesystem::path directory_;
  std::optional<uint64_t> checked_at_;
};

}  // namespace nimbra
