#pragma once
// The file of the running program, which an update replaces.
#include <filesystem>

#include "support/result.h"

namespace nimbra {

// The executable's real path (symbolic links resolved).
Result<std::filesystem::path> running_program_path();

}  // namespace nimbra
