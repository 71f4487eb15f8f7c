/*
 * Drives a store loaded from a small document through its history and settings operations, then
 * compares what the store answers from memory with what the file holds and which diagnostic lines
 * came out. Time moves when a test advances the fixture's clock, which dates the visits, or its
 * timers, which release delayed writes, so the order of those calls decides what is on disk. To
 * tell a write from no write, a test overwrites the file with "sentinel" and looks whether that
 * text survives. Calls that break a lock come near the end of a test, because the store operations
 * that need the lock fail from then on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_data_test_support.h"
#include "storage/history.h"
#include "storage/settings.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

using testing::AppDataFixture;
using testing::empty_document;
using testing::history_json;

// Collects diagnostic lines for the life of the test.
class DiagnosticCapture {
 public:
  // The sink captures this, so the object must stay at one address while it is installed. Nothing
  // is forwarded to the previous sink until the destructor puts it back.
  DiagnosticCapture() {
    previous_ = set_diagnostic_sink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // The body runs before the members are destroyed, so the sink is swapped out while mutex_ and
  // lines_ still exist. Overlapping captures must end in reverse order, or the later one would put
  // back a sink whose object is gone.
  ~DiagnosticCapture() { set_diagnostic_sink(previous_); }
  // Hands out a copy made under the lock, so a caller can index it while further lines arrive.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  DiagnosticSink previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// GoogleTest builds a new object for each TEST_F, so a test starts with its own fixture and no
// captured lines.
class HistoryCommands : public ::testing::Test {
 protected:
  AppDataFixture fixture;
  DiagnosticCapture diagnostics;
};

TEST_F(HistoryCommands, NewAddressesAreNewEntriesNewestFirst) {
  auto store = fixture.load(empty_document());
  for (const char* url : {"HTTPS://A.EXAMPLE", "https://b.example/", "https://a.example/"}) {
    // Without this step the visits would share one time and the strict comparisons of visited_at
    // below would fail.
    fixture.clock().advance(10);
    // Lets the delay since the previous visit run out. A visit inside it would wait, and the file
    // would lag behind memory in the comparison below.
    fixture.timers().advance(kVisitWriteDelay);  // each visit on its own
    store->record_visit(7, url, "  Page ");
  }
  auto history = *store->history();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].url, "https://a.example/");
  EXPECT_EQ(history[1].url, "https://b.example/");
  EXPECT_EQ(history[2].url, "https://a.example/");
  for (const HistoryEntry& entry : history) {
    EXPECT_EQ(entry.title, "Page");
    EXPECT_TRUE(entry.id.starts_with("h-"));
  }
  EXPECT_GT(history[0].visited_at, history[1].visited_at);
  EXPECT_GT(history[1].visited_at, history[2].visited_at);
  EXPECT_EQ(fixture.file_json()["history"], to_json(history)) << "visits apart are written at once";
  EXPECT_EQ(*list_history(*store), to_json(history));
  EXPECT_TRUE(diagnostics.lines().empty());
}

// A reload, or another visit of the address already at the top, takes over that entry
// instead of adding one; so does a visit the caller names an entry for.
TEST_F(HistoryCommands, AVisitTakesOverTheTopEntryOfItsAddressOrTheEntryNamed) {
  struct Visit {
    std::string url;
    std::string title;
    int replacing = -1;  // index of an earlier visit whose entry this one takes over
  };
  // Needs two visit numbers because a takeover keeps the entry's id but moves its time: for three
  // visits of one page, visit is 0 and last is 2.
  struct Expected {
    std::string url;
    std::string title;
    int visit;  // the visit whose entry this is (its id) ...
    int last;   // ... and the last visit it holds (its time)
  };
  struct Case {
    const char* name;
    std::vector<Visit> visits;
    std::vector<Expected> history;
  };
  const std::string a = "https://a.example/";
  const std::string b = "https://b.example/";
  // Compare the second and third cases. Both visit a, b, a, but without a named entry the last
  // visit finds b at the top and adds a third entry, while naming visit 0 moves that entry back to
  // the top with the new title and time, leaving two.
  const Case cases[] = {
      {"the same page three times", {{a, "A1"}, {a, "A2"}, {a, "A3"}}, {{a, "A3", 0, 2}}},
      {"another page between", {{a, "A1"}, {b, "B"}, {a, "A2"}}, {{a, "A2", 2, 2}, {b, "B", 1, 1}, {a, "A1", 0, 0}}},
      {"a reload of a page no longer at the top", {{a, "A1"}, {b, "B"}, {a, "A2", 0}},
       {{a, "A2", 0, 2}, {b, "B", 1, 1}}},
      {"a reload before the title came keeps the old title", {{a, "A1"}, {a, " "}}, {{a, "A1", 0, 1}}},
      {"another address takes over the entry named", {{a, "A"}, {b, "B", 0}}, {{b, "B", 0, 1}}},
      {"an untitled visit of another address shows the address", {{a, "A"}, {b, "", 0}}, {{b, b, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixture per case, so that no entry or waiting write of one case reaches the next.
    AppDataFixture case_fixture;
    auto store = case_fixture.load(empty_document());
    std::vector<std::string> ids;
    std::vector<uint64_t> times;
    for (const Visit& visit : c.visits) {
      // Gives each visit its own time, so visited_at shows which visit an entry last took.
      case_fixture.clock().advance(1000);
      // ids holds the ids of the visits made so far, so replacing must point to an earlier visit
      // of the same case.
      const std::string replacing = visit.replacing >= 0 ? ids[visit.replacing] : "";
      auto id = store->record_visit(1, visit.url, visit.title, replacing);
      ASSERT_TRUE(id);
      ids.push_back(*id);
      times.push_back(case_fixture.clock().now());
    }
    const std::vector<HistoryEntry> history = *store->history();
    ASSERT_EQ(history.size(), c.history.size());
    for (size_t i = 0; i < history.size(); ++i) {
      EXPECT_EQ(history[i].url, c.history[i].url) << i;
      EXPECT_EQ(history[i].title, c.history[i].title) << i;
      // A takeover returns the id of the entry it took, so ids can hold the same id twice.
      EXPECT_EQ(history[i].id, ids[c.history[i].visit]) << i;
      EXPECT_EQ(history[i].visited_at, times[c.history[i].last]) << i;
    }
    // The timers never move in this test, so later visits may still be waiting; they are flushed
    // before the file is compared.
    ASSERT_TRUE(store->write_pending_history());
    EXPECT_EQ(case_fixture.file_json()["history"], to_json(history));
  }
}

TEST_F(HistoryCommands, AVisitNamingAnEntryThatIsGoneIsANewEntry) {
  auto store = fixture.load(empty_document());
  const auto first = store->record_visit(1, "https://a.example/", "A");
  ASSERT_TRUE(first);
  // From here the id in first belongs to no entry, and naming it must neither fail the visit nor
  // bring the id back.
  ASSERT_TRUE(clear_history(*store));
  const auto second = store->record_visit(1, "https://b.example/", "B", *first);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  ASSERT_EQ(store->history()->size(), 1u);
  EXPECT_EQ(store->history()->front().url, "https://b.example/");
}

TEST_F(HistoryCommands, The501stVisitDropsTheOldest) {
  Json document = empty_document();
  // Entries are stored newest first, so h-0 is the front and h-499 the oldest. They share an
  // address, which shows that loading does not merge them.
  for (int i = 0; i < 500; ++i) {
    document["history"].push_back(history_json("h-" + std::to_string(i), "https://old.example/",
                                               "Old " + std::to_string(i)));
  }
  auto store = fixture.load(document);
  store->record_visit(1, "https://new.example/", "New");
  auto history = *store->history();
  ASSERT_EQ(history.size(), 500u);
  EXPECT_EQ(history.front().title, "New");
  // The new visit takes the front and pushes h-499 out, which leaves h-498 last.
  EXPECT_EQ(history.back().id, "h-498");
  EXPECT_EQ(fixture.file_json()["history"].size(), 500u);
}

TEST_F(HistoryCommands, AnUntitledPageIsRecordedUnderItsAddressAndGetsTheTitleLater) {
  auto store = fixture.load(empty_document());
  store->record_visit(1, "https://a.example/x", "older");
  store->record_visit(1, "https://a.example/y", "between");
  // y is at the top by now, so this is a third entry and not a takeover of "older". The order
  // becomes x, y, x, and the title update below must reach index 0 and leave index 2 alone.
  store->record_visit(1, "https://a.example/x", "");
  EXPECT_EQ(store->history()->front().title, "https://a.example/x");

  store->update_visit_title("https://a.example/x", "  Real title ");
  auto history = *store->history();
  EXPECT_EQ(history[0].title, "Real title") << "the newest entry of that address";
  EXPECT_EQ(history[2].title, "older");
  fixture.timers().advance(kTitleWriteDelay);
  EXPECT_EQ(fixture.file_json()["history"][0]["title"], "Real title");
}

TEST_F(HistoryCommands, TitleUpdatesThatFindNothingOrFailChangeNothingSilently) {
  auto store = fixture.load(empty_document());
  store->record_visit(1, "https://a.example/", "A");
  const auto before = *store->snapshot();
  // The visit above is the store's first and already written, so a changed sentinel can only come
  // from one of the title updates.
  testing::write_file(fixture.path(), "sentinel");
  store->update_visit_title("https://other.example/", "B");
  store->update_visit_title("about:blank", "B");
  // A control character makes the title invalid. Unlike a refused visit, a refused title leaves no
  // diagnostic line.
  store->update_visit_title("https://a.example/", "a\x01");
  EXPECT_EQ(*store->snapshot(), before);
  EXPECT_EQ(fixture.file_bytes(), "sentinel");
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(HistoryCommands, AFailedRecordWritesOneDiagnosticLine) {
  auto store = fixture.load(empty_document());
  // The ids 12 to 15 differ so that each line can be matched to its visit: a refused address, a
  // refused title, a failed write and a broken lock.
  store->record_visit(12, "about:blank", "Blank");
  store->record_visit(13, "https://a.example/", "a\tb");
  fixture.block_writes();
  store->record_visit(14, "https://a.example/", "A");
  store->break_write_lock_for_test();
  // Writes are still blocked here, yet the expected line names the lock, so the lock is tried
  // before the file.
  store->record_visit(15, "https://a.example/", "A");

  auto lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "HISTORY_RECORD_ERROR id=12 error=仅支持 HTTP 或 HTTPS 网址");
  EXPECT_EQ(lines[1], "HISTORY_RECORD_ERROR id=13 error=文本不能包含控制字符");
  // Only the prefix and the presence of some reason are checked, not the wording of the write
  // error.
  EXPECT_TRUE(lines[2].starts_with("HISTORY_RECORD_ERROR id=14 error=")) << lines[2];
  EXPECT_GT(lines[2].size(), std::string("HISTORY_RECORD_ERROR id=14 error=").size());
  EXPECT_EQ(lines[3], "HISTORY_RECORD_ERROR id=15 error=应用数据写入锁不可用");
  // Holds for visit 14 too: it was valid, but its failed write took it out of memory again.
  EXPECT_TRUE(store->history()->empty());
}

TEST_F(HistoryCommands, ClearingAnEmptyHistoryStillRewritesTheFile) {
  auto store = fixture.load(empty_document());
  store->record_visit(1, "https://a.example/", "A");
  auto cleared = clear_history(*store);
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->is_null());
  EXPECT_TRUE(store->history()->empty());
  EXPECT_TRUE(fixture.file_json()["history"].empty());

  // The history is already empty, so a shortcut for "nothing to clear" would leave the sentinel in
  // place.
  testing::write_file(fixture.path(), "sentinel");
  ASSERT_TRUE(clear_history(*store));
  EXPECT_NE(fixture.file_bytes(), "sentinel");

  // A broken state lock stops reading as well as writing, whereas the broken write lock above
  // still let history() answer.
  store->break_state_lock_for_test();
  EXPECT_EQ(clear_history(*store).error(), "应用数据不可用");
  EXPECT_EQ(list_history(*store).error(), "应用数据不可用");
}

// --- Settings ------------------------------------------------------------------------

TEST(SettingsCommands, EachSetterReplacesOneFieldAndAnswersTheWholeRecord) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());

  auto engine = set_search_engine(*store, SearchEngine::Google);
  ASSERT_TRUE(engine);
  // The other three values are the defaults an empty document loads with.
  EXPECT_EQ(*engine, to_json(AppSettings{SearchEngine::Google, "Command+Option+B",
                                         ThemePreference::System, true}));
  auto theme = set_theme_preference(*store, ThemePreference::Dark);
  ASSERT_TRUE(theme);
  EXPECT_EQ((*theme)["themePreference"], "dark");
  // Still google, so the theme setter changed its own field on top of the earlier change.
  EXPECT_EQ((*theme)["searchEngine"], "google");
  auto keep = set_keep_running_after_last_window(*store, false);
  ASSERT_TRUE(keep);
  EXPECT_EQ((*keep)["keepRunningAfterLastWindow"], false);
  EXPECT_EQ(*get_app_settings(*store), *keep);
  EXPECT_EQ(fixture.file_json()["settings"], *keep);

  // Still so after a restart.
  EXPECT_EQ(*fixture.load()->settings(),
            (AppSettings{SearchEngine::Google, "Command+Option+B", ThemePreference::Dark, false}));

  testing::write_file(fixture.path(), "sentinel");
  ASSERT_TRUE(set_search_engine(*store, SearchEngine::Google));
  EXPECT_NE(fixture.file_bytes(), "sentinel") << "written also when the value is the same";
}

TEST(SettingsCommands, StoreErrorsLeaveTheSettingsUnchanged) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  fixture.block_writes();
  EXPECT_FALSE(set_theme_preference(*store, ThemePreference::Light));
  EXPECT_FALSE(set_keep_running_after_last_window(*store, false));
  // An empty document loads as the default settings, so equality with AppSettings{} shows that
  // neither blocked setter left a trace in memory.
  EXPECT_EQ(*store->settings(), AppSettings{});
  store->break_state_lock_for_test();
  EXPECT_EQ(get_app_settings(*store).error(), "应用数据不可用");
  EXPECT_EQ(set_search_engine(*store, SearchEngine::Bing).error(), "应用数据不可用");
}

TEST(SettingsCommands, SetShortcutStoresTheTrimmedTextOrRefusesIt) {
  AppDataFixture fixture;
  auto store = fixture.load(empty_document());
  auto stored = store->set_shortcut("  Control+Shift+K ");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->shortcut, "Control+Shift+K");
  EXPECT_EQ(fixture.file_json()["settings"]["shortcut"], "Control+Shift+K");

  // The limit is inclusive and applies after trimming: 129 characters are one too many, and a lone
  // space trims to nothing and is too short.
  EXPECT_EQ(store->set_shortcut(std::string(129, 'a')).error(), "快捷键长度必须为 1 到 128 个字符");
  EXPECT_EQ(store->set_shortcut(" ").error(), "快捷键长度必须为 1 到 128 个字符");
  EXPECT_EQ(store->set_shortcut("A+\x7F").error(), "快捷键不能包含控制字符");
  EXPECT_EQ(store->settings()->shortcut, "Control+Shift+K");
}

}  // namespace
}  // namespace nimbra
