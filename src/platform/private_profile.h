#pragma once
// The profile (cookies, history, local storage, the window list) is for its owner only:
// the data directory is 0700 and everything in it loses its group and other bits, also
// when an earlier version or a wide umask left it readable.
#include <filesystem>

#include "support/result.h"

namespace nimbra {

// Creates `directory` (0700; missing parents as usual), or, when an older version left it
// open to others, narrows it and everything under it. Symbolic links are left alone and
// never followed.
Status keep_profile_private(const std::filesystem::path& directory);

// From now on this process (and the web processes it starts) creates files no other
// account can read. Answers the mask it replaced, for files meant for the user to share
// (downloads).
mode_t make_new_files_private();

}  // namespace nimbra
