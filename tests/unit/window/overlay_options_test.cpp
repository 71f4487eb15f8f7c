// The overlay options of browser windows: when the opacity applies for the pointer's
// place, the "overlay-options.json" format, and the store that keeps the file beside the
// window state (written at once, rolled back on a failed write, forgotten with a window,
// never in the way of restoring windows).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "temp_dir.h"
#include "test_files.h"
#include "window/overlay_file.h"
#include "window/overlay_store.h"

namespace nimbra {
namespace {

using testing::read_file_if_present;
using testing::write_file;

// Checks the overlay options from the inside out: first the pure rules for opacity, mode names and
// refresh periods, then the JSON text, then the store that keeps it on disk. The format tests
// compare exact bytes, so member order and the omission of optional members are part of what is
// fixed. The store tests share a fixture whose load() builds a new store from the same directory,
// which stands in for a restart. Options that are all off have no record, so a default-constructed
// OverlayOptions is the expected value wherever a window has nothing stored.
TEST(AppliedOpacity, FollowsThePointerOnlyOutsideModeAlways) {
  struct Case {
    TranslucencyMode mode;
    bool inside;
    double shown;
  };
  // With a set opacity of 0.4, each pointer mode applies it on the side it is named after and
  // gives full opacity, 1.0, on the other. The comparison is exact because the result is one of
  // these two values, not a blend.
  const Case cases[] = {
      {TranslucencyMode::always, true, 0.4},          {TranslucencyMode::always, false, 0.4},
      {TranslucencyMode::pointer_outside, true, 1.0}, {TranslucencyMode::pointer_outside, false, 0.4},
      {TranslucencyMode::pointer_inside, true, 0.4},  {TranslucencyMode::pointer_inside, false, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applied_opacity(c.mode, 0.4, c.inside), c.shown)
        << translucency_mode_name(c.mode) << (c.inside ? " inside" : " outside");
  }
}

TEST(TranslucencyModeNames, RoundTripAndNothingElse) {
  for (auto mode : {TranslucencyMode::always, TranslucencyMode::pointer_outside, TranslucencyMode::pointer_inside}) {
    EXPECT_EQ(parse_translucency_mode(translucency_mode_name(mode)), mode);
  }
  // Names match exactly: "Always" fails on its capital and "outside " on its trailing blank, so
  // parsing neither folds case nor trims.
  for (const char* other : {"", "Always", "hover", "outside "}) EXPECT_FALSE(parse_translucency_mode(other)) << other;
}

TEST(OverlayOptionsFile, WritesCompactAscendingAndReadsItBack) {
  OverlayOptions first;
  first.click_through = true;
  OverlayOptions second;
  second.translucency = TranslucencyMode::pointer_inside;
  second.video_fill = true;
  second.muted = true;
  // The muted member appears only in record 8, where it is on, while clickThrough, translucency
  // and videoFill are written even when they have their default values.
  auto bytes = serialize_overlay_options({{3, first}, {8, second}});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            R"({"version":1,"windows":[{"id":3,"clickThrough":true,"translucency":"always","videoFill":false},)"
            R"({"id":8,"clickThrough":false,"translucency":"inside","videoFill":true,"muted":true}]})");
  auto read = parse_overlay_options(*bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0], (OverlayOptionsRecord{3, first}));
  EXPECT_EQ((*read)[1], (OverlayOptionsRecord{8, second}));
}

TEST(OverlayOptionsFile, MobileModeAndAutoRefreshAreWrittenOnlyWhenOnAndReadBack) {
  OverlayOptions page_options;
  page_options.mobile_mode = true;
  // The file holds whole seconds whatever unit the caller used: five minutes become
  // "autoRefresh":300.
  page_options.auto_refresh = std::chrono::minutes(5);
  OverlayOptions refresh_only;
  refresh_only.auto_refresh = std::chrono::seconds(30);
  // This record uses none of the page options, so its text must be the same as before they
  // existed, with no "mobileMode" or "autoRefresh" member.
  OverlayOptions older;
  older.click_through = true;
  auto bytes = serialize_overlay_options({{1, page_options}, {2, refresh_only}, {4, older}});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            R"({"version":1,"windows":[)"
            R"({"id":1,"clickThrough":false,"translucency":"always","videoFill":false,"mobileMode":true,"autoRefresh":300},)"
            R"({"id":2,"clickThrough":false,"translucency":"always","videoFill":false,"autoRefresh":30},)"
            R"({"id":4,"clickThrough":true,"translucency":"always","videoFill":false}]})");
  auto read = parse_overlay_options(*bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0], (OverlayOptionsRecord{1, page_options}));
  EXPECT_EQ((*read)[1], (OverlayOptionsRecord{2, refresh_only}));
  EXPECT_EQ((*read)[2], (OverlayOptionsRecord{4, older}));
}

TEST(OverlayOptionsFile, AFileOfThePreviousVersionReadsWithThePageOptionsOff) {
  // Both page members are absent and the version is still 1. They are optional additions, so a
  // reader has to take absence as off and not as a fault.
  auto read = parse_overlay_options(
      R"({"version":1,"windows":[{"id":5,"clickThrough":false,"translucency":"inside","videoFill":true}]})");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_FALSE((*read)[0].second.mobile_mode);
  EXPECT_EQ((*read)[0].second.auto_refresh, std::chrono::seconds::zero());
  EXPECT_EQ((*read)[0].second.translucency, TranslucencyMode::pointer_inside);
}

TEST(AutoRefreshChoices, OffAndTheFourPeriodsOnly) {
  for (long seconds : {0L, 30L, 60L, 300L, 900L}) EXPECT_TRUE(is_auto_refresh_choice(std::chrono::seconds(seconds))) << seconds;
  // The periods are a fixed set, not a range: 45 and 120 lie between accepted values and are
  // refused all the same, as is the negative of an accepted one.
  for (long seconds : {-30L, 1L, 29L, 45L, 120L, 600L, 3600L}) {
    EXPECT_FALSE(is_auto_refresh_choice(std::chrono::seconds(seconds))) << seconds;
  }
}

TEST(OverlayOptionsFile, AnyFaultRefusesTheWholeDocument) {
  // A valid record to splice into faulty surroundings, so that the fault under test is the only
  // reason for a refusal.
  const std::string good = R"({"id":2,"clickThrough":true,"translucency":"outside","videoFill":false})";
  // Members in another order and unknown ones are fine.
  EXPECT_TRUE(parse_overlay_options(
      R"({"windows":[{"videoFill":false,"extra":[1],"translucency":"outside","clickThrough":true,"id":2}],"version":1})"));
  // The faults cover the frame (wrong version, missing or mistyped windows, trailing text, a
  // repeated member) and single records. Ids must be whole numbers from 1 to below
  // 9007199254740992, which is 2^53, the point after which a double no longer holds every integer.
  // The autoRefresh value 18446744073709551646 is 2^64 + 30: arithmetic that wraps at 64 bits
  // would turn it into the accepted 30. An explicit null is refused too, although leaving the
  // member out is fine.
  const std::string faults[] = {
      "",
      "[]",
      R"({"version":2,"windows":[)" + good + "]}",
      R"({"version":1})",
      R"({"version":1,"windows":{}})",
      R"({"version":1,"windows":[)" + good + "]} x",
      R"({"version":1,"version":1,"windows":[]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside"}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":1,"translucency":"outside","videoFill":false}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"hover","videoFill":false}]})",
      R"({"version":1,"windows":[{"id":0,"clickThrough":true,"translucency":"always","videoFill":false}]})",
      R"({"version":1,"windows":[{"id":9007199254740992,"clickThrough":true,"translucency":"always","videoFill":false}]})",
      R"({"version":1,"windows":[{"id":2.5,"clickThrough":true,"translucency":"always","videoFill":false}]})",
      R"({"version":1,"windows":[)" + good + ",3]}",
      // The page options, when present, must be what this version writes.
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"mobileMode":1}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"mobileMode":null}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"autoRefresh":45}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"autoRefresh":-30}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"autoRefresh":30.5}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"autoRefresh":"30"}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"autoRefresh":18446744073709551646}]})",
      R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false,"muted":0}]})",
  };
  for (const std::string& text : faults) EXPECT_FALSE(parse_overlay_options(text)) << text;
}

// Files written before windows could be muted have no "muted" member.
TEST(OverlayOptionsFile, ARecordWithoutMutedIsNotMuted) {
  auto read = parse_overlay_options(
      R"({"version":1,"windows":[{"id":4,"clickThrough":true,"translucency":"inside","videoFill":true}]})");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  // The expected options leave muted at its default, and comparing whole records also shows that
  // no other option was switched on by the read.
  OverlayOptions expected;
  expected.click_through = true;
  expected.translucency = TranslucencyMode::pointer_inside;
  expected.video_fill = true;
  EXPECT_EQ((*read)[0], (OverlayOptionsRecord{4, expected}));
}

// Gives each test an empty directory of its own, which outlives the stores made in it. Several
// stores can therefore be opened on the same file in turn.
class OverlayOptionsStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "overlay-options.json"; }
  // The ids stand for the windows present in the window state; records of others are dropped on
  // load. Each call reads the file afresh, so it shows what was really written, not what an
  // earlier store holds in memory.
  std::unique_ptr<OverlayOptionsStore> load(std::vector<BrowserId> windows = {1, 2, 3}) {
    return OverlayOptionsStore::load(dir_.path(), windows);
  }
  // Every later write fails: a folder takes the temporary file's place.
  void make_writes_fail() { std::filesystem::create_directories(dir_.path() / "overlay-options.json.tmp"); }
  // Removes the blocking folder, after which a store that was refused before can write again
  // without being reloaded.
  void let_writes_succeed() { std::filesystem::remove_all(dir_.path() / "overlay-options.json.tmp"); }

  testing::TempDir dir_;
};

TEST_F(OverlayOptionsStoreTest, AWindowWithoutOptionsHasThemAllOffAndNothingIsWrittenForIt) {
  auto store = load();
  EXPECT_EQ(*store->get(1), OverlayOptions{});
  // Setting an option to the value it already has is not a change, so the update succeeds without
  // creating the file. Forgetting a window that has no record behaves the same way.
  EXPECT_EQ(*store->update(1, {.video_fill = false}), OverlayOptions{});
  EXPECT_FALSE(std::filesystem::exists(file())) << "nothing changed, nothing written";
  ASSERT_TRUE(store->forget(1));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(OverlayOptionsStoreTest, ChangesAreWrittenAtOnceAndOnlyTheGivenOnesChange) {
  auto store = load();
  // The change struct is filled by designated initializers; a member left out means leave as it
  // is, not switch off. The second update therefore keeps click_through from the first.
  ASSERT_TRUE(store->update(2, {.click_through = true}));
  ASSERT_TRUE(store->update(2, {.translucency = TranslucencyMode::pointer_outside}));
  auto both = store->get(2);
  EXPECT_TRUE(both->click_through);
  EXPECT_EQ(both->translucency, TranslucencyMode::pointer_outside);
  EXPECT_FALSE(both->video_fill);
  EXPECT_EQ(read_file_if_present(file()).value_or(""),
            R"({"version":1,"windows":[{"id":2,"clickThrough":true,"translucency":"outside","videoFill":false}]})");
  // All off again: the window has no record left.
  ASSERT_TRUE(store->update(2, {.click_through = false, .translucency = TranslucencyMode::always}));
  EXPECT_EQ(read_file_if_present(file()).value_or(""), R"({"version":1,"windows":[]})");
}

TEST_F(OverlayOptionsStoreTest, PageOptionsJoinAnOlderFileAndComeBackAfterARestart) {
  // Written by hand in the older form, so the store has to load it, add to it and keep the option
  // that was already there.
  write_file(file(), R"({"version":1,"windows":[{"id":1,"clickThrough":true,"translucency":"always","videoFill":false}]})");
  auto store = load();
  ASSERT_TRUE(store->update(1, {.mobile_mode = true}));
  ASSERT_TRUE(store->update(3, {.auto_refresh = std::chrono::minutes(15)}));
  // Opened while the first store still exists, so the values checked below can come only from the
  // file.
  auto reloaded = load();
  const OverlayOptions first = *reloaded->get(1);
  EXPECT_TRUE(first.click_through) << "the older options stay";
  EXPECT_TRUE(first.mobile_mode);
  EXPECT_EQ(first.auto_refresh, std::chrono::seconds::zero());
  EXPECT_EQ(reloaded->get(3)->auto_refresh, std::chrono::minutes(15));
  // Off again: the window that had only auto-refresh has no record left.
  ASSERT_TRUE(reloaded->update(3, {.auto_refresh = std::chrono::seconds::zero()}));
  EXPECT_EQ(read_file_if_present(file()).value_or(""),
            R"({"version":1,"windows":[{"id":1,"clickThrough":true,"translucency":"always","videoFill":false,"mobileMode":true}]})");
}

TEST_F(OverlayOptionsStoreTest, AnOlderFileLoadsUnmutedAndMutingAloneKeepsARecord) {
  write_file(file(), R"({"version":1,"windows":[{"id":1,"clickThrough":true,"translucency":"always","videoFill":false}]})");
  auto store = load();
  EXPECT_TRUE(store->get(1)->click_through);
  EXPECT_FALSE(store->get(1)->muted);
  // Muted must count when the store decides whether a window has anything worth keeping. If it did
  // not, this record would be dropped and the window would be audible after a restart.
  ASSERT_TRUE(store->update(3, {.muted = true}));
  EXPECT_EQ(read_file_if_present(file()).value_or(""),
            R"({"version":1,"windows":[{"id":1,"clickThrough":true,"translucency":"always","videoFill":false},)"
            R"({"id":3,"clickThrough":false,"translucency":"always","videoFill":false,"muted":true}]})");
  EXPECT_TRUE(load()->get(3)->muted) << "kept for the next start";
  // Made through the first store, then read through a new one, so the unmuting is known to have
  // reached the file.
  ASSERT_TRUE(store->update(3, {.muted = false}));
  EXPECT_EQ(*load()->get(3), OverlayOptions{}) << "unmuted, it has no record left";
}

TEST_F(OverlayOptionsStoreTest, AFailedWriteLeavesTheOptionsAsTheFileHasThem) {
  auto store = load();
  // Puts one good record in memory and on disk before the fault, so a rollback has something to
  // return to that differs from the defaults.
  ASSERT_TRUE(store->update(1, {.video_fill = true}));
  const auto before = read_file_if_present(file());
  make_writes_fail();
  auto failed = store->update(1, {.click_through = true});
  ASSERT_FALSE(failed);
  // The message has to name the file, so that the user can tell which write was refused; its exact
  // wording is left open.
  EXPECT_NE(failed.error().find("overlay-options.json"), std::string::npos) << failed.error();
  // Window 3 has no record yet, so undoing this change means removing the new record again, not
  // restoring an old one.
  EXPECT_FALSE(store->update(3, {.click_through = true}));
  EXPECT_FALSE(store->get(1)->click_through);
  EXPECT_TRUE(store->get(1)->video_fill);
  EXPECT_EQ(*store->get(3), OverlayOptions{}) << "a window that had none still has none";
  // Forgetting is a write as well: when it is refused, the record returns to memory. Otherwise the
  // options would be gone now and back after a restart.
  EXPECT_FALSE(store->forget(1));
  EXPECT_TRUE(store->get(1)->video_fill) << "a failed forget keeps the options";
  EXPECT_EQ(read_file_if_present(file()), before);
  // The same store goes on to write. The result holds no windows, so neither refused change was
  // kept back and carried along with this write.
  let_writes_succeed();
  ASSERT_TRUE(store->forget(1));
  EXPECT_EQ(read_file_if_present(file()).value_or(""), R"({"version":1,"windows":[]})");
}

TEST_F(OverlayOptionsStoreTest, LoadKeepsOnlyTheWindowsOfTheWindowState) {
  // The ids stand in the order 1, 7, 3, and the document is still accepted: ascending order is how
  // the file is written, not a condition for reading it. Window 3 has a record with everything
  // off, which reads the same as having none.
  write_file(file(),
             R"({"version":1,"windows":[{"id":1,"clickThrough":true,"translucency":"always","videoFill":false},)"
             R"({"id":7,"clickThrough":false,"translucency":"inside","videoFill":true},)"
             R"({"id":3,"clickThrough":false,"translucency":"always","videoFill":false}]})");
  const auto written = read_file_if_present(file());
  // Window 7 is not in the list. Its record is left out in memory, while the file keeps it because
  // loading does not rewrite anything.
  auto store = load({1, 3});
  EXPECT_TRUE(store->get(1)->click_through);
  EXPECT_EQ(*store->get(7), OverlayOptions{}) << "left by a window that is gone: never given to a new one";
  EXPECT_EQ(*store->get(3), OverlayOptions{});
  EXPECT_EQ(read_file_if_present(file()), written) << "loading writes nothing";
}

TEST_F(OverlayOptionsStoreTest, AMissingUnreadableOrMalformedFileMeansNoWindowHasOptions) {
  // The texts are an empty file, a cut-off object, a record that lacks required members and bytes
  // that are not valid UTF-8. Writing the next text also replaces the good file that the previous
  // round left behind.
  for (const char* text : {"", "{", R"({"version":1,"windows":[{"id":1}]})", "\xff\xfe"}) {
    write_file(file(), text);
    auto store = load();
    EXPECT_EQ(*store->get(1), OverlayOptions{}) << text;
    // And the store works on from there.
    ASSERT_TRUE(store->update(1, {.click_through = true})) << text;
    EXPECT_TRUE(load()->get(1)->click_through) << text;
  }
  std::filesystem::remove(file());
  // Here the path exists but cannot be read as a file, which is a different failure from bad
  // content. It must end in the same defaults and not in an error from load.
  std::filesystem::create_directories(file());  // a folder where the file should be
  EXPECT_EQ(*load()->get(1), OverlayOptions{});
}

TEST_F(OverlayOptionsStoreTest, ABrokenLockReportsItsMessageAndTouchesNothing) {
  auto store = load();
  // After this, reads and changes alike return the same message. The update must fail before it
  // writes, so no file may appear.
  store->break_state_lock_for_test();
  EXPECT_EQ(store->get(1).error(), "窗口选项不可用");
  EXPECT_EQ(store->update(1, {.click_through = true}).error(), "窗口选项不可用");
  EXPECT_EQ(store->forget(1).error(), "窗口选项不可用");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace nimbra
