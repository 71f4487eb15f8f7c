#pragma once
// Reading a whole stored file that a user, a sync tool or an older version may have left
// in any state: only a regular file counts. A folder, a FIFO or a device in its place,
// or a read that fails part-way, gives nothing (never an exception, never a wait).
#include <filesystem>
#include <optional>
#include <string>

namespace nimbra {

std::optional<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace nimbra
