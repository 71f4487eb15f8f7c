/*
 * Turns the application-data records into JSON and reads them back, both driven by the field lists
 * in app_data_fields.h. Writing and reading each pair a function for a whole record with one for a
 * single value, and the two call each other to go down from the snapshot through its lists to the
 * plain members. The value's type picks the branch at compile time. Reading stops at the first
 * problem and hands its message up unchanged.
 */
#include "storage/app_data_model.h"

#include <type_traits>
#include <utility>

#include "storage/app_data_fields.h"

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
  // Reached only by a value outside the enumeration; the answer is the spelling of the default
  // engine in AppSettings.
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

// Compares with the spellings of to_string, so both directions share one table. A new engine must
// join this list as well, or its stored spelling would be refused on reading.
std::optional<SearchEngine> search_engine_from_string(std::string_view text) {
  for (SearchEngine engine : {SearchEngine::Bing, SearchEngine::Google, SearchEngine::DuckDuckGo}) {
    if (to_string(engine) == text) return engine;
  }
  return std::nullopt;
}

// Works like search_engine_from_string: "dark" is found, "Dark" is not.
std::optional<ThemePreference> theme_preference_from_string(std::string_view text) {
  for (ThemePreference preference :
       {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark}) {
    if (to_string(preference) == text) return preference;
  }
  return std::nullopt;
}

namespace {

using app_data_fields::for_each_field;
using app_data_fields::Presence;
using app_data_fields::StoredRecord;

// On an unknown spelling `out` keeps its value. The overloads share one name so that read_value
// can call them for either enumeration.
bool parse_named(std::string_view text, SearchEngine& out) {
  auto parsed = search_engine_from_string(text);
  if (parsed) out = *parsed;
  return parsed.has_value();
}

bool parse_named(std::string_view text, ThemePreference& out) {
  auto parsed = theme_preference_from_string(text);
  if (parsed) out = *parsed;
  return parsed.has_value();
}

// The enumerations stored as text. One that is missing here would stop the build at the
// static_assert in read_value once a field used it.
template <class T>
constexpr bool kNamed = std::is_same_v<T, SearchEngine> || std::is_same_v<T, ThemePreference>;

// Declared ahead because value_json needs it for nested records, while its body needs value_json.
template <StoredRecord Record>
Json record_json(const Record& record);

template <class Value>
Json value_json(const Value& value) {
  if constexpr (StoredRecord<Value>) {
    return record_json(value);
  } else if constexpr (app_data_fields::is_record_list<Value>::value) {
    Json array = Json::array();
    for (const auto& element : value) array.push_back(record_json(element));
    return array;
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    // An absent text is written as null and its key stays, so each written record carries its full
    // set of keys.
    return value ? Json(*value) : Json(nullptr);
  } else if constexpr (kNamed<Value>) {
    return Json(to_string(value));
  } else {
    // Plain strings, booleans and unsigned numbers end up here.
    return Json(value);
  }
}

template <StoredRecord Record>
Json record_json(const Record& record) {
  Json json = Json::object();
  // The member is reached through the pointer in the list, so a new field of a known type needs
  // only its list entry to be written and read.
  for_each_field<Record>([&](const auto& field) { json[field.key] = value_json(record.*(field.member)); });
  return json;
}

}  // namespace

Json to_json(const AppSettings& settings) { return record_json(settings); }
Json to_json(const Bookmark& bookmark) { return record_json(bookmark); }
Json to_json(const BookmarkCategory& category) { return record_json(category); }
Json to_json(const HistoryEntry& entry) { return record_json(entry); }
Json to_json(const AppDataSnapshot& snapshot) { return record_json(snapshot); }
Json to_json(const std::vector<Bookmark>& bookmarks) { return value_json(bookmarks); }
Json to_json(const std::vector<BookmarkCategory>& categories) { return value_json(categories); }
Json to_json(const std::vector<HistoryEntry>& history) { return value_json(history); }

namespace {

// Builds messages such as "settings.shortcut is not a string".
std::unexpected<std::string> refuse(std::string_view where, std::string_view key, std::string_view problem) {
  std::string message(where);
  message.append(".").append(key).append(" ").append(problem);
  return fail(std::move(message));
}

template <StoredRecord Record>
Result<Record> read_record(const Json& json);

// Reads one present value into `out`; a value of the wrong type or a number that does not
// fit refuses the whole document.
template <class Value>
Status read_value(const Json& value, std::string_view where, std::string_view key, Value& out) {
  if constexpr (StoredRecord<Value>) {
    out = NIMBRA_TRY(read_record<Value>(value));
  } else if constexpr (app_data_fields::is_record_list<Value>::value) {
    if (!value.is_array()) return fail(std::string(key) + " is not an array");
    // The list replaces what `out` held. One bad element refuses the list, and with it the
    // document.
    out.clear();
    out.reserve(value.size());
    for (const Json& element : value) out.push_back(NIMBRA_TRY(read_record<typename Value::value_type>(element)));
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    // An explicit null empties the member, whereas a missing key never gets here and leaves the
    // default.
    if (value.is_null()) {
      out.reset();
    } else if (value.is_string()) {
      out = value.get<std::string>();
    } else {
      return refuse(where, key, "is not a string or null");
    }
  } else if constexpr (std::is_same_v<Value, std::string>) {
    if (!value.is_string()) return refuse(where, key, "is not a string");
    out = value.get<std::string>();
  } else if constexpr (kNamed<Value>) {
    if (!value.is_string()) return refuse(where, key, "is not a string");
    // get_ref looks at the string in place, which is only allowed after the type check above.
    if (!parse_named(value.get_ref<const std::string&>(), out)) return refuse(where, key, "has an unknown value");
  } else if constexpr (std::is_same_v<Value, bool>) {
    if (!value.is_boolean()) return refuse(where, key, "is not a boolean");
    out = value.get<bool>();
  } else if constexpr (std::is_same_v<Value, uint32_t>) {
    auto number = json_u32(value);
    if (!number) return refuse(where, key, "is not an unsigned 32-bit number");
    out = *number;
  } else {
    // Stops the build, not the run, when a field list gains a member type without a branch here.
    static_assert(std::is_same_v<Value, uint64_t>, "a stored field of a type the reader does not know");
    auto number = json_u64(value);
    if (!number) return refuse(where, key, "is not an unsigned 64-bit number");
    out = *number;
  }
  return {};
}

// A missing key refuses the document unless the field may be missing; unknown keys are
// ignored.
template <StoredRecord Record>
Result<Record> read_record(const Json& json) {
  constexpr std::string_view where = app_data_fields::Fields<Record>::where;
  if (!json.is_object()) return fail(std::string(where) + " is not an object");
  // Starts from the defaults, so a field that is skipped keeps them: without
  // "keepRunningAfterLastWindow" the setting reads as true.
  Record record;
  // for_each_field cannot be left early, so the first failure stays here and the remaining fields
  // are passed over. With two bad fields, the one earlier in the list is reported.
  Status status;
  for_each_field<Record>([&](const auto& field) {
    if (!status) return;
    auto it = json.find(field.key);
    if (it == json.end()) {
      if (field.presence == Presence::required) status = refuse(where, field.key, "is missing");
      return;
    }
    status = read_value(*it, where, field.key, record.*(field.member));
  });
  if (!status) return fail(std::move(status).error());
  return record;
}

}  // namespace

// Text that does not parse stops at the first step. Valid JSON of another shape is refused by the
// second: "[]" gives "document is not an object".
Result<AppDataSnapshot> parse_app_data_document(std::string_view text) {
  Json json = NIMBRA_TRY(parse_json_strict(text));
  return read_record<AppDataSnapshot>(json);
}

}  // namespace nimbra
