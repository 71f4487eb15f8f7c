/*
 * Pins the JSON form of the application-data document in both directions. The AppDataJson tests
 * turn records into trees or text and compare key order, spellings and bytes; the AppDataReader
 * tests change a small valid document and ask whether the parser takes it. Two ways out of a
 * snapshot run side by side: serialize_app_data_document writes text directly, while to_json
 * followed by to_pretty_json goes through a tree, and their results must agree. Text read back by
 * parse_app_data_document is compared with the snapshot it came from. The tests share no mutable
 * state.
 */
#include "storage/app_data_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_data_test_support.h"

namespace nimbra {
namespace {

using testing::bookmark_json;
using testing::category_json;
using testing::empty_document;
using testing::history_json;

// Lists keys in iteration order, so comparing the result with a vector checks order as well as
// names. The expected lists here are not alphabetical (id, url, title), so a Json type that sorted
// its keys would fail.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(AppDataJson, RecordsKeepTheirKeyOrderAndSpellings) {
  // Fields go in by position: id, url, title, favicon, creation time, category, position. Both
  // optionals are left empty to see what becomes of their keys.
  Bookmark bookmark{"b-1-1", "https://a.example/", "A", std::nullopt, 5, std::nullopt, 2};
  Json json = to_json(bookmark);
  EXPECT_EQ(keys_of(json), (std::vector<std::string>{"id", "url", "title", "faviconUrl",
                                                      "createdAt", "categoryId", "position"}));
  // An empty optional is written as null and its key stays, which is why the list above still has
  // seven keys.
  EXPECT_TRUE(json["faviconUrl"].is_null());
  EXPECT_TRUE(json["categoryId"].is_null());

  EXPECT_EQ(keys_of(to_json(BookmarkCategory{"c-1-1", "T", 0, 1})),
            (std::vector<std::string>{"id", "title", "position", "createdAt"}));
  EXPECT_EQ(keys_of(to_json(HistoryEntry{"h-1-1", "https://a.example/", "A", 1})),
            (std::vector<std::string>{"id", "url", "title", "visitedAt"}));

  AppSettings settings{SearchEngine::DuckDuckGo, "Ctrl+B", ThemePreference::Dark, false};
  // The compact dump compares values as well as keys: engine and theme come out as lower-case
  // words, and false is a JSON boolean, not text.
  EXPECT_EQ(to_json(settings).dump(),
            R"({"searchEngine":"duckduckgo","shortcut":"Ctrl+B","themePreference":"dark",)"
            R"("keepRunningAfterLastWindow":false})");
  // A default snapshot still has its six top-level keys; empty lists are written and not left out.
  EXPECT_EQ(keys_of(to_json(AppDataSnapshot{})),
            (std::vector<std::string>{"version", "defaultBookmarksSeedVersion", "bookmarks",
                                      "bookmarkCategories", "history", "settings"}));
}

TEST(AppDataJson, EnumerationSpellingsAreExactAndCaseSensitive) {
  // These are the spellings stored in the file. A near miss such as Google yields no value instead
  // of a fallback, in line with the reader case further down that refuses a search engine in
  // capitals.
  EXPECT_EQ(search_engine_from_string("google"), SearchEngine::Google);
  EXPECT_EQ(search_engine_from_string("bing"), SearchEngine::Bing);
  EXPECT_EQ(search_engine_from_string("duckduckgo"), SearchEngine::DuckDuckGo);
  EXPECT_FALSE(search_engine_from_string("Google"));
  EXPECT_FALSE(search_engine_from_string("DuckDuckGo"));
  EXPECT_EQ(theme_preference_from_string("light"), ThemePreference::Light);
  EXPECT_FALSE(theme_preference_from_string("Dark"));
  // Empty text does not stand for the system theme; that default is for an absent key.
  EXPECT_FALSE(theme_preference_from_string(""));
}

TEST(AppDataJson, TheFileIsPrettyWithTwoSpacesAndNonAsciiAsItIs) {
  AppDataSnapshot snapshot;
  snapshot.default_bookmarks_seed_version = 1;
  snapshot.bookmark_categories.push_back({"default-bookmarks", "默认收藏夹", 0, 7});
  auto text = serialize_app_data_document(snapshot);
  ASSERT_TRUE(text);
  // The comparison covers the exact bytes: two spaces per level, empty arrays as [] on one line,
  // Chinese titles as raw UTF-8, and no newline after the last brace. The settings were not
  // touched above, so their values here also check the defaults of AppDataSnapshot.
  EXPECT_EQ(*text,
            "{\n"
            "  \"version\": 2,\n"
            "  \"defaultBookmarksSeedVersion\": 1,\n"
            "  \"bookmarks\": [],\n"
            "  \"bookmarkCategories\": [\n"
            "    {\n"
            "      \"id\": \"default-bookmarks\",\n"
            "      \"title\": \"默认收藏夹\",\n"
            "      \"position\": 0,\n"
            "      \"createdAt\": 7\n"
            "    }\n"
            "  ],\n"
            "  \"history\": [],\n"
            "  \"settings\": {\n"
            "    \"searchEngine\": \"bing\",\n"
            "    \"shortcut\": \"Command+Option+B\",\n"
            "    \"themePreference\": \"system\",\n"
            "    \"keepRunningAfterLastWindow\": true\n"
            "  }\n"
            "}");
}

TEST(AppDataJson, WrittenDocumentsReadBackEqual) {
  AppDataSnapshot snapshot;
  // The largest 64-bit time and 32-bit position must survive the trip. A reader that went through
  // double is exact only up to 2^53 and could not give UINT64_MAX back.
  snapshot.bookmarks.push_back(
      {"b-1-1", "https://a.example/", "标题", "https://a.example/favicon.ico",
       UINT64_MAX, "c-1-2", UINT32_MAX});
  snapshot.bookmark_categories.push_back({"c-1-2", "分类", 0, 1});
  // Quotes and a backslash need escaping on the way out and unescaping on the way in; the emoji is
  // a four-byte UTF-8 sequence.
  snapshot.history.push_back({"h-1-3", "https://a.example/", "\"quoted\" \\ 😀", 9});
  snapshot.settings = {SearchEngine::Google, "Alt+Space", ThemePreference::Light, false};
  auto text = serialize_app_data_document(snapshot);
  ASSERT_TRUE(text);
  auto read = parse_app_data_document(*text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, snapshot);
}

// The file is written without building the JSON tree: its bytes, and its refusal of text
// that is not UTF-8, are those of the tree's pretty form.
TEST(AppDataJson, TheWrittenFileIsThePrettyFormOfItsTree) {
  struct Case {
    const char* name;
    // Gets a snapshot that starts as the default document, so a case that does nothing stands for
    // the empty one.
    std::function<void(AppDataSnapshot&)> fill;
  };
  const Case cases[] = {
      {"empty", [](AppDataSnapshot&) {}},
      {"every record and field",
       [](AppDataSnapshot& s) {
         s.default_bookmarks_seed_version = UINT32_MAX;
         s.bookmarks.push_back({"b-1", "https://a.example/", "标题", "https://a.example/favicon.ico", UINT64_MAX,
                                "c-1", UINT32_MAX});
         s.bookmarks.push_back({"b-2", "https://b.example/", "", std::nullopt, 0, std::nullopt, 0});
         s.bookmark_categories.push_back({"c-1", "分类", 3, 4});
         s.history.push_back({"h-1", "https://a.example/?q=1&r=2", "😀 \u0041", 9});
         s.settings = {SearchEngine::DuckDuckGo, "Alt+Space", ThemePreference::Dark, false};
       }},
      {"every escape",
       [](AppDataSnapshot& s) {
         std::string all;
         // Runs from 1 to 127, so the title holds each ASCII character but NUL. The next line
         // repeats the quote, backslash and slash and ends with a two-byte character; NUL is left
         // to the shortcut.
         for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
         s.history.push_back({"h-1", "https://a.example/", all + "\"\\/\x7f\xc3\xa9", 1});
         // The length of 3 is needed: built from the literal alone, the string would stop at the
         // NUL and hold one letter.
         s.settings.shortcut = std::string("a\0b", 3);
       }},
      {"an escape at every offset of long text (the writer passes eight bytes at a time)",
       [](AppDataSnapshot& s) {
         const std::string base = "abcdefgh\xc3\xa9ijklmnopqrstuvwxyz";
         for (char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
           for (size_t at = 0; at <= base.size(); ++at) {
             std::string title = base;
             title.insert(at, 1, special);
             s.history.push_back({"h-" + std::to_string(s.history.size()), "https://a.example/", title, 1});
           }
         }
       }},
      {"not UTF-8", [](AppDataSnapshot& s) { s.bookmarks.push_back({"b-1", "https://a.example/", "\xc3(", {}, 1, {}, 0}); }},
      {"not UTF-8 after a long ASCII run",
       [](AppDataSnapshot& s) { s.bookmarks.push_back({"b-1", "https://a.example/", "0123456789abcdef\xff", {}, 1, {}, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppDataSnapshot snapshot;
    c.fill(snapshot);
    auto written = serialize_app_data_document(snapshot);
    auto tree = to_pretty_json(to_json(snapshot));
    // Both must accept or both must refuse. The check has to be fatal, because the branch below
    // reads *written on the strength of tree having a value. For titles that are not UTF-8, such
    // as 0xC3 followed by a bracket where a continuation byte must come, the two error texts are
    // compared instead.
    ASSERT_EQ(written.has_value(), tree.has_value());
    if (tree) {
      EXPECT_EQ(*written, *tree);
    } else {
      EXPECT_EQ(written.error(), tree.error());
    }
  }
}

// The bytes a document of every record and field is written as, kept from before the
// records' fields were listed once: the file must not change shape.
constexpr const char* kEveryFieldFile = R"json({
  "version": 2,
  "defaultBookmarksSeedVersion": 1,
  "bookmarks": [
    {
      "id": "b-1",
      "url": "https://a.example/",
      "title": "标题 \"q\"",
      "faviconUrl": "https://a.example/favicon.ico",
      "createdAt": 1700000000000,
      "categoryId": "c-1",
      "position": 3
    },
    {
      "id": "b-2",
      "url": "https://b.example/",
      "title": "",
      "faviconUrl": null,
      "createdAt": 1,
      "categoryId": null,
      "position": 0
    }
  ],
  "bookmarkCategories": [
    {
      "id": "c-1",
      "title": "分类",
      "position": 0,
      "createdAt": 2
    }
  ],
  "history": [
    {
      "id": "h-1",
      "url": "https://a.example/?q=1&r=2",
      "title": "tab\there",
      "visitedAt": 9
    }
  ],
  "settings": {
    "searchEngine": "duckduckgo",
    "shortcut": "Alt+Space",
    "themePreference": "dark",
    "keepRunningAfterLastWindow": false
  }
})json";

// Compares with fixed text and not with another result of the code. The test above would still
// pass if the writer and the tree changed in the same way, say by renaming a key in both; this one
// would not. The fixed text is then parsed too, so files already written in this shape must stay
// readable.
TEST(AppDataJson, AFileOfEveryFieldKeepsItsBytesAndReadsBackEqual) {
  AppDataSnapshot snapshot;
  snapshot.default_bookmarks_seed_version = 1;
  snapshot.bookmarks.push_back(
      {"b-1", "https://a.example/", "标题 \"q\"", "https://a.example/favicon.ico", 1700000000000, "c-1", 3});
  // This bookmark has neither icon nor category, which is why the expected text holds null for
  // both keys.
  snapshot.bookmarks.push_back({"b-2", "https://b.example/", "", std::nullopt, 1, std::nullopt, 0});
  snapshot.bookmark_categories.push_back({"c-1", "分类", 0, 2});
  snapshot.history.push_back({"h-1", "https://a.example/?q=1&r=2", "tab\there", 9});
  snapshot.settings = {SearchEngine::DuckDuckGo, "Alt+Space", ThemePreference::Dark, false};

  auto written = serialize_app_data_document(snapshot);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, kEveryFieldFile);
  auto tree = to_pretty_json(to_json(snapshot));
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(*tree, kEveryFieldFile);
  auto read = parse_app_data_document(kEveryFieldFile);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, snapshot);
}

// One change to an otherwise valid document, and whether the reader must accept it.
struct ReaderCase {
  // Names the case in the failure message, since the loop sets no SCOPED_TRACE.
  const char* name;
  // Edits a document that already has one bookmark, one category and one history entry, so index 0
  // exists in each list.
  std::function<void(Json&)> change;
  bool accepted;
};

TEST(AppDataReader, RequiredKeysTypesAndNumberRangesDecideTheWholeFile) {
  // Builds a new document for each case, so one change cannot leak into the next.
  auto with_records = [] {
    Json document = empty_document();
    document["bookmarks"].push_back(bookmark_json("b-1", "https://a.example/", "A"));
    document["bookmarkCategories"].push_back(category_json("c-1", "C", 0));
    document["history"].push_back(history_json("h-1", "https://a.example/", "A"));
    return document;
  };
  // One bad member refuses the whole document, unlike the record-by-record cleaning that the store
  // does on load. Numbers must be whole, not negative and within the width of their field:
  // position 4294967295 is accepted, 4294967296 is refused and does not wrap to 0. Leaving out an
  // optional key is fine, but a key that is present must have a fitting type, so
  // bookmarkCategories may be missing yet not null.
  const std::vector<ReaderCase> cases = {
      {"unchanged", [](Json&) {}, true},
      {"unknown keys everywhere", [](Json& d) {
         // Extra members are ignored at the top level, in a record and in the settings.
         d["extra"] = 1;
         d["bookmarks"][0]["extra"] = "x";
         d["settings"]["extra"] = true;
       }, true},
      {"no version", [](Json& d) { d.erase("version"); }, false},
      {"no bookmarks", [](Json& d) { d.erase("bookmarks"); }, false},
      {"no history", [](Json& d) { d.erase("history"); }, false},
      {"no settings", [](Json& d) { d.erase("settings"); }, false},
      {"no seed version", [](Json& d) { d.erase("defaultBookmarksSeedVersion"); }, true},
      {"no categories", [](Json& d) { d.erase("bookmarkCategories"); }, true},
      {"null categories", [](Json& d) { d["bookmarkCategories"] = nullptr; }, false},
      {"negative version", [](Json& d) { d["version"] = -2; }, false},
      {"fractional version", [](Json& d) { d["version"] = 2.5; }, false},
      {"version as text", [](Json& d) { d["version"] = "2"; }, false},
      {"seed version beyond 32 bits", [](Json& d) { d["defaultBookmarksSeedVersion"] = 4294967296ULL; }, false},
      {"position at the 32-bit limit", [](Json& d) { d["bookmarks"][0]["position"] = 4294967295ULL; }, true},
      {"position beyond 32 bits", [](Json& d) { d["bookmarks"][0]["position"] = 4294967296ULL; }, false},
      {"createdAt at the 64-bit limit", [](Json& d) { d["bookmarks"][0]["createdAt"] = UINT64_MAX; }, true},
      {"createdAt negative", [](Json& d) { d["bookmarks"][0]["createdAt"] = -1; }, false},
      {"bookmark without id", [](Json& d) { d["bookmarks"][0].erase("id"); }, false},
      {"bookmark without url", [](Json& d) { d["bookmarks"][0].erase("url"); }, false},
      {"bookmark without title", [](Json& d) { d["bookmarks"][0].erase("title"); }, false},
      {"bookmark without createdAt", [](Json& d) { d["bookmarks"][0].erase("createdAt"); }, false},
      {"bookmark without optional keys", [](Json& d) {
         // Position is optional in a bookmark but required in a category, as the case that erases
         // it there shows.
         d["bookmarks"][0].erase("faviconUrl");
         d["bookmarks"][0].erase("categoryId");
         d["bookmarks"][0].erase("position");
       }, true},
      {"bookmark title a number", [](Json& d) { d["bookmarks"][0]["title"] = 5; }, false},
      {"favicon a number", [](Json& d) { d["bookmarks"][0]["faviconUrl"] = 5; }, false},
      {"bookmark not an object", [](Json& d) { d["bookmarks"][0] = "b-1"; }, false},
      {"category without position", [](Json& d) { d["bookmarkCategories"][0].erase("position"); }, false},
      {"category without createdAt", [](Json& d) { d["bookmarkCategories"][0].erase("createdAt"); }, false},
      {"history without visitedAt", [](Json& d) { d["history"][0].erase("visitedAt"); }, false},
      {"history not an array", [](Json& d) { d["history"] = Json::object(); }, false},
      {"settings without searchEngine", [](Json& d) { d["settings"].erase("searchEngine"); }, false},
      {"settings without shortcut", [](Json& d) { d["settings"].erase("shortcut"); }, false},
      {"settings without theme and keep-running", [](Json& d) {
         // Of the four settings these two may be missing; searchEngine and shortcut may not.
         d["settings"].erase("themePreference");
         d["settings"].erase("keepRunningAfterLastWindow");
       }, true},
      {"search engine in capitals", [](Json& d) { d["settings"]["searchEngine"] = "Google"; }, false},
      {"unknown theme", [](Json& d) { d["settings"]["themePreference"] = "blue"; }, false},
      {"keep-running as text", [](Json& d) { d["settings"]["keepRunningAfterLastWindow"] = "true"; }, false},
  };
  for (const ReaderCase& c : cases) {
    Json document = with_records();
    c.change(document);
    // Goes through text, so the parser sees the document as it would come from a file.
    auto read = parse_app_data_document(document.dump());
    // On a refusal the reader's own error is added, which tells a wrong refusal from a wrong
    // acceptance.
    EXPECT_EQ(read.has_value(), c.accepted) << c.name << (read ? "" : ": " + read.error());
  }
}

TEST(AppDataReader, MissingOptionalKeysTakeTheirDefaults) {
  auto read = parse_app_data_document(R"({
    "version": 2, "history": [],
    "bookmarks": [{"id": "b-1", "url": "https://a.example/", "title": "A", "createdAt": 3}],
    "settings": {"searchEngine": "google", "shortcut": "Alt+B"}})");
  ASSERT_TRUE(read) << read.error();
  // With 0 the seed is still due, so the store adds the default bookmarks when it loads a file
  // without this key.
  EXPECT_EQ(read->default_bookmarks_seed_version, 0u);
  EXPECT_TRUE(read->bookmark_categories.empty());
  // at(0) throws on an empty list, so a lost bookmark fails the test instead of reading past the
  // end.
  EXPECT_EQ(read->bookmarks.at(0), (Bookmark{"b-1", "https://a.example/", "A", std::nullopt, 3,
                                             std::nullopt, 0}));
  EXPECT_EQ(read->settings, (AppSettings{SearchEngine::Google, "Alt+B", ThemePreference::System, true}));
}

TEST(AppDataReader, DuplicateKeysAndTrailingTextRefuseTheFile) {
  // Must be accepted as it stands, so that the refusals below come from what is added or cut.
  const std::string valid = empty_document().dump();
  EXPECT_TRUE(parse_app_data_document(valid));
  EXPECT_TRUE(parse_app_data_document(valid + " \n\t"));
  EXPECT_FALSE(parse_app_data_document(valid + "x"));
  EXPECT_FALSE(parse_app_data_document(valid + "{}"));
  // Both values are 2, yet the file is refused: the repeat itself is the error, not a conflict.
  // The next case repeats a key one level down, in the settings.
  EXPECT_FALSE(parse_app_data_document(R"({"version": 2, "version": 2, "bookmarks": [],
      "history": [], "settings": {"searchEngine": "bing", "shortcut": "A"}})"));
  EXPECT_FALSE(parse_app_data_document(R"({"version": 2, "bookmarks": [], "history": [],
      "settings": {"searchEngine": "bing", "shortcut": "A", "shortcut": "B"}})"));
  EXPECT_FALSE(parse_app_data_document("[]"));
  // Half the text ends before the outer brace closes, as after an interrupted write.
  EXPECT_FALSE(parse_app_data_document(valid.substr(0, valid.size() / 2)));
}

}  // namespace
}  // namespace nimbra
