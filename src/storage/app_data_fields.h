#pragma once
// Each record of the application-data document, its fields listed once: the key as
// stored, the member, and whether a missing key is allowed. The JSON form, the strict
// reader, the file writer and the UTF-8 check all walk these lists, in this order, which
// is the order the keys are written in.
#include <string_view>
#include <tuple>
#include <type_traits>

#include "storage/app_data_model.h"

namespace nimbra::app_data_fields {

// A key that may be missing keeps the member's default (a default-built record's value).
enum class Presence { required, may_be_missing };

template <class Record, class Value>
struct Field {
  std::string_view key;
  Value Record::*member;
  Presence presence = Presence::required;
};

// Spelled out for compilers without deduction for aggregates.
template <class Record, class Value>
Field(std::string_view, Value Record::*, Presence = Presence::required) -> Field<Record, Value>;

inline constexpr Presence may_be_missing = Presence::may_be_missing;

// Specialised for each record: `where` names it in the reader's errors, `list` holds its
// fields.
template <class Record>
struct Fields;

template <>
struct Fields<Bookmark> {
  static constexpr std::string_view where = "bookmark";
  static constexpr std::tuple list{
      Field{"id", &Bookmark::id},
      Field{"url", &Bookmark::url},
      Field{"title", &Bookmark::title},
      Field{"faviconUrl", &Bookmark::favicon_url, may_be_missing},
      Field{"createdAt", &Bookmark::created_at},
      Field{"categoryId", &Bookmark::category_id, may_be_missing},
      Field{"position", &Bookmark::position, may_be_missing},
  };
};

template <>
struct Fields<BookmarkCategory> {
  static constexpr std::string_view where = "bookmarkCategory";
  static constexpr std::tuple list{
      Field{"id", &BookmarkCategory::id},
      Field{"title", &BookmarkCategory::title},
      Field{"position", &BookmarkCategory::position},
      Field{"createdAt", &BookmarkCategory::created_at},
  };
};

template <>
struct Fields<HistoryEntry> {
  static constexpr std::string_view where = "historyEntry";
  static constexpr std::tuple list{
      Field{"id", &HistoryEntry::id},
      Field{"url", &HistoryEntry::url},
      Field{"title", &HistoryEntry::title},
      Field{"visitedAt", &HistoryEntry::visited_at},
  };
};

template <>
struct Fields<AppSettings> {
  static constexpr std::string_view where = "settings";
  static constexpr std::tuple list{
      Field{"searchEngine", &AppSettings::search_engine},
      Field{"shortcut", &AppSettings::shortcut},
      Field{"themePreference", &AppSettings::theme_preference, may_be_missing},
      Field{"keepRunningAfterLastWindow", &AppSettings::keep_running_after_last_window, may_be_missing},
  };
};

template <>
struct Fields<AppDataSnapshot> {
  static constexpr std::string_view where = "document";
  static constexpr std::tuple list{
      Field{"version", &AppDataSnapshot::version},
      Field{"defaultBookmarksSeedVersion", &AppDataSnapshot::default_bookmarks_seed_version, may_be_missing},
      Field{"bookmarks", &AppDataSnapshot::bookmarks},
      Field{"bookmarkCategories", &AppDataSnapshot::bookmark_categories, may_be_missing},
      Field{"history", &AppDataSnapshot::history},
      Field{"settings", &AppDataSnapshot::settings},
  };
};

template <class T>
concept StoredRecord = requires { Fields<T>::list; };

template <class T>
struct is_record_list : std::false_type {};
template <class T>
struct is_record_list<std::vector<T>> : std::bool_constant<StoredRecord<T>> {};

// Calls visit(field) for each field of Record, in the written order.
template <StoredRecord Record, class Visit>
void for_each_field(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, Fields<Record>::list);
}

}  // namespace nimbra::app_data_fields
