#include "platform/data_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace nimbra {

Result<std::filesystem::path> resolve_data_directory(std::optional<std::string_view> xdg_data_home,
                                                     std::optional<std::string_view> home) {
  if (xdg_data_home && !xdg_data_home->empty()) {
    std::filesystem::path base(*xdg_data_home);
    if (base.is_absolute()) return base / kAppIdentifier;
  }
  if (home && !home->empty()) {
    std::filesystem::path base(*home);
    if (base.is_absolute()) return base / ".local" / "share" / kAppIdentifier;
  }
  return fail(kDataDirectoryUnresolvedMessage);
}

namespace {

// HOME, or the account's home directory when HOME is unset.
std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> data_directory_from_environment() {
  std::optional<std::string_view> xdg;
  if (const char* value = std::getenv("XDG_DATA_HOME"); value != nullptr) xdg = value;
  auto home = home_directory();
  return resolve_data_directory(xdg, home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace nimbra
