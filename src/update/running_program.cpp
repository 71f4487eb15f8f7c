#include "update/running_program.h"

#include <system_error>

namespace nimbra {

Result<std::filesystem::path> running_program_path() {
#if defined(__linux__)
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  // The kernel marks a program whose file was replaced or removed since it started.
  if (path.string().ends_with(" (deleted)")) {
    return fail("the running program's file was removed or replaced; restart Nimbra first");
  }
  return path;
#else
  return fail("installing updates is not supported on this system");
#endif
}

}  // namespace nimbra
