// Removing one history entry: only that entry goes, through the store's one write of the
// whole document, and a refusal or a failed write leaves everything as it was.
#include <gtest/gtest.h>

#include <string>

#include "app_data_test_support.h"
#include "storage/history.h"

namespace nimbra {
namespace {

using testing::AppDataFixture;
using testing::bookmark_json;
using testing::category_json;
using testing::empty_document;
using testing::history_json;

Json three_visits_and_a_bookmark() {
  Json document = empty_document();
  document["bookmarks"].push_back(bookmark_json("b-1", "https://kept.example/", "Kept", "c-1"));
  document["bookmarkCategories"].push_back(category_json("c-1", "Reading", 0));
  document["history"].push_back(history_json("h-3", "https://c.example/", "Third", 3000));
  document["history"].push_back(history_json("h-2", "https://b.example/", "Second", 2000));
  document["history"].push_back(history_json("h-1", "https://a.example/", "First", 1000));
  document["settings"]["searchEngine"] = "duckduckgo";
  return document;
}

class HistoryRemoval : public ::testing::Test {
 protected:
  AppDataFixture fixture;
};

TEST_F(HistoryRemoval, OnlyTheNamedEntryGoesAndTheFileSaysSo) {
  const Json document = three_visits_and_a_bookmark();
  auto store = fixture.load(document);
  // The document as the store writes it (a bookmark's icon address filled in).
  Json expected = to_json(*store->snapshot());
  for (const char* id : {"h-2", "h-3", "h-1"}) {
    SCOPED_TRACE(id);
    auto removed = remove_history_entry(*store, id);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(removed->is_null());
  }
  const Json visits = expected["history"];
  expected["history"] = Json::array();
  EXPECT_EQ(fixture.file_json(), expected) << "bookmarks, categories and settings untouched";

  // One removal in the middle keeps the others in their order.
  auto again = fixture.load(document);
  ASSERT_TRUE(remove_history_entry(*again, "h-2"));
  expected["history"] = Json::array({visits[0], visits[2]});
  EXPECT_EQ(fixture.file_json(), expected);
  EXPECT_EQ(*list_history(*again), expected["history"]);
}

TEST_F(HistoryRemoval, AnIdNoEntryHasIsRefusedAndNothingIsWritten) {
  auto store = fixture.load(three_visits_and_a_bookmark());
  ASSERT_TRUE(remove_history_entry(*store, "h-1"));
  const auto before = *store->snapshot();
  testing::write_file(fixture.path(), "sentinel");
  // Gone already (a second click), never there, a bookmark's or a category's id, a prefix,
  // another case.
  for (const char* id : {"h-1", "h-9", "", "b-1", "c-1", "h-", "H-2", "h-2 "}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(remove_history_entry(*store, id).error(), "找不到历史记录");
  }
  EXPECT_EQ(*store->snapshot(), before);
  EXPECT_EQ(fixture.file_bytes(), "sentinel");
}

TEST_F(HistoryRemoval, AFailedWriteKeepsTheEntryUntilAWriteSucceeds) {
  auto store = fixture.load(three_visits_and_a_bookmark());
  const std::string bytes = fixture.file_bytes();
  fixture.block_writes();
  auto failed = remove_history_entry(*store, "h-2");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "无法保存“app-data.json”：同名的文件夹占用了这个位置");
  EXPECT_EQ(store->history()->size(), 3u);
  EXPECT_EQ(fixture.file_bytes(), bytes);

  fixture.allow_writes();
  ASSERT_TRUE(remove_history_entry(*store, "h-2"));
  EXPECT_EQ(fixture.file_json()["history"].size(), 2u);

  store->break_write_lock_for_test();
  EXPECT_EQ(remove_history_entry(*store, "h-1").error(), "应用数据写入锁不可用");
  EXPECT_EQ(store->history()->size(), 2u);
}

// A visit and a title that wait for the delayed write go out with the removal, and the
// delayed write that follows does not bring the removed entry back.
TEST_F(HistoryRemoval, ChangesWaitingForTheirWriteGoOutWithItAndTheRemovedEntryStaysGone) {
  auto store = fixture.load(empty_document());
  const std::string old_id = *store->record_visit(1, "https://old.example/", "Old");
  store->record_visit(1, "https://new.example/", "Loading");  // within the visit delay
  store->update_visit_title("https://new.example/", "New");
  ASSERT_EQ(fixture.file_json()["history"].size(), 1u) << "the second visit still waits";

  ASSERT_TRUE(remove_history_entry(*store, old_id));
  auto written = fixture.file_json()["history"];
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["url"], "https://new.example/");
  EXPECT_EQ(written[0]["title"], "New");

  fixture.timers().advance(kTitleWriteDelay);
  EXPECT_EQ(fixture.file_json()["history"], written);
  EXPECT_EQ(store->history()->size(), 1u);
}

}  // namespace
}  // namespace nimbra
