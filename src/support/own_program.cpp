#include "support/own_program.h"

#include <string>
#include <string_view>
#include <system_error>

namespace nimbra {

Result<OwnProgram> read_own_program(const std::filesystem::path& link) {
  std::error_code error;
  std::string path = std::filesystem::read_symlink(link, error).string();
  if (error) return fail(error.message());
  // The kernel marks a program whose file was replaced or removed since it started.
  constexpr std::string_view kReplacedMark = " (deleted)";
  OwnProgram program;
  if (path.ends_with(kReplacedMark)) {
    path.resize(path.size() - kReplacedMark.size());
    program.replaced = true;
  }
  program.path = std::move(path);
  return program;
}

}  // namespace nimbra
