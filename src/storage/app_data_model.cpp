#include "storage/app_data_model.h"

#include <utility>

namespace nimbra {

std::string_view to_string(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::Bing:
      return "bing";
    case SearchEngine::Google:
      return "google";
    case SearchEngine::DuckDuckGo:
      return "duckduckgo";
  }
  return "bing";
}

std::string_view to_string(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::System:
      return "system";
    case ThemePreference::Light:
      return "light";
    case ThemePreference::Dark:
      return "dark";
  }
  return "system";
}

std::optional<SearchEngine> search_engine_from_string(std::string_view text) {
  for (SearchEngine engine : {SearchEngine::Bing, SearchEngine::Google, SearchEngine::DuckDuckGo}) {
    if (to_string(engine) == text) return engine;
  }
  return std::nullopt;
}

std::optional<ThemePreference> theme_preference_from_string(std::string_view text) {
  for (ThemePreference preference :
       {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark}) {
    if (to_string(preference) == text) return preference;
  }
  return std::nullopt;
}

namespace {

Json optional_string_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <class Record>
Json array_json(const std::vector<Record>& records) {
  Json array = Json::array();
  for (const Record& record : records) array.push_back(to_json(record));
  return array;
}

}  // namespace

Json to_json(const AppSettings& settings) {
  Json json = Json::object();
  json["searchEngine"] = to_string(settings.search_engine);
  json["shortcut"] = settings.shortcut;
  json["themePreference"] = to_string(settings.theme_preference);
  json["keepRunningAfterLastWindow"] = settings.keep_running_after_last_window;
  return json;
}

Json to_json(const Bookmark& bookmark) {
  Json json = Json::object();
  json["id"] = bookmark.id;
  json["url"] = bookmark.url;
  json["title"] = bookmark.title;
  json["faviconUrl"] = optional_string_json(bookmark.favicon_url);
  json["createdAt"] = bookmark.created_at;
  json["categoryId"] = optional_string_json(bookmark.category_id);
  json["position"] = bookmark.position;
  return json;
}

Json to_json(const BookmarkCategory& category) {
  Json json = Json::object();
  json["id"] = category.id;
  json["title"] = category.title;
  json["position"] = category.position;
  json["createdAt"] = category.created_at;
  return json;
}

Json to_json(const HistoryEntry& entry) {
  Json json = Json::object();
  json["id"] = entry.id;
  json["url"] = entry.url;
  json["title"] = entry.title;
  json["visitedAt"] = entry.visited_at;
  return json;
}

Json to_json(const std::vector<Bookmark>& bookmarks) { return array_json(bookmarks); }
Json to_json(const std::vector<BookmarkCategory>& categories) { return array_json(categories); }
Json to_json(const std::vector<HistoryEntry>& history) { return array_json(history); }

Json to_json(const AppDataSnapshot& snapshot) {
  Json json = Json::object();
  json["version"] = snapshot.version;
  json["defaultBookmarksSeedVersion"] = snapshot.default_bookmarks_seed_version;
  json["bookmarks"] = to_json(snapshot.bookmarks);
  json["bookmarkCategories"] = to_json(snapshot.bookmark_categories);
  json["history"] = to_json(snapshot.history);
  json["settings"] = to_json(snapshot.settings);
  return json;
}

namespace {

// Field access on one JSON object of the stored document. A key that is absent yields
// nothing (the caller decides between "required" and a default); a key that is present
// must have the right type, or the whole document is refused.
class Fields {
 public:
  Fields(const Json& object, std::string_view where) : object_(object), where_(where) {}

  const Json* find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  Result<const Json*> required(std::string_view key) const {
    const Json* value = find(key);
    if (!value) return refuse(key, "is missing");
    return value;
  }

  Result<std::string> required_string(std::string_view key) const {
    const Json* value = NIMBRA_TRY(required(key));
    if (!value->is_string()) return refuse(key, "is not a string");
    return value->get<std::string>();
  }

  Result<std::optional<std::string>> optional_string(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return refuse(key, "is not a string or null");
    return std::optional<std::string>(value->get<std::string>());
  }

  Result<uint32_t> u32(std::string_view key, std::optional<uint32_t> when_missing) const {
    const Json* value = find(key);
    if (!value) {
      if (when_missing) return *when_missing;
      return refuse(key, "is missing");
    }
    auto number = json_u32(*value);
    if (!number) return refuse(key, "is not an unsigned 32-bit number");
    return *number;
  }

  Result<uint64_t> required_u64(std::string_view key) const {
    const Json* value = NIMBRA_TRY(required(key));
    auto number = json_u64(*value);
    if (!number) return refuse(key, "is not an unsigned 64-bit number");
    return *number;
  }

  Result<bool> boolean(std::string_view key, bool when_missing) const {
    const Json* value = find(key);
    if (!value) return when_missing;
    if (!value->is_boolean()) return refuse(key, "is not a boolean");
    return value->get<bool>();
  }

  std::unexpected<std::string> refuse(std::string_view key, std::string_view problem) const {
    std::string message(where_);
    message.append(".").append(key).append(" ").append(problem);
    return fail(std::move(message));
  }

 private:
  const Json& object_;
  std::string_view where_;
};

Result<AppSettings> read_settings(const Json& json) {
  if (!json.is_object()) return fail("settings is not an object");
  Fields fields(json, "settings");
  AppSettings settings;
  std::string engine = NIMBRA_TRY(fields.required_string("searchEngine"));
  auto parsed_engine = search_engine_from_string(engine);
  if (!parsed_engine) return fields.refuse("searchEngine", "has an unknown value");
  settings.search_engine = *parsed_engine;
  settings.shortcut = NIMBRA_TRY(fields.required_string("shortcut"));
  if (const Json* theme = fields.find("themePreference")) {
    if (!theme->is_string()) return fields.refuse("themePreference", "is not a string");
    auto parsed_theme = theme_preference_from_string(theme->get_ref<const std::string&>());
    if (!parsed_theme) return fields.refuse("themePreference", "has an unknown value");
    settings.theme_preference = *parsed_theme;
  }
  settings.keep_running_after_last_window =
      NIMBRA_TRY(fields.boolean("keepRunningAfterLastWindow", true));
  return settings;
}

Result<Bookmark> read_bookmark(const Json& json) {
  if (!json.is_object()) return fail("a bookmark is not an object");
  Fields fields(json, "bookmark");
  Bookmark bookmark;
  bookmark.id = NIMBRA_TRY(fields.required_string("id"));
  bookmark.url = NIMBRA_TRY(fields.required_string("url"));
  bookmark.title = NIMBRA_TRY(fields.required_string("title"));
  bookmark.favicon_url = NIMBRA_TRY(fields.optional_string("faviconUrl"));
  bookmark.created_at = NIMBRA_TRY(fields.required_u64("createdAt"));
  bookmark.category_id = NIMBRA_TRY(fields.optional_string("categoryId"));
  bookmark.position = NIMBRA_TRY(fields.u32("position", 0u));
  return bookmark;
}

Result<BookmarkCategory> read_category(const Json& json) {
  if (!json.is_object()) return fail("a category is not an object");
  Fields fields(json, "bookmarkCategory");
  BookmarkCategory category;
  category.id = NIMBRA_TRY(fields.required_string("id"));
  category.title = NIMBRA_TRY(fields.required_string("title"));
  category.position = NIMBRA_TRY(fields.u32("position", std::nullopt));
  category.created_at = NIMBRA_TRY(fields.required_u64("createdAt"));
  return category;
}

Result<HistoryEntry> read_history_entry(const Json& json) {
  if (!json.is_object()) return fail("a history entry is not an object");
  Fields fields(json, "historyEntry");
  HistoryEntry entry;
  entry.id = NIMBRA_TRY(fields.required_string("id"));
  entry.url = NIMBRA_TRY(fields.required_string("url"));
  entry.title = NIMBRA_TRY(fields.required_string("title"));
  entry.visited_at = NIMBRA_TRY(fields.required_u64("visitedAt"));
  return entry;
}

template <class Record, class Reader>
Result<std::vector<Record>> read_array(const Json& json, std::string_view key, Reader reader) {
  if (!json.is_array()) return fail(std::string(key) + " is not an array");
  std::vector<Record> records;
  records.reserve(json.size());
  for (const Json& element : json) records.push_back(NIMBRA_TRY(reader(element)));
  return records;
}

}  // namespace

Result<AppDataSnapshot> parse_app_data_document(std::string_view text) {
  Json json = NIMBRA_TRY(parse_json_strict(text));
  if (!json.is_object()) return fail("the document is not an object");
  Fields fields(json, "document");
  AppDataSnapshot snapshot;
  snapshot.version = NIMBRA_TRY(fields.u32("version", std::nullopt));
  snapshot.default_bookmarks_seed_version =
      NIMBRA_TRY(fields.u32("defaultBookmarksSeedVersion", 0u));
  snapshot.bookmarks =
      NIMBRA_TRY(read_array<Bookmark>(*NIMBRA_TRY(fields.required("bookmarks")), "bookmarks",
                                      read_bookmark));
  if (const Json* categories = fields.find("bookmarkCategories")) {
    snapshot.bookmark_categories =
        NIMBRA_TRY(read_array<BookmarkCategory>(*categories, "bookmarkCategories", read_category));
  }
  snapshot.history = NIMBRA_TRY(read_array<HistoryEntry>(
      *NIMBRA_TRY(fields.required("history")), "history", read_history_entry));
  snapshot.settings = NIMBRA_TRY(read_settings(*NIMBRA_TRY(fields.required("settings"))));
  return snapshot;
}

}  // namespace nimbra
