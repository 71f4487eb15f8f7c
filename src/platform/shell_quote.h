#pragma once
// Command lines that a desktop parses the way a POSIX shell splits words (GNOME's custom
// keyboard shortcuts go through g_shell_parse_argv): each word in single quotes, so no
// character of a stored path can start another command or expand anything.
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// `word` as one shell word: 'it'\''s' for it's.
std::string shell_quoted(std::string_view word);

// The words quoted and joined by spaces.
std::string shell_command_line(const std::vector<std::string>& words);

}  // namespace nimbra
