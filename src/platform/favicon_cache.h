#pragma once
// The icons the launcher shows, kept on disk between runs: one file per icon URL in the
// user's cache directory, readable by this user only. A file that is damaged, cut short or
// names another URL counts as nothing kept.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// What is known about one icon URL.
struct FaviconRecord {
  std::string icon_url;
  uint64_t checked_at = 0;  // the last attempt, milliseconds since the epoch
  bool failed = false;      // the last attempt brought no icon
  // The icon (from this attempt or an earlier one); empty when there is none.
  std::string content_type;
  std::string bytes;

  bool has_icon() const { return !bytes.empty(); }
  bool operator==(const FaviconRecord&) const = default;
};

// The file's form: one line of JSON (url, checkedAt, failed, type, size), a line feed,
// then the icon's bytes.
std::string encode_favicon_record(const FaviconRecord& record);
std::optional<FaviconRecord> decode_favicon_record(std::string_view file);

class FaviconCache {
 public:
  // `cache_directory`: the program's cache directory (platform/data_directory.h); the
  // icons go to "favicons" in it.
  explicit FaviconCache(std::filesystem::path cache_directory);

  const std::filesystem::path& directory() const { return directory_; }

  std::optional<FaviconRecord> read(std::string_view icon_url) const;

  // Creates the program's cache directory and "favicons" as 0700 (and narrows them to
  // that when they exist with wider bits), then replaces the icon's file, created 0600.
  Status write(const FaviconRecord& record) const;

 private:
  std::filesystem::path directory_;
};

}  // namespace nimbra
