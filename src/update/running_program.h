#pragma once
// The file of the running program, which an update replaces.
#include <filesystem>
#include <functional>

#include "support/result.h"

namespace nimbra {

// The executable's real path (symbolic links resolved).
Result<std::filesystem::path> running_program_path();

// Whether this process may write to a file or directory (its effective user and groups).
using WritableProbe = std::function<bool(const std::filesystem::path&)>;
bool process_can_write(const std::filesystem::path& path);

// An update writes the new program beside the old one and renames it over it, so it needs
// to write both the program file and its directory. Says so, in the user's words, when it
// may not (as for a program installed by a system package under /usr). Checked before
// anything is downloaded.
Status check_program_replaceable(const std::filesystem::path& program,
                                 const WritableProbe& can_write = process_can_write);

}  // namespace nimbra
