#pragma once
// Where a download from a page is written: the user's download folder, under the name
// the page suggested made safe, never over a file that is already there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// The folder for downloads: the desktop's download folder when it names one of its own,
// else ~/Downloads (never the home folder itself, where a download could land beside
// the user's dotfiles).
std::filesystem::path download_directory(const std::optional<std::filesystem::path>& desktop_download_dir,
                                         const std::filesystem::path& home);

// The last component of what the page suggested, without control characters, slashes or
// a leading dot, at most 200 bytes (whole UTF-8 characters); "download" when nothing is
// left.
std::string safe_download_name(std::string_view suggested);

// `directory`/`name`, or "name (1).ext", "name (2).ext", … the first that does not exist
// yet. Fails with a message when none of the first 10,000 is free.
Result<std::filesystem::path> unused_download_path(const std::filesystem::path& directory,
                                                   const std::string& name);

}  // namespace nimbra
