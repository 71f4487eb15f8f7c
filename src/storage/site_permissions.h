#pragma once
// The user's answers to the sites that asked for a right (notifications, the location,
// the camera, the microphone). An answer holds for this run; one the user chose to keep
// is also written to "site-permissions.json" in the data directory, a file of its own,
// until site data is cleared. A missing or malformed file only means no answer is kept.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kSitePermissionsFileName = "site-permissions.json";
inline constexpr std::string_view kSitePermissionsDirectoryInvalidMessage = "网站权限文件目录无效";

class SitePermissions {
 public:
  static std::unique_ptr<SitePermissions> load(const std::filesystem::path& data_directory);

  SitePermissions(const SitePermissions&) = delete;
  SitePermissions& operator=(const SitePermissions&) = delete;

  // The answer the user gave `site` for the right named `permission`, if any.
  std::optional<bool> answer_for(std::string_view site, std::string_view permission) const;

  // Holds the answer for this run and, with `keep`, writes it to the file. When that
  // write fails the answer still holds for this run, and the error is answered.
  Status remember(const std::string& site, const std::string& permission, bool allow, bool keep);

  // Site data was cleared: every answer goes, and the file holds none.
  Status forget_all();

 private:
  struct Answer {
    bool allow = false;
    bool kept = false;
  };
  using Key = std::pair<std::string, std::string>;  // site, permission
  using Table = std::map<Key, Answer, std::less<>>;

  SitePermissions(std::filesystem::path path, Table table);
  Status write(const Table& table) const;

  const std::filesystem::path path_;
  mutable std::mutex mutex_;  // the table; and it orders the file's writes
  Table table_;
};

}  // namespace nimbra
