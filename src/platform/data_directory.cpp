/*
 * Works out the per-user data and cache folders. The environment is read first, then one shared
 * rule picks the base: the XDG value, else the home folder, else an error with the caller's
 * message. The paths are only composed here; no folder is created.
 */
#include "platform/data_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace nimbra {

namespace {

// <xdg>/<identifier> when `xdg` is absolute, else <home>/<fallback>/<identifier>.
Result<std::filesystem::path> resolve_xdg_directory(std::optional<std::string_view> xdg,
                                                    std::optional<std::string_view> home,
                                                    const std::filesystem::path& fallback,
                                                    const char* unresolved_message) {
  if (xdg && !xdg->empty()) {
    std::filesystem::path base(*xdg);
    // A relative value falls through to the home folder: "/srv/data" gives
    // "/srv/data/com.tovrel.nimbra", while "data" is ignored.
    if (base.is_absolute()) return base / kAppIdentifier;
  }
  if (home && !home->empty()) {
    std::filesystem::path base(*home);
    if (base.is_absolute()) return base / fallback / kAppIdentifier;
  }
  return fail(unresolved_message);
}

// HOME, or the account's home directory when HOME is unset.
std::optional<std::string> home_directory() {
  // An empty HOME counts as unset, so the account database is asked next.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, and only `found` staying null tells that
  // apart.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    // pw_dir points into `buffer`, which ends with this function, so the text is copied out.
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

// The view points into the environment itself, without a copy. A variable set to nothing comes
// back as an empty view, which the rule above treats like an unset one.
std::optional<std::string_view> environment_value(const char* name) {
  if (const char* value = std::getenv(name); value != nullptr) return value;
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> resolve_data_directory(std::optional<std::string_view> xdg_data_home,
                                                     std::optional<std::string_view> home) {
  return resolve_xdg_directory(xdg_data_home, home, std::filesystem::path(".local") / "share",
                               kDataDirectoryUnresolvedMessage);
}

Result<std::filesystem::path> resolve_cache_directory(std::optional<std::string_view> xdg_cache_home,
                                                      std::optional<std::string_view> home) {
  return resolve_xdg_directory(xdg_cache_home, home, ".cache", kCacheDirectoryUnresolvedMessage);
}

Result<std::filesystem::path> data_directory_from_environment() {
  // Owns the text that the view passed below refers to, so it has to live until the call returns.
  auto home = home_directory();
  return resolve_data_directory(environment_value("XDG_DATA_HOME"),
                                home ? std::optional<std::string_view>(*home) : std::nullopt);
}

Result<std::filesystem::path> cache_directory_from_environment() {
  auto home = home_directory();
  return resolve_cache_directory(environment_value("XDG_CACHE_HOME"),
                                 home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace nimbra
