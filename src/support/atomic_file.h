#pragma once
// Writes a whole file so that readers, and a crash at any moment, see either the old
// contents or the new ones: temp file beside the target, full sync, rename, directory
// sync.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// `no_parent_message` is returned when `target` has no parent directory (each store
// has its own text). Other failures return the system error's text.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::string_view no_parent_message);

// The temporary path used for `target`: its extension replaced by "json.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

}  // namespace nimbra
