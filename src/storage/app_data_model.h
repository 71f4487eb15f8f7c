#pragma once
// The application-data document (bookmarks, categories, history, settings): its records,
// their JSON form (answers and file alike, keys in written order) and the strict reader of
// the stored document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr uint32_t kAppDataVersion = 2;
inline constexpr size_t kHistoryLimit = 500;
inline constexpr std::string_view kDefaultCategoryId = "default-bookmarks";
inline constexpr std::string_view kDefaultCategoryTitle = "默认收藏夹";

enum class SearchEngine { Bing, Google, DuckDuckGo };
enum class ThemePreference { System, Light, Dark };

// The stored spellings; case-sensitive.
std::string_view to_string(SearchEngine engine);
std::string_view to_string(ThemePreference preference);
std::optional<SearchEngine> search_engine_from_string(std::string_view text);
std::optional<ThemePreference> theme_preference_from_string(std::string_view text);

struct AppSettings {
  SearchEngine search_engine = SearchEngine::Bing;
  std::string shortcut = "Command+Option+B";
  ThemePreference theme_preference = ThemePreference::System;
  bool keep_running_after_last_window = true;

  bool operator==(const AppSettings&) const = default;
};

struct Bookmark {
  std::string id;
  std::string url;
  std::string title;
  std::optional<std::string> favicon_url;
  uint64_t created_at = 0;
  std::optional<std::string> category_id;  // nothing: uncategorised
  uint32_t position = 0;                   // within its group

  bool operator==(const Bookmark&) const = default;
};

struct BookmarkCategory {
  std::string id;
  std::string title;
  uint32_t position = 0;
  uint64_t created_at = 0;

  bool operator==(const BookmarkCategory&) const = default;
};

struct HistoryEntry {
  std::string id;
  std::string url;
  std::string title;
  uint64_t visited_at = 0;

  bool operator==(const HistoryEntry&) const = default;
};

struct AppDataSnapshot {
  uint32_t version = kAppDataVersion;
  uint32_t default_bookmarks_seed_version = 0;  // 0: the default bookmarks are still due
  std::vector<Bookmark> bookmarks;              // stored order
  std::vector<BookmarkCategory> bookmark_categories;  // kept in position order
  std::vector<HistoryEntry> history;                  // newest first
  AppSettings settings;

  bool operator==(const AppDataSnapshot&) const = default;
};

Json to_json(const AppSettings& settings);
Json to_json(const Bookmark& bookmark);
Json to_json(const BookmarkCategory& category);
Json to_json(const HistoryEntry& entry);
Json to_json(const AppDataSnapshot& snapshot);
Json to_json(const std::vector<Bookmark>& bookmarks);
Json to_json(const std::vector<BookmarkCategory>& categories);
Json to_json(const std::vector<HistoryEntry>& history);

// Reads a stored document strictly: a duplicate key, a missing required key, a value of
// the wrong type or a number that does not fit its field refuses the whole document;
// optional keys take their defaults and unknown keys are ignored. The version is not
// judged here. The error is a short English description (never shown to the user).
Result<AppDataSnapshot> parse_app_data_document(std::string_view text);

// The file's bytes: the pretty form of to_json(snapshot), written without building it
// (app_data_writer.cpp).
Result<std::string> serialize_app_data_document(const AppDataSnapshot& snapshot);

}  // namespace nimbra
