#pragma once
// How much memory one page's web process may take before it is stopped (and the window
// says so), so a runaway page takes itself down instead of the machine. A quarter of the
// machine's memory, at least 1 GiB (heavy web applications need it) and at most 4 GiB.
#include <cstdint>

namespace nimbra {

inline constexpr uint64_t kPageMemoryLimitFloorMiB = 1024;
inline constexpr uint64_t kPageMemoryLimitCeilingMiB = 4096;

uint64_t page_memory_limit_mib(uint64_t machine_memory_mib);

// This machine's memory in MiB (0 when unknown).
uint64_t machine_memory_mib();

}  // namespace nimbra
