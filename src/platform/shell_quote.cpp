#include "platform/shell_quote.h"

namespace nimbra {

std::string shell_quoted(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    // A quote ends the quoted part, comes escaped, and a new quoted part begins.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string shell_command_line(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += shell_quoted(word);
  }
  return line;
}

}  // namespace nimbra
