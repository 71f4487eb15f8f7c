/*
 * Drives AppDataStore against files in a fixture directory, with a clock set by hand. The loading
 * tests put a document in place, load it and compare the snapshot in memory with the bytes on disk
 * and the names in the directory, since a load may seed, migrate, clean or leave alone. The
 * changing tests pass callbacks to mutate and check that memory and file move together or not at
 * all. The file must be in place before the load; text written afterwards serves as a marker for
 * unwanted writes. The last tests cover record ids and time.
 */
#include "storage/app_data_store.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_data_test_support.h"
#include "storage/default_bookmarks.h"
#include "storage/validation.h"

namespace nimbra {
namespace {

using testing::AppDataFixture;
using testing::bookmark_json;
using testing::category_json;
using testing::empty_document;
using testing::history_json;

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Copies the store's data out for comparison. A failed snapshot is recorded as a test failure and
// replaced by the default document, so an error result is not dereferenced; the message is read
// only when the check fails.
AppDataSnapshot snapshot_of(const AppDataStore& store) {
  auto snapshot = store.snapshot();
  EXPECT_TRUE(snapshot) << snapshot.error();
  return snapshot ? *snapshot : AppDataSnapshot{};
}

// Reads the disk and not the store, so equality with snapshot_of shows that the data was really
// written. A parse failure is handled as in snapshot_of.
AppDataSnapshot parse_file(const AppDataFixture& fixture) {
  auto parsed = parse_app_data_document(fixture.file_bytes());
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? *parsed : AppDataSnapshot{};
}

// Sorted because directory_iterator gives no fixed order. Subdirectories are listed too, which the
// test with a directory in place of the file relies on.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --- Loading -------------------------------------------------------------------------

TEST(AppDataLoad, AFreshInstallWritesTheSeededDocument) {
  AppDataFixture fixture;
  // Set before loading: the seed stamps this time on the category, the bookmarks and their ids.
  fixture.clock().set(1'700'000'000'123);
  auto store = fixture.load();

  AppDataSnapshot data = snapshot_of(*store);
  EXPECT_EQ(data.version, 2u);
  EXPECT_EQ(data.default_bookmarks_seed_version, 1u);
  ASSERT_EQ(data.bookmark_categories.size(), 1u);
  EXPECT_EQ(data.bookmark_categories[0],
            (BookmarkCategory{"default-bookmarks", "默认收藏夹", 0, 1'700'000'000'123}));

  // The loop takes the table as the expected value, so seeded order and position both follow the
  // table index, 0 to 20.
  auto table = default_bookmark_table();
  ASSERT_EQ(table.size(), 21u);
  ASSERT_EQ(data.bookmarks.size(), 21u);
  std::set<std::string> ids;
  for (size_t i = 0; i < table.size(); ++i) {
    const Bookmark& bookmark = data.bookmarks[i];
    EXPECT_EQ(bookmark.title, table[i].title);
    EXPECT_EQ(bookmark.url, table[i].url);
    // validate_url returns the normalised address, so equality means that validating the stored
    // one again would not alter it.
    EXPECT_EQ(validate_url(bookmark.url), bookmark.url) << "stored in normalised form";
    EXPECT_TRUE(bookmark.url.starts_with("https://"));
    EXPECT_EQ(bookmark.favicon_url, derive_favicon_url(bookmark.url));
    EXPECT_EQ(bookmark.category_id, "default-bookmarks");
    EXPECT_EQ(bookmark.position, i);
    EXPECT_EQ(bookmark.created_at, 1'700'000'000'123u);
    EXPECT_TRUE(bookmark.id.starts_with("b-1700000000123-")) << bookmark.id;
    EXPECT_TRUE(validate_record_id(bookmark.id));
    ids.insert(bookmark.id);
  }
  // The 21 ids share one time, so it is the part after it that must tell them apart; a set of 21
  // shows that no two collide.
  EXPECT_EQ(ids.size(), 21u);
  // A literal beside the comparison with the table, which by itself could not notice a change in
  // the table.
  EXPECT_EQ(data.bookmarks[7].url, "https://poki.com/zh/");
  EXPECT_TRUE(data.history.empty());
  EXPECT_EQ(data.settings, AppSettings{});

  EXPECT_EQ(parse_file(fixture), data);
  // Stronger than the parsed comparison above: the bytes must be those the serializer gives for
  // the data in memory.
  EXPECT_EQ(fixture.file_bytes(), *serialize_app_data_document(data));
  EXPECT_EQ(files_in(fixture.dir()), std::vector<std::filesystem::path>{"app-data.json"})
      << "no temporary file is left behind";
}

TEST(AppDataLoad, TheSeedRunsOnceAndDeletedDefaultsStayDeleted) {
  AppDataFixture fixture;
  // No file exists yet, so this load creates the seeded one that is edited next.
  fixture.load();
  Json document = fixture.file_json();
  document["bookmarks"].erase(0);  // the user deleted the first default bookmark
  fixture.write_document(document);
  const std::string before = fixture.file_bytes();

  auto store = fixture.load();
  // 21 defaults less the deleted one. The seed version in the file decides whether the seed runs,
  // not which default bookmarks are present.
  EXPECT_EQ(snapshot_of(*store).bookmarks.size(), 20u);
  EXPECT_EQ(fixture.file_bytes(), before) << "a current, seeded file is not rewritten";
}

TEST(AppDataLoad, MissingOptionalKeysLoadAndTheSeedRunsAndRewrites) {
  AppDataFixture fixture;
  Json document = empty_document();
  // Without the seed version the file counts as unseeded, so the seed runs although there are
  // bookmarks already.
  document.erase("bookmarkCategories");
  document.erase("defaultBookmarksSeedVersion");
  document["bookmarks"].push_back(bookmark_json("b-own", "https://www.zhihu.com/", "我的知乎"));
  document["bookmarks"].push_back(bookmark_json("b-two", "https://own.example/", "Own", std::nullopt, 1));
  auto store = fixture.load(document);

  AppDataSnapshot data = snapshot_of(*store);
  EXPECT_EQ(data.default_bookmarks_seed_version, 1u);
  ASSERT_EQ(data.bookmark_categories.size(), 1u);
  ASSERT_EQ(data.bookmarks.size(), 2u + 20u) << "the bookmarked Zhihu page is not seeded again";
  EXPECT_EQ(data.bookmarks[0].title, "我的知乎");
  EXPECT_EQ(data.bookmarks[0].category_id, std::nullopt);
  for (size_t i = 2; i < data.bookmarks.size(); ++i) {
    // One default is skipped because its URL is bookmarked already, and the numbering goes on
    // without it: indexes 2 to 21 get positions 0 to 19. The two bookmarks from the file have no
    // category and so take no place in this one.
    EXPECT_EQ(data.bookmarks[i].position, i - 2) << "seeded positions have no gap";
  }
  EXPECT_EQ(parse_file(fixture), data);
}

TEST(AppDataLoad, TheSeedPutsTheBuiltInCategoryFirstAndContinuesItsPositions) {
  AppDataFixture fixture;
  Json document = empty_document();
  // empty_document is marked as seeded, so this must go back to 0 for the seed to run.
  document["defaultBookmarksSeedVersion"] = 0;
  document["bookmarkCategories"].push_back(category_json("c-b", "B", 1));
  document["bookmarkCategories"].push_back(category_json("c-a", "A", 0));
  document["bookmarks"].push_back(
      bookmark_json("b-x", "https://x.example/", "X", "default-bookmarks", 0));
  // The built-in category is here already, with a title and place of its own; the seed must reuse
  // it and not add a second.
  document["bookmarkCategories"].push_back(category_json("default-bookmarks", "Mine", 5));
  auto store = fixture.load(document);

  AppDataSnapshot data = snapshot_of(*store);
  ASSERT_EQ(data.bookmark_categories.size(), 3u);
  EXPECT_EQ(data.bookmark_categories[0].id, "c-a");
  EXPECT_EQ(data.bookmark_categories[2].id, "default-bookmarks") << "an existing one keeps its place";
  EXPECT_EQ(data.bookmark_categories[2].title, "Mine");
  ASSERT_EQ(data.bookmarks.size(), 22u);
  // One stored bookmark and 21 defaults make 22. The stored one holds position 0, so the seeded
  // ones run from 1 to 21.
  EXPECT_EQ(data.bookmarks[1].position, 1u) << "after the category's existing bookmark";
  EXPECT_EQ(data.bookmarks[21].position, 21u);

  // Without the built-in category the seed adds it in front, and the others move back by one: c-a
  // from 0 to 1, c-b from 1 to 2.
  AppDataFixture without;
  Json other = empty_document();
  other["defaultBookmarksSeedVersion"] = 0;
  other["bookmarkCategories"].push_back(category_json("c-b", "B", 1));
  other["bookmarkCategories"].push_back(category_json("c-a", "A", 0));
  auto seeded = without.load(other);
  std::vector<std::string> order;
  for (const auto& category : snapshot_of(*seeded).bookmark_categories) {
    // Joins id and position so that one comparison checks both.
    order.push_back(category.id + "@" + std::to_string(category.position));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"default-bookmarks@0", "c-a@1", "c-b@2"}));
}

TEST(AppDataLoad, AVersion1FileIsMigratedSeededAndWrittenAsVersion2) {
  AppDataFixture fixture;
  Json document = empty_document();
  document["version"] = 1;
  document.erase("defaultBookmarksSeedVersion");
  // Categories of a version 1 file do not survive the migration: c-old is gone afterwards and its
  // bookmarks are uncategorised.
  document["bookmarkCategories"].push_back(category_json("c-old", "Old", 0));
  document["bookmarks"].push_back(bookmark_json("b-1", "https://one.example/", "One", "c-old", 4));
  document["bookmarks"].push_back(bookmark_json("b-2", "https://two.example/", "Two", "c-old", 0));
  document["bookmarks"].push_back(bookmark_json("b-3", "https://three.example/", "Three"));
  auto store = fixture.load(document);

  AppDataSnapshot data = snapshot_of(*store);
  EXPECT_EQ(data.version, 2u);
  ASSERT_EQ(data.bookmark_categories.size(), 1u);
  EXPECT_EQ(data.bookmark_categories[0].id, "default-bookmarks");
  // Positions are numbered anew from the order in the file, not sorted by their old values: b-1
  // had 4 and b-2 had 0, yet they become 0 and 1. The 21 defaults then follow, which makes 24.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(data.bookmarks[i].category_id, std::nullopt);
    EXPECT_EQ(data.bookmarks[i].position, i) << "stored order";
  }
  EXPECT_EQ(data.bookmarks.size(), 24u);
  EXPECT_EQ(fixture.file_json()["version"], 2);
  EXPECT_EQ(parse_file(fixture), data);
}

TEST(AppDataLoad, AVersion1FileAlreadySeededIsStillRewritten) {
  AppDataFixture fixture;
  Json document = empty_document();
  document["version"] = 1;
  document["bookmarks"].push_back(bookmark_json("b-1", "https://one.example/", "One", "c-x", 9));
  // The seed version is left in place, so nothing is seeded and the migration alone must cause the
  // write. The stored position 9 becomes 0.
  auto store = fixture.load(document);
  EXPECT_EQ(snapshot_of(*store).bookmarks.size(), 1u);
  EXPECT_EQ(fixture.file_json()["version"], 2);
  EXPECT_EQ(fixture.file_json()["bookmarks"][0]["position"], 0);
}

// Files that cannot be used start from the empty, unseeded document and stay exactly as
// they are until the next change.
TEST(AppDataLoad, UnusableFilesGiveTheDefaultDocumentAndStayUntouched) {
  const std::string valid = empty_document().dump(2);
  Json version3 = empty_document();
  version3["version"] = 3;
  Json version0 = empty_document();
  version0["version"] = 0;
  Json with_bookmark = empty_document();
  with_bookmark["bookmarks"].push_back(bookmark_json("b-1", "https://a.example/", "A"));
  std::string duplicated = with_bookmark.dump(2);
  // A replace of length 0 inserts: a second version key lands just before history, with the same
  // value as the first.
  duplicated.replace(duplicated.find("\"history\""), 0, "\"version\": 2,\n  ");
  std::string invalid_utf8 = with_bookmark.dump(2);
  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte.
  invalid_utf8.replace(invalid_utf8.find("\"A\""), 3, "\"A\xC3\x28\"");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"version 3", version3.dump(2)},
      {"version 0", version0.dump(2)},
      {"truncated", with_bookmark.dump(2).substr(0, 120)},
      {"duplicated key", duplicated},
      {"invalid UTF-8", invalid_utf8},
      {"empty", ""},
      {"trailing garbage", valid + "\n}"},
      {"not an object", "[1, 2]"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    AppDataFixture fixture;
    testing::write_file(fixture.path(), bytes);
    auto store = fixture.load();
    // A missing file would be seeded with 21 bookmarks; an unusable one must not be, or the
    // defaults would be mixed up with data that could not be read.
    EXPECT_EQ(snapshot_of(*store), AppDataSnapshot{}) << "empty and not seeded";
    EXPECT_EQ(fixture.file_bytes(), bytes);
    EXPECT_EQ(store->history()->size(), 0u);
    EXPECT_EQ(fixture.file_bytes(), bytes) << "reading changes nothing";

    // The next change replaces the file, and the bytes it could not read are kept beside it.
    fixture.clock().set(1'700'000'000'500);
    store->record_visit(1, "https://visited.example/", "Visited");
    AppDataSnapshot written = parse_file(fixture);
    EXPECT_EQ(written.history.size(), 1u);
    // A change does not run the seed, so the new file still says 0.
    EXPECT_EQ(written.default_bookmarks_seed_version, 0u);
    EXPECT_EQ(testing::read_file(fixture.dir() / "app-data.json.unreadable-1700000000500"), bytes);

    // Only once: later changes just replace the file.
    store->record_visit(1, "https://again.example/", "Again");
    // The document and the one kept copy make two; a copy for the second visit would make three.
    EXPECT_EQ(files_in(fixture.dir()).size(), 2u);
  }
}

TEST(AppDataLoad, ADirectoryInPlaceOfTheFileIsUnreadableNotMissing) {
  AppDataFixture fixture;
  std::filesystem::create_directory(fixture.path());
  auto store = fixture.load();
  // Seeding would have put 21 bookmarks here, so the empty document shows that the path was not
  // taken for a missing file.
  EXPECT_EQ(snapshot_of(*store), AppDataSnapshot{});
  EXPECT_TRUE(std::filesystem::is_directory(fixture.path()));
  EXPECT_EQ(files_in(fixture.dir()).size(), 1u);
}

TEST(AppDataLoad, InvalidRecordsAreDroppedAndTheRestCleaned) {
  AppDataFixture fixture;
  Json document = empty_document();
  auto& bookmarks = document["bookmarks"];
  bookmarks.push_back(bookmark_json("b-1", " HTTPS://A.EXAMPLE ", "  A  ", "c-gone", 3));
  bookmarks.push_back(bookmark_json("b-2", "https://a.example/", "Same URL"));
  // The first record with an id wins, even though this one has a URL of its own.
  bookmarks.push_back(bookmark_json("b-1", "https://b.example/", "Same id"));
  // This record and the next three are dropped for one reason each: an ftp address, a blank title,
  // a space in the id, a creation time of 0.
  bookmarks.push_back(bookmark_json("b-3", "ftp://c.example/", "Not web"));
  bookmarks.push_back(bookmark_json("b-4", "https://d.example/", "   "));
  bookmarks.push_back(bookmark_json("b 5", "https://e.example/", "Bad id"));
  bookmarks.push_back(bookmark_json("b-6", "https://f.example/", "Never created", std::nullopt, 0, 0));
  bookmarks.push_back(bookmark_json("b-7", "https://u@g.example:8443/p?q#f", "Icon", "bad id!", 1));
  // Edits the bookmark just added, so it must follow that push_back. An unusable icon does not
  // cost the record: it is replaced by one derived from the page, which keeps user, host and port
  // but not path, query or fragment.
  bookmarks.back()["faviconUrl"] = "ftp://g.example/icon.png";
  bookmarks.push_back(bookmark_json("b-8", "https://h.example/", "Good icon", "c-1", 7));
  bookmarks.back()["faviconUrl"] = "HTTPS://CDN.EXAMPLE/i.png";
  bookmarks.push_back(bookmark_json("b-9", "https://i.example/", "Second in c-1", "c-1", 7));
  auto& categories = document["bookmarkCategories"];
  categories.push_back(category_json("c-2", "  Second  ", 9));
  // The same position as c-2, so stored order decides: c-2 gets 0 and c-1 gets 1.
  categories.push_back(category_json("c-1", "First", 9));
  categories.push_back(category_json("c-1", "Duplicate id", 0));
  categories.push_back(category_json("c-3", "Never created", 0, 0));
  // A title of 65 characters is too long, and the category is dropped, not shortened.
  categories.push_back(category_json("c-4", repeat("x", 65), 0));
  auto& history = document["history"];
  // Title and URL are cleaned as for a bookmark, and http stays http.
  history.push_back(history_json("h-1", "HTTP://A.EXAMPLE", " A "));
  history.push_back(history_json("h-1", "https://b.example/", "Same id"));
  history.push_back(history_json("h-2", "https://a.example/", "Same URL is kept"));
  history.push_back(history_json("h-3", "about:blank", "Not web"));
  history.push_back(history_json("h-4", "https://c.example/", "Never visited", 0));
  // The cleaned data differs from this text, so a load that wrote it back would change the bytes
  // compared at the end.
  const std::string before = document.dump(2);
  auto store = fixture.load(document);

  AppDataSnapshot data = snapshot_of(*store);
  ASSERT_EQ(data.bookmark_categories.size(), 2u);
  EXPECT_EQ(data.bookmark_categories[0], (BookmarkCategory{"c-2", "Second", 0, 1000}));
  EXPECT_EQ(data.bookmark_categories[1], (BookmarkCategory{"c-1", "First", 1, 1000}));

  ASSERT_EQ(data.bookmarks.size(), 4u);
  // b-1 was stored with position 3 and b-7 with 1. Both end up uncategorised, so renumbering gives
  // b-7 position 0 and b-1 position 1, while the list itself keeps its stored order.
  EXPECT_EQ(data.bookmarks[0], (Bookmark{"b-1", "https://a.example/", "A",
                                         "https://a.example/favicon.ico", 1000, std::nullopt, 1}))
      << "uncategorised now, after the one stored with a lower position";
  EXPECT_EQ(data.bookmarks[1].id, "b-7");
  EXPECT_EQ(data.bookmarks[1].favicon_url, "https://u@g.example:8443/favicon.ico");
  EXPECT_EQ(data.bookmarks[1].category_id, std::nullopt);
  EXPECT_EQ(data.bookmarks[1].position, 0u);
  EXPECT_EQ(data.bookmarks[2].favicon_url, "https://cdn.example/i.png");
  EXPECT_EQ(data.bookmarks[2].position, 0u);
  EXPECT_EQ(data.bookmarks[3].position, 1u) << "equal positions keep their stored order";

  ASSERT_EQ(data.history.size(), 2u);
  EXPECT_EQ(data.history[0], (HistoryEntry{"h-1", "http://a.example/", "A", 1000}));
  EXPECT_EQ(data.history[1].id, "h-2");
  EXPECT_EQ(fixture.file_bytes(), before) << "repairs reach the disk only with the next change";
}

TEST(AppDataLoad, HistoryIsCappedAt500KeepingTheNewest) {
  AppDataFixture fixture;
  Json document = empty_document();
  for (int i = 0; i < 501; ++i) {
    // Times fall from 10000 to 9500, so the list is newest first already and the entry beyond the
    // limit is h-500. The shared URL is no reason to drop a visit.
    document["history"].push_back(history_json("h-" + std::to_string(i), "https://a.example/",
                                               "Visit " + std::to_string(i), 10'000 - i));
  }
  auto store = fixture.load(document);
  auto history = *store->history();
  ASSERT_EQ(history.size(), 500u);
  EXPECT_EQ(history.front().id, "h-0");
  EXPECT_EQ(history.back().id, "h-499");
}

TEST(AppDataLoad, AnUnusableStoredShortcutResetsAllSettings) {
  // The flag says whether the stored settings survive. A shortcut of 128 characters is kept; one
  // of 129, blanks alone or a control character resets the search engine, theme and keep-running
  // choice along with it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {repeat("a", 128), true},
      {repeat("a", 129), false},
      {"  ", false},
      {"Alt+\x01", false},
  };
  for (const auto& [shortcut, kept] : cases) {
    AppDataFixture fixture;
    Json document = empty_document();
    document["settings"] = {{"searchEngine", "google"}, {"shortcut", shortcut},
                            {"themePreference", "dark"}, {"keepRunningAfterLastWindow", false}};
    auto store = fixture.load(document);
    AppSettings expected = kept ? AppSettings{SearchEngine::Google, shortcut, ThemePreference::Dark, false}
                                : AppSettings{};
    // Prints the length, as the text itself may be long, blank or unprintable.
    EXPECT_EQ(*store->settings(), expected) << shortcut.size();
  }
  AppDataFixture trimmed;
  Json document = empty_document();
  // Blanks around a usable shortcut are trimmed and reset nothing.
  document["settings"]["shortcut"] = "  Alt+B\t";
  EXPECT_EQ(trimmed.load(document)->settings()->shortcut, "Alt+B");
}

TEST(AppDataLoad, AFailedFirstWriteDoesNotStopLoading) {
  testing::TempDir dir;
  testing::ManualClock clock;
  // A regular file stands where the document's directory would have to be, so the write cannot
  // succeed.
  testing::write_file(dir.path() / "file", "not a directory");
  auto store = AppDataStore::load(dir.path() / "file" / "app-data.json", clock);
  EXPECT_EQ(store->bookmarks()->size(), 21u) << "seeded in memory";
  EXPECT_EQ(testing::read_file(dir.path() / "file"), "not a directory");

  // The same obstacle stops a later change, which is reported and not kept: the shortcut is still
  // the default.
  auto changed = store->set_shortcut("Alt+X");
  ASSERT_FALSE(changed);
  EXPECT_FALSE(changed.error().empty());
  EXPECT_EQ(store->settings()->shortcut, "Command+Option+B");
}

// --- Changing ------------------------------------------------------------------------

TEST(AppDataMutate, AChangeIsOnDiskBeforeItIsReported) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  // The callback's own value, 7, comes back through mutate. The file is read right after the call,
  // so a write put off until later would be noticed.
  auto result = store->mutate([](AppDataSnapshot& data) -> Result<int> {
    data.settings.shortcut = "Alt+Z";
    return 7;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(parse_file(fixture).settings.shortcut, "Alt+Z");
  EXPECT_EQ(fixture.file_bytes(), *serialize_app_data_document(snapshot_of(*store)));
}

TEST(AppDataMutate, AFailedWriteLeavesMemoryAndFileAsBefore) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  const AppDataSnapshot before = snapshot_of(*store);
  const std::string bytes = fixture.file_bytes();

  fixture.block_writes();
  auto result = store->mutate([](AppDataSnapshot& data) -> Result<int> {
    // Touches two parts of the document, so a partial undo would show in the comparison with the
    // earlier snapshot.
    data.history.push_back({"h-1", "https://a.example/", "A", 1});
    data.settings.theme_preference = ThemePreference::Dark;
    return 1;
  });
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty()) << "the system's error text";
  EXPECT_EQ(snapshot_of(*store), before);
  EXPECT_EQ(fixture.file_bytes(), bytes);

  fixture.allow_writes();
  // A failed write must not leave the store unusable: once writing works again, a new change goes
  // through and memory and file agree.
  EXPECT_TRUE(store->mutate([](AppDataSnapshot& data) -> Result<int> {
    data.settings.theme_preference = ThemePreference::Light;
    return 1;
  }));
  EXPECT_EQ(parse_file(fixture), snapshot_of(*store));
}

TEST(AppDataMutate, AChangeThatFailsIsUndoneAndNotWritten) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  const AppDataSnapshot before = snapshot_of(*store);
  // Replaces the file after the load without the store's knowledge. A write by the store would
  // overwrite this marker, even one that put back equal data.
  testing::write_file(fixture.path(), "sentinel");
  auto result = store->mutate([](AppDataSnapshot& data) -> Result<int> {
    data.bookmarks.clear();
    // The data is already altered when the callback fails, so returning an error has to undo it.
    // The callback's message reaches the caller as it is.
    data.settings.shortcut = "half done";
    return fail("找不到收藏");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "找不到收藏");
  EXPECT_EQ(snapshot_of(*store), before);
  EXPECT_EQ(fixture.file_bytes(), "sentinel");
}

TEST(AppDataMutate, NothingToChangeSkipsTheWrite) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  testing::write_file(fixture.path(), "sentinel");
  // A callback that may find nothing to do returns a ChangeOutcome. mutate unwraps it, so the
  // caller gets the plain string and not the wrapper.
  auto result = store->mutate([](AppDataSnapshot&) -> Result<ChangeOutcome<std::string>> {
    return nothing_to_change(std::string("existing"));
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "existing");
  EXPECT_EQ(fixture.file_bytes(), "sentinel");
}

TEST(AppDataMutate, BrokenLocksReportTheirMessages) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  auto change = [](AppDataSnapshot&) -> Result<int> { return 1; };

  store->break_write_lock_for_test();
  EXPECT_EQ(store->mutate(change).error(), "应用数据写入锁不可用");
  EXPECT_EQ(store->set_shortcut("Alt+B").error(), "应用数据写入锁不可用");
  EXPECT_TRUE(store->settings()) << "readers take only the state lock";

  // A second store is needed because a change on the first one already fails with the write-lock
  // message.
  AppDataFixture other;
  auto second = other.load(empty_document());
  // With the state lock broken, readers fail as well as changes, and with the same message.
  second->break_state_lock_for_test();
  EXPECT_EQ(second->mutate(change).error(), "应用数据不可用");
  EXPECT_EQ(second->settings().error(), "应用数据不可用");
  EXPECT_EQ(second->bookmarks().error(), "应用数据不可用");
  EXPECT_EQ(second->categories().error(), "应用数据不可用");
  EXPECT_EQ(second->history().error(), "应用数据不可用");
}

TEST(AppDataMutate, AChangeThatThrowsBreaksTheStateLock) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  auto result = store->mutate([](AppDataSnapshot& data) -> Result<int> {
    data.settings.shortcut = "partly";
    // The exception does not leave mutate but becomes an error result. The data is partly changed
    // at this point, so later reads are refused too, while the file keeps its earlier shortcut.
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(result.error(), "应用数据不可用");
  EXPECT_EQ(store->settings().error(), "应用数据不可用");
  EXPECT_EQ(parse_file(fixture).settings.shortcut, "Command+Option+B");
}

TEST(AppDataMutate, APathWithoutParentDirectoryIsRefused) {
  testing::ManualClock clock;
  // A bare file name has an empty parent path. Loading still gives a store, but the change is
  // refused and no file appears in the working directory.
  auto store = AppDataStore::load("app-data-without-parent.json", clock);
  auto result = store->set_shortcut("Alt+B");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "应用数据目录无效");
  EXPECT_FALSE(std::filesystem::exists("app-data-without-parent.json"));
}

// --- Ids and time --------------------------------------------------------------------

TEST(AppDataRecordIds, PrefixTimeAndAProcessWideCounter) {
  // The counter is shared by the process, so its value depends on what ran before; the test
  // compares two ids and not a fixed number.
  const std::string first = next_record_id('b', 42);
  const std::string second = next_record_id('h', 43);
  ASSERT_TRUE(first.starts_with("b-42-"));
  ASSERT_TRUE(second.starts_with("h-43-"));
  // Skips the five characters of b-42-; the prefix h-43- is just as long.
  const uint64_t first_count = std::stoull(first.substr(5));
  EXPECT_EQ(std::stoull(second.substr(5)), first_count + 1) << "one counter for every prefix";
  EXPECT_TRUE(validate_record_id(first));

  // An id that is taken already is made again.
  struct Record {
    // new_record_id is given records with nothing but an id, so a plain struct will do.
    std::string id;
  };
  // The next count is first_count + 2, which this record already holds, so the new id must carry
  // first_count + 3. Drawing another id anywhere between these lines would break the sum.
  std::vector<Record> records{{"c-7-" + std::to_string(first_count + 2)}};
  EXPECT_EQ(new_record_id('c', 7, records), "c-7-" + std::to_string(first_count + 3));
}

TEST(AppDataRecordIds, MillisecondsSinceTheEpoch) {
  using namespace std::chrono;
  // A time before the epoch gives 0; turned into an unsigned number, -5000 milliseconds would
  // become a huge value.
  EXPECT_EQ(millis_since_epoch(duration_cast<system_clock::duration>(seconds(-5))), 0u);
  // 1500.999999 milliseconds is cut to 1500, not rounded to 1501.
  EXPECT_EQ(millis_since_epoch(duration_cast<system_clock::duration>(nanoseconds(1'500'999'999))),
            1500u);
  const uint64_t now = system_now_millis();
  // Catches a wrong unit: the same time in seconds is a thousand times smaller and would fail this
  // bound.
  EXPECT_GT(now, 1'600'000'000'000u);
}

}  // namespace
}  // namespace nimbra
