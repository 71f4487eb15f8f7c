// A page that loads again and again must not keep the disk busy: a visit is written at
// once when the history was not written a moment ago, and otherwise joins one delayed
// write, which exit and the store's end bring forward. The file's replacements are
// counted as they happen on disk; time is virtual.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app_data_test_support.h"
#include "captured_diagnostics.h"
#include "file_replacements.h"
#include "storage/history.h"
#include "storage/settings.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Each test makes its own store as a local, so the store is destroyed before these members and
// anything its end reports can still be captured.
class VisitWrites : public ::testing::Test {
 protected:
  std::string url(int i) { return "https://storm.example/" + std::to_string(i); }

  testing::AppDataFixture fixture;
  testing::CapturedDiagnostics diagnostics;
};

TEST_F(VisitWrites, AStormOfVisitsIsWrittenAboutOncePerDelayAndNoVisitIsLost) {
  struct Case {
    const char* name;
    int visits;
    // Virtual time between two visits. With 0ms the clock stands still for the whole burst, so
    // only the first visit can be written at once and the other 99 share one delayed write, which
    // gives the limit of 2.
    std::chrono::milliseconds spacing;
    int most_writes;
  };
  // The limit of 61 leaves room for one immediate write plus one for each of 60 seconds: 600
  // visits at 100 ms span 60 s, and 67 at 900 ms span 60.3 s.
  const Case cases[] = {
      {"a burst of 100", 100, 0ms, 2},
      // Before: one write (and sync) per visit, 600 in the minute.
      {"one every 100 ms for 60 s", 600, 100ms, 61},
      {"one every 900 ms for 60 s", 67, 900ms, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = fixture.load(testing::empty_document());
    // Counting starts after the load, so nothing the load writes is included.
    testing::FileReplacements replacements(fixture.path());
    for (int i = 1; i <= c.visits; ++i) {
      ASSERT_TRUE(store->record_visit(1, url(i), "Storm"));
      EXPECT_EQ(store->history()->front().url, url(i)) << "in memory at once";
      fixture.timers().advance(c.spacing);
    }
    // The last visits may still be waiting here. One full delay lets their write run before the
    // file is compared.
    fixture.timers().advance(kVisitWriteDelay);
    EXPECT_LE(replacements.count(), c.most_writes);
    EXPECT_EQ(fixture.file_json()["history"], to_json(*store->history())) << "the last visit reached the file";
    EXPECT_EQ(fixture.file_json()["history"][0]["url"], url(c.visits));
  }
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(VisitWrites, AVisitAfterAQuietMomentIsOnDiskBeforeItIsAnswered) {
  auto store = fixture.load(testing::empty_document());
  testing::FileReplacements replacements(fixture.path());
  store->record_visit(1, url(1), "One");
  EXPECT_EQ(replacements.count(), 1);
  // Letting the delay pass is what makes the moment quiet again. The next visit then raises the
  // count to 2 with no further advance.
  fixture.timers().advance(kVisitWriteDelay);
  store->record_visit(1, url(2), "Two");
  EXPECT_EQ(replacements.count(), 2);
  EXPECT_EQ(fixture.file_json()["history"][0]["url"], url(2));
  fixture.timers().advance(kVisitWriteDelay);
  EXPECT_EQ(replacements.count(), 2) << "nothing left for the timer";
}

TEST_F(VisitWrites, WaitingVisitsAreWrittenByTheNextChangeAtExitAndWhenTheStoreGoes) {
  struct Case {
    const char* name;
    // Takes the pointer by reference because the "destroyed" case must release the test's own
    // pointer; resetting a copy would leave the store alive.
    std::function<void(std::shared_ptr<AppDataStore>&)> end;
  };
  const Case cases[] = {
      {"exit", [](std::shared_ptr<AppDataStore>& s) {
         // A failed ASSERT here leaves only the lambda, so the count and file checks in the loop
         // still run.
         ASSERT_TRUE(s->write_pending_history());
         ASSERT_TRUE(s->write_pending_history()) << "nothing left: no write";
       }},
      {"destroyed", [](std::shared_ptr<AppDataStore>& s) { s.reset(); }},
      {"another change", [](std::shared_ptr<AppDataStore>& s) {
         ASSERT_TRUE(set_theme_preference(*s, ThemePreference::Dark));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = fixture.load(testing::empty_document());
    // This visit uses up the immediate write, which forces the next one to wait. The counter is
    // made afterwards and so starts from 0.
    store->record_visit(1, url(1), "Written at once");
    testing::FileReplacements replacements(fixture.path());
    store->record_visit(1, url(2), "Waiting");
    EXPECT_EQ(replacements.count(), 0);
    c.end(store);
    EXPECT_EQ(replacements.count(), 1);
    EXPECT_EQ(fixture.file_json()["history"][0]["url"], url(2));
    EXPECT_EQ(fixture.file_json()["history"].size(), 2u);
    // Runs whatever timer the waiting visit left behind. In the "destroyed" case it does so after
    // the store is gone.
    fixture.timers().advance(kVisitWriteDelay);
    EXPECT_EQ(replacements.count(), 1) << "no second write of the same document";
  }
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(VisitWrites, AFailedDelayedWriteIsARecordErrorLineAndTheNextWriteCarriesTheVisit) {
  auto store = fixture.load(testing::empty_document());
  store->record_visit(1, url(1), "One");
  // Blocked only after the first visit is on disk, so the file keeps exactly one entry while
  // memory holds two.
  fixture.block_writes();
  ASSERT_TRUE(store->record_visit(1, url(2), "Two")) << "waits for the delayed write";
  fixture.timers().advance(kVisitWriteDelay);
  auto lines = diagnostics.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("HISTORY_RECORD_ERROR error=")) << lines[0];
  EXPECT_GT(lines[0].size(), std::string("HISTORY_RECORD_ERROR error=").size());
  EXPECT_EQ(store->history()->front().url, url(2)) << "the launcher still lists it";
  EXPECT_EQ(fixture.file_json()["history"].size(), 1u);

  fixture.allow_writes();
  // A settings change saves the history along with it, so the visit that failed to be written
  // needs no retry of its own.
  ASSERT_TRUE(set_theme_preference(*store, ThemePreference::Light));
  EXPECT_EQ(fixture.file_json()["history"][0]["url"], url(2));
}

}  // namespace
}  // namespace nimbra
