/*
 * Derives the page limit from physical memory; an unknown size of 0 gets the 1024 MiB floor.
 */
#include "platform/page_memory_limit.h"

#include <unistd.h>

#include <algorithm>

namespace nimbra {

uint64_t page_memory_limit_mib(uint64_t machine_memory_mib) {
  return std::clamp(machine_memory_mib / 4, kPageMemoryLimitFloorMiB, kPageMemoryLimitCeilingMiB);
}

uint64_t machine_memory_mib() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure, which the unsigned casts would turn into a huge size.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / (1024 * 1024);
}

}  // namespace nimbra
