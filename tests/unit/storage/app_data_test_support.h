#pragma once
// Shared pieces of the application-data tests: a temp directory with app-data.json in it,
// a wall clock the test sets, virtual time for the delayed title writes, and small
// documents to start from.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "manual_clock.h"
#include "storage/app_data_store.h"
#include "support/json.h"
#include "temp_dir.h"
#include "test_files.h"

namespace nimbra {

// Readable failure output for the records.
inline void PrintTo(const Bookmark& value, std::ostream* out) { *out << to_json(value).dump(); }
inline void PrintTo(const BookmarkCategory& value, std::ostream* out) { *out << to_json(value).dump(); }
inline void PrintTo(const HistoryEntry& value, std::ostream* out) { *out << to_json(value).dump(); }
inline void PrintTo(const AppSettings& value, std::ostream* out) { *out << to_json(value).dump(); }
inline void PrintTo(const AppDataSnapshot& value, std::ostream* out) { *out << to_json(value).dump(); }

}  // namespace nimbra

namespace nimbra::testing {

// A wall clock that stands still until the test moves it.
class TestWallClock {
 public:
  explicit TestWallClock(uint64_t start = 1'700'000'000'000) : now_(std::make_shared<std::atomic<uint64_t>>(start)) {}
  WallClock clock() const {
    return [now = now_] { return now->load(); };
  }
  void set(uint64_t millis) { now_->store(millis); }
  void advance(uint64_t millis) { now_->fetch_add(millis); }
  uint64_t now() const { return now_->load(); }

 private:
  std::shared_ptr<std::atomic<uint64_t>> now_;
};

inline Json default_settings_json() {
  return Json::parse(R"({"searchEngine": "bing", "shortcut": "Command+Option+B",
                         "themePreference": "system", "keepRunningAfterLastWindow": true})");
}

// A current document that is already seeded and otherwise empty: loading it changes
// nothing, so a test sees only its own records.
inline Json empty_document() {
  Json document = Json::object();
  document["version"] = 2;
  document["defaultBookmarksSeedVersion"] = 1;
  document["bookmarks"] = Json::array();
  document["bookmarkCategories"] = Json::array();
  document["history"] = Json::array();
  document["settings"] = default_settings_json();
  return document;
}

inline Json bookmark_json(std::string id, std::string url, std::string title,
                          std::optional<std::string> category_id = std::nullopt,
                          uint32_t position = 0, uint64_t created_at = 1000) {
  Json bookmark = Json::object();
  bookmark["id"] = id;
  bookmark["url"] = url;
  bookmark["title"] = title;
  bookmark["faviconUrl"] = nullptr;
  bookmark["createdAt"] = created_at;
  bookmark["categoryId"] = category_id ? Json(*category_id) : Json(nullptr);
  bookmark["position"] = position;
  return bookmark;
}

inline Json category_json(std::string id, std::string title, uint32_t position,
                          uint64_t created_at = 1000) {
  Json category = Json::object();
  category["id"] = id;
  category["title"] = title;
  category["position"] = position;
  category["createdAt"] = created_at;
  return category;
}

inline Json history_json(std::string id, std::string url, std::string title,
                         uint64_t visited_at = 1000) {
  Json entry = Json::object();
  entry["id"] = id;
  entry["url"] = url;
  entry["title"] = title;
  entry["visitedAt"] = visited_at;
  return entry;
}

// A temp directory holding app-data.json, and the store loaded from it.
class AppDataFixture {
 public:
  std::filesystem::path path() const { return dir_.path() / "app-data.json"; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  void write_document(const Json& document) { write_file(path(), document.dump(2)); }

  std::shared_ptr<AppDataStore> load() { return AppDataStore::load(path(), timers_, clock_.clock()); }

  // The store loaded from `document`.
  std::shared_ptr<AppDataStore> load(const Json& document) {
    write_document(document);
    return load();
  }

  std::string file_bytes() const { return read_file(path()); }
  Json file_json() const { return Json::parse(file_bytes()); }

  TestWallClock& clock() { return clock_; }
  // Runs the delayed title writes when advanced.
  ManualClock& timers() { return timers_; }

  // Every write of the store fails until `allow_writes`: a directory stands where the
  // temporary file must be created. (Permissions do not stop a test run as root.)
  void block_writes() { std::filesystem::create_directory(dir() / "app-data.json.tmp"); }
  void allow_writes() { std::filesystem::remove(dir() / "app-data.json.tmp"); }

 private:
  TempDir dir_;
  TestWallClock clock_;
  ManualClock timers_;
};

}  // namespace nimbra::testing
