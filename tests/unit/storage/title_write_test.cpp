// A page's title is in memory at once and reaches the file later: one write per delay
// however many changes come, sooner with any other write, and at exit or when the store
// goes at the latest. The file's replacements are counted as they happen on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app_data_test_support.h"
#include "captured_diagnostics.h"
#include "file_replacements.h"
#include "storage/bookmarks.h"
#include "storage/history.h"
#include "storage/settings.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Spelled as normalisation leaves it, with the final slash, so the helpers can find the entry by
// plain comparison.
constexpr std::string_view kUrl = "https://a.example/";

class TitleWrites : public ::testing::Test {
 protected:
  // A store whose history holds one visit of kUrl titled "Old".
  std::shared_ptr<AppDataStore> load_with_visit() {
    // The visit comes with the document instead of through record_visit, so no visit delay is
    // running when a test begins to count writes.
    Json document = testing::empty_document();
    document["history"].push_back(testing::history_json("h-1", std::string(kUrl), "Old"));
    return fixture.load(document);
  }

  // The title the file holds for kUrl.
  std::string file_title() {
    // Held in a local so that the loop runs over a value this function owns. The first match is
    // the newest entry, as history is stored newest first.
    const Json document = fixture.file_json();
    for (const Json& entry : document["history"]) {
      if (entry["url"] == kUrl) return entry["title"];
    }
    // A missing entry fails a comparison with a readable text instead of passing for an empty
    // title.
    return "(no entry)";
  }

  std::string memory_title(const AppDataStore& store) {
    const std::vector<HistoryEntry> history = *store.history();
    for (const HistoryEntry& entry : history) {
      if (entry.url == kUrl) return entry.title;
    }
    return "(no entry)";
  }

  testing::AppDataFixture fixture;
  testing::CapturedDiagnostics diagnostics;
};

TEST_F(TitleWrites, ManyChangesAreInMemoryAtOnceAndOnDiskInAtMostOneWritePerDelay) {
  struct Case {
    const char* name;
    std::chrono::milliseconds spacing;  // virtual time between two changes
    int fewest_writes;
    int most_writes;
  };
  // In the second case 1000 changes 10 ms apart cover 10 s, and 9 to 10 writes are expected. If
  // each change restarted the delay, the title would reach the file once, at the end, and the
  // lower bound would fail.
  const Case cases[] = {
      {"a burst", 0ms, 1, 1},
      // A title that never stops ticking still reaches the file every delay.
      {"a title ticking for 10 s", 10ms, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = load_with_visit();
    // Created after the load, so that only replacements made from here on are counted.
    testing::FileReplacements replacements(fixture.path());
    for (int i = 1; i <= 1000; ++i) {
      const std::string title = "Title " + std::to_string(i);
      store->update_visit_title(kUrl, title);
      // Read before the timers move, so the title must be in memory as soon as the update returns.
      ASSERT_EQ(memory_title(*store), title);
      fixture.timers().advance(c.spacing);
    }
    EXPECT_EQ((*list_history(*store))[0]["title"], "Title 1000");
    // Releases the last change, which may still be waiting when the loop ends.
    fixture.timers().advance(kTitleWriteDelay);
    EXPECT_EQ(file_title(), "Title 1000");
    EXPECT_GE(replacements.count(), c.fewest_writes);
    EXPECT_LE(replacements.count(), c.most_writes);
  }
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(TitleWrites, AnyOtherChangeCarriesAWaitingTitleAndLeavesTheTimerNothingToWrite) {
  struct Case {
    const char* name;
    std::function<bool(AppDataStore&)> change;
  };
  // Each change reports whether it worked, and each has to reach the file without help from the
  // timers, since the title is read back before they advance.
  const Case cases[] = {
      {"record_visit", [](AppDataStore& s) {
         // Success is judged by the entry count, 2 with the loaded visit. As this store's first
         // recorded visit it is written at once instead of waiting for the visit delay.
         s.record_visit(1, "https://b.example/", "B");
         return s.history()->size() == 2;
       }},
      {"add_current_bookmark", [](AppDataStore& s) {
         return add_current_bookmark(s, [] {
                  // Stands in for the current page, giving its address and title.
                  return Result<std::pair<std::string, std::string>>(
                      std::pair{"https://c.example/", "C"});
                }).has_value();
       }},
      {"create_bookmark_category", [](AppDataStore& s) { return create_bookmark_category(s, "Work", 0).has_value(); }},
      {"set_theme_preference", [](AppDataStore& s) { return set_theme_preference(s, ThemePreference::Dark).has_value(); }},
      {"set_shortcut", [](AppDataStore& s) { return s.set_shortcut("Alt+B").has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = load_with_visit();
    testing::FileReplacements replacements(fixture.path());
    store->update_visit_title(kUrl, "New title");
    ASSERT_TRUE(c.change(*store));
    EXPECT_EQ(file_title(), "New title");
    // One replacement for two changes: the waiting title went out in the same document as the
    // other change.
    EXPECT_EQ(replacements.count(), 1);
    fixture.timers().advance(kTitleWriteDelay);
    EXPECT_EQ(replacements.count(), 1) << "no second write of the same document";
  }
}

TEST_F(TitleWrites, WhatIsWaitingIsWrittenAtExitAndWhenTheStoreGoes) {
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<AppDataStore>&)> end;
  };
  const Case cases[] = {
      {"exit", [](std::shared_ptr<AppDataStore>& s) {
         // The first call writes the title. The second must succeed too, and the count of 1 below
         // shows that it wrote nothing.
         ASSERT_TRUE(s->write_pending_history());
         ASSERT_TRUE(s->write_pending_history()) << "nothing left: no write";
       }},
      {"destroyed", [](std::shared_ptr<AppDataStore>& s) { s.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = load_with_visit();
    testing::FileReplacements replacements(fixture.path());
    store->update_visit_title(kUrl, "Last title");
    // For the destroyed case, store has to be the last reference; otherwise the reset would not
    // run the destructor that writes the title.
    c.end(store);
    EXPECT_EQ(file_title(), "Last title");
    EXPECT_EQ(replacements.count(), 1);
    // The delay begun by the title change would end here. It must not cause a second write, even
    // when the store is already gone.
    fixture.timers().advance(kTitleWriteDelay);
    EXPECT_EQ(replacements.count(), 1);
  }
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(TitleWrites, AFailedDelayedWriteKeepsTheTitleInMemoryAndTheNextWriteCarriesIt) {
  auto store = load_with_visit();
  // Blocked only after the load, so the file still holds "Old" and the delayed write is the first
  // to fail.
  fixture.block_writes();
  store->update_visit_title(kUrl, "Unwritten");
  fixture.timers().advance(kTitleWriteDelay);
  auto lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("HISTORY_TITLE_WRITE_ERROR error=")) << lines[0];
  // A reason must follow the prefix; its wording is left open.
  EXPECT_GT(lines[0].size(), std::string("HISTORY_TITLE_WRITE_ERROR error=").size());
  EXPECT_EQ(memory_title(*store), "Unwritten") << "the title the page shows";
  EXPECT_EQ(file_title(), "Old");

  // A change whose own write fails undoes itself, not the waiting title.
  EXPECT_FALSE(set_theme_preference(*store, ThemePreference::Dark));
  EXPECT_EQ(memory_title(*store), "Unwritten");
  EXPECT_EQ(store->settings()->theme_preference, ThemePreference::System);

  fixture.allow_writes();
  // Light differs from the Dark that failed, so the file shows which change was saved. The timers
  // do not move again: this write alone carries the title.
  ASSERT_TRUE(set_theme_preference(*store, ThemePreference::Light));
  EXPECT_EQ(file_title(), "Unwritten");
  EXPECT_EQ(fixture.file_json()["settings"]["themePreference"], "light");
}

}  // namespace
}  // namespace nimbra
