#pragma once
// The file of the program that is running, as the kernel names it.
#include <filesystem>

#include "support/result.h"

namespace nimbra {

struct OwnProgram {
  std::filesystem::path path;
  // The file at `path` was replaced or removed since the program started (an update
  // renames the new program over it); `path` then names where the new one lives.
  bool replaced = false;
};

// Fails with the system's text when the kernel will not say. `link` is a test seam: the
// same link of another process.
Result<OwnProgram> read_own_program(const std::filesystem::path& link = "/proc/self/exe");

}  // namespace nimbra
