/*
 * Exercises the window state store against a real temporary directory and a hand-driven clock, so
 * delays are exact and need no waiting. The store loads its table once, then changes it in memory
 * and writes the whole table out, either at once or 250 ms after the last move, resize or page
 * change of a window. Tests often delete the file first, so that its return proves a write
 * happened. Failures are provoked by putting a folder in the way or breaking one of the store's
 * locks, and the tests then compare table, file and error text.
 */
#include "captured_diagnostics.h"
#include "window/state_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "manual_clock.h"
#include "support/diagnostics.h"
#include "temp_dir.h"
#include "test_files.h"
#include "window/state_file.h"

namespace nimbra {
namespace {

using testing::read_file_if_present;
using testing::write_file;

using std::chrono::milliseconds;

// Text in `rest` lands after the last member and inside the closing brace, so it must begin with a
// comma. Passing a second hideMode this way makes a duplicate key.
std::string entry_json(BrowserId id, const std::string& rest = "") {
  return R"({"id":)" + std::to_string(id) +
         R"(,"url":"https://a.example/","x":1,"y":2,"width":640,"height":480,)"
         R"("opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none")" + rest + "}";
}

// Keeps the order of the input, so comparisons with it also check the order in which the store
// returns its entries.
std::vector<BrowserId> ids_of(const std::vector<WindowStateEntry>& entries) {
  std::vector<BrowserId> ids;
  for (const WindowStateEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

using testing::CapturedDiagnostics;

// The test framework builds a new fixture for each test, so each starts with its own directory and
// clock. Stores loaded within one test share both, which lets a second load stand for a restart.
class WindowStateStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "window-state.json"; }
  // The store needs this path free for every write, which is why blocking it is enough to make
  // writes fail.
  std::filesystem::path temporary() const { return dir_.path() / "window-state.json.tmp"; }

  // Reads whatever the directory holds at the time of the call, so a test that needs a prepared
  // file must write it first.
  std::shared_ptr<WindowStateStore> load() { return WindowStateStore::load(dir_.path(), clock_); }

  // A store holding windows `ids`, all written.
  std::shared_ptr<WindowStateStore> store_with(std::initializer_list<BrowserId> ids) {
    auto store = load();
    for (BrowserId id : ids) {
      // EXPECT is used because the ASSERT macros return without a value, which doesn't compile in
      // a function that returns a store.
      EXPECT_TRUE(store->upsert_and_save(
          new_window_state_entry(id, "https://w" + std::to_string(id) + ".example/", 10, 20,
                                 800, 600)));
    }
    return store;
  }

  // The file as the store would write `store`'s table now.
  std::string expected_file(WindowStateStore& store) {
    return serialize_window_state(store.entries().value()).value();
  }

  // Every write from here on fails: the temporary file's place is taken by a directory.
  void make_writes_fail() { std::filesystem::create_directory(temporary()); }
  // This works because the blocking directory is still empty; removing a directory with content
  // would throw.
  void let_writes_succeed() { std::filesystem::remove(temporary()); }

  testing::TempDir dir_;
  testing::ManualClock clock_;
};

TEST_F(WindowStateStoreTest, AMissingFileGivesNoWindowsAndIsNotWrittenByLoading) {
  auto store = load();
  EXPECT_TRUE(store->entries().value().empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Goes well past the 250 ms delay, which rules out a write that loading might have scheduled.
  clock_.advance(milliseconds(1000));
  EXPECT_FALSE(std::filesystem::exists(file()));
  ASSERT_TRUE(store->save());  // the exit save of an empty table
  EXPECT_EQ(read_file_if_present(file()), R"({"version":1,"windows":[]})");
}

TEST_F(WindowStateStoreTest, AFolderInPlaceOfTheFileGivesNoWindowsAndAClearWriteError) {
  // A sync tool or a user may leave a folder where the file belongs: start without
  // stored windows rather than fail to start, and say so at the first write.
  std::filesystem::create_directory(file());
  auto store = load();
  EXPECT_TRUE(store->entries().value().empty());
  // The failure arrives as an error value with text, and the folder is still there afterwards.
  auto saved = store->save();
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().empty());
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(WindowStateStoreTest, LoadingDropsUnusableEntriesAndTheLaterOfTwoWithOneIdWins) {
  // Entries 2 to 5 each break one limit: opacity 0.05, zoom 3, width 0 and an ftp address. Id 7
  // appears twice, with 6 between. The text is well formed, so the bad entries are dropped one by
  // one and the rest survive.
  const std::string windows =
      entry_json(1) + "," +
      R"({"id":2,"url":"https://a.example/","x":1,"y":2,"width":640,"height":480,"opacity":0.05,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none"},)"
      R"({"id":3,"url":"https://a.example/","x":1,"y":2,"width":640,"height":480,"opacity":1.0,"zoom":3,"alwaysOnTop":true,"hideMode":"none"},)"
      R"({"id":4,"url":"https://a.example/","x":1,"y":2,"width":0,"height":480,"opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none"},)"
      R"({"id":5,"url":"ftp://a.example/","x":1,"y":2,"width":640,"height":480,"opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none"},)"
      R"({"id":7,"url":"https://first.example/","x":1,"y":2,"width":640,"height":480,"opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none"},)"
      R"({"id":6,"url":"HTTPS://Kept.Example:443/a/../b","x":-5,"y":2,"width":640,"height":480,"opacity":0.5,"zoom":2,"alwaysOnTop":false,"hideMode":"leave"},)"
      R"({"id":7,"url":"https://second.example/","x":1,"y":2,"width":640,"height":480,"opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none"})";
  const std::string text = R"({"windows":[)" + windows + R"(],"version":1})";
  write_file(file(), text);

  auto store = load();
  auto entries = store->entries().value();
  // Entries come back sorted by id: 6 precedes 7 although the file names 7 first.
  EXPECT_EQ(ids_of(entries), (std::vector<BrowserId>{1, 6, 7}));
  EXPECT_EQ(store->get(7)->url, "https://second.example/");
  const WindowStateEntry six = store->get(6).value();
  // The upper-case letters, the default port and the ".." would all change if the address were
  // normalized on load.
  EXPECT_EQ(six.url, "HTTPS://Kept.Example:443/a/../b") << "kept as written";
  EXPECT_EQ(six.x, -5);
  EXPECT_EQ(six.opacity, 0.5);
  EXPECT_EQ(six.zoom, 2.0);
  EXPECT_FALSE(six.always_on_top);
  EXPECT_EQ(six.hide_mode, HideMode::leave);
  EXPECT_EQ(read_file_if_present(file()), text) << "loading never rewrites the file";
}

TEST_F(WindowStateStoreTest, AnUnusableFileStaysUntouchedUntilTheNextChange) {
  // Unlike the previous test, these break the document itself: wrong version, repeated key,
  // missing member, unknown hide mode, cut-off text, bytes that aren't UTF-8 and an empty file.
  // Where an entry is present its values are usable, yet nothing is loaded from it.
  const std::vector<std::string> files = {
      R"({"version":2,"windows":[)" + entry_json(1) + "]}",
      R"({"version":1,"windows":[)" + entry_json(1, R"(,"hideMode":"leave")") + "]}",
      R"({"version":1,"windows":[{"id":1,"url":"https://a.example/","x":1,"y":2,"width":640,)"
      R"("height":480,"opacity":1.0,"zoom":1.0,"hideMode":"none"}]})",
      R"({"version":1,"windows":[{"id":1,"url":"https://a.example/","x":1,"y":2,"width":640,)"
      R"("height":480,"opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"hover"}]})",
      R"({"version":1,"windows":[)" + entry_json(1),
      "\xff\xfe{}",
      "",
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    // Replaces what the previous round's store wrote, so the rounds don't affect each other.
    write_file(file(), bytes);
    auto store = load();
    EXPECT_TRUE(store->entries().value().empty());
    // Unusable content must survive loading and any delay, so the user's file isn't lost merely by
    // starting the program.
    clock_.advance(milliseconds(1000));
    EXPECT_EQ(read_file_if_present(file()), bytes);
    EXPECT_FALSE(std::filesystem::exists(temporary()));

    // The first real change is what replaces the old bytes, and the new file holds only window 9.
    ASSERT_TRUE(store->upsert_and_save(
        new_window_state_entry(9, "https://nine.example/", 0, 0, 500, 400)));
    EXPECT_EQ(read_file_if_present(file()), expected_file(*store));
    EXPECT_TRUE(read_file_if_present(file())->starts_with(R"({"version":1,)"));
  }
}

TEST_F(WindowStateStoreTest, EntriesGetRemoveAndPutBack) {
  // Inserted out of order, so the sorted result below can't come from insertion order.
  auto store = store_with({5, 2, 9});
  EXPECT_EQ(ids_of(store->entries().value()), (std::vector<BrowserId>{2, 5, 9}));
  EXPECT_EQ(store->get(5)->url, "https://w5.example/");
  EXPECT_EQ(store->get(4).error(), "找不到窗口状态");
  const std::string written = *read_file_if_present(file());

  auto removed = store->remove(5);
  // The result has two layers: the outer one says whether the call worked, the inner one whether
  // an entry was there. Both must hold before the double dereference below.
  ASSERT_TRUE(removed && *removed);
  EXPECT_EQ((*removed)->id, 5u);
  // Removing an id that is gone succeeds with an empty value, whereas get reports an error for it.
  EXPECT_EQ(store->remove(5).value(), std::nullopt);
  EXPECT_EQ(store->get(5).error(), "找不到窗口状态");
  ASSERT_TRUE(store->put_back(**removed));
  EXPECT_EQ(store->get(5).value(), **removed);
  EXPECT_EQ(read_file_if_present(file()), written) << "remove and put_back do not write";

  WindowStateEntry replaced = **removed;
  replaced.url = "https://replaced.example/";
  // The id is already in the table, so this replaces the entry instead of adding a second one.
  ASSERT_TRUE(store->upsert_and_save(replaced));
  EXPECT_EQ(store->get(5).value(), replaced);
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));
}

TEST_F(WindowStateStoreTest, UpdateOptionsChangesOnlyTheGivenValuesAndWritesAtOnce) {
  auto store = store_with({1});
  // Members left unset mean "keep the current value", so only zoom changes from 1.0 to 1.5.
  WindowOptionsChange zoom_only;
  zoom_only.zoom = 1.5;
  ASSERT_TRUE(store->update_options(1, zoom_only));
  WindowStateEntry entry = store->get(1).value();
  EXPECT_EQ(entry.zoom, 1.5);
  EXPECT_EQ(entry.opacity, 1.0);
  EXPECT_TRUE(entry.always_on_top);
  // The clock hasn't moved since the change, so a delayed write couldn't have produced this file.
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));

  // The values are opacity, zoom and always on top. False is a given value and is applied, while
  // the empty zoom leaves the earlier 1.5 in place.
  ASSERT_TRUE(store->update_options(1, {0.4, std::nullopt, false}));
  ASSERT_TRUE(store->set_hide_mode(1, HideMode::leave));
  entry = store->get(1).value();
  EXPECT_EQ(entry.opacity, 0.4);
  EXPECT_EQ(entry.zoom, 1.5);
  EXPECT_FALSE(entry.always_on_top);
  EXPECT_EQ(entry.hide_mode, HideMode::leave);
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));

  // An unknown id is an error, and options are never used to create an entry.
  EXPECT_EQ(store->update_options(2, zoom_only).error(), "找不到窗口状态");
  EXPECT_EQ(store->set_hide_mode(2, HideMode::none).error(), "找不到窗口状态");
}

TEST_F(WindowStateStoreTest, AFailedOptionWriteRollsTheEntryBack) {
  auto store = store_with({1, 2});
  // Table entry and file bytes are both recorded before the failure, because a failed option write
  // must leave the two unchanged.
  const WindowStateEntry before = store->get(1).value();
  const std::string written = *read_file_if_present(file());
  make_writes_fail();

  // All three values differ from the stored ones, so a rollback that missed one would show in the
  // comparison.
  auto options = store->update_options(1, {0.3, 0.75, false});
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error(), "无法保存“window-state.json”：同名的文件夹占用了这个位置");
  EXPECT_EQ(store->get(1).value(), before);

  auto hide = store->set_hide_mode(1, HideMode::leave);
  ASSERT_FALSE(hide);
  EXPECT_EQ(hide.error(), "无法保存“window-state.json”：同名的文件夹占用了这个位置");
  EXPECT_EQ(store->get(1)->hide_mode, HideMode::none);
  EXPECT_EQ(read_file_if_present(file()), written);

  let_writes_succeed();
  // The same call succeeds once the path is free, so an earlier failure leaves nothing behind that
  // blocks later writes.
  ASSERT_TRUE(store->set_hide_mode(1, HideMode::leave));
  EXPECT_EQ(store->get(1)->hide_mode, HideMode::leave);
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));
}

TEST_F(WindowStateStoreTest, AFileWithoutParentDirectoryGetsTheStoresMessage) {
  // An empty directory still yields a working store. The problem only surfaces at the first write.
  auto store = WindowStateStore::load("", clock_);
  auto saved = store->upsert_and_save(new_window_state_entry(1, "https://a.example/", 0, 0, 1, 1));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "状态文件目录无效");
  // This differs from option changes, which are rolled back when their write fails.
  EXPECT_TRUE(store->get(1)) << "the table keeps the entry; the next write records it";
}

TEST_F(WindowStateStoreTest, TheDataDirectoryIsCreatedOnTheFirstWrite) {
  // Two directory levels are missing here, so the store has to create the parent as well.
  auto store = WindowStateStore::load(dir_.path() / "Application Support" / "com.tovrel.nimbra",
                                      clock_);
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read_file_if_present(dir_.path() / "Application Support" / "com.tovrel.nimbra" /
                      "window-state.json"),
            R"({"version":1,"windows":[]})");
}

TEST_F(WindowStateStoreTest, GeometryAndPageChangesAreWrittenAQuarterSecondAfterTheLastOne) {
  auto store = store_with({1, 2});
  std::filesystem::remove(file());

  // The first change would be due at 250 ms. The page change at 200 ms moves that to 450 ms, so
  // there is still no file at 449 ms and one at 450 ms. Geometry and page changes of one window
  // therefore share a single wait, and one write records both.
  ASSERT_TRUE(store->set_geometry(1, -30, 40, 1024, 768));
  clock_.advance(milliseconds(200));
  ASSERT_TRUE(store->set_url(1, "https://moved.example/"));  // restarts the wait
  clock_.advance(milliseconds(249));
  EXPECT_FALSE(std::filesystem::exists(file()));
  clock_.advance(milliseconds(1));
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));
  const WindowStateEntry entry = store->get(1).value();
  EXPECT_EQ(entry.x, -30);
  EXPECT_EQ(entry.y, 40);
  EXPECT_EQ(entry.width, 1024u);
  EXPECT_EQ(entry.height, 768u);
  EXPECT_EQ(entry.url, "https://moved.example/");

  // Changes to two windows each get their own write.
  std::filesystem::remove(file());
  // Counting from this change, window 1 is due at 250 ms and window 2, changed at 100 ms, at 350
  // ms. A change to one window must not push back the other's write. The file is deleted between
  // the two so the second write can be seen.
  ASSERT_TRUE(store->set_geometry(1, 0, 0, 500, 500));
  clock_.advance(milliseconds(100));
  ASSERT_TRUE(store->set_geometry(2, 0, 0, 600, 600));
  clock_.advance(milliseconds(150));
  EXPECT_TRUE(std::filesystem::exists(file()));
  std::filesystem::remove(file());
  clock_.advance(milliseconds(100));
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));
  std::filesystem::remove(file());
  // Both waits are used up by now, so no repeat write may follow.
  clock_.advance(milliseconds(10000));
  EXPECT_FALSE(std::filesystem::exists(file()));

  EXPECT_EQ(store->set_geometry(3, 0, 0, 1, 1).error(), "找不到窗口状态");
  EXPECT_EQ(store->set_url(3, "https://a.example/").error(), "找不到窗口状态");
}

TEST_F(WindowStateStoreTest, TwoSecondsOfDraggingWriteOnceAfterTheDragStops) {
  auto store = store_with({1});
  std::filesystem::remove(file());
  // Each 16 ms step is shorter than the 250 ms wait, so every frame restarts it: 125 frames cover
  // 2000 ms without a write.
  for (int frame = 0; frame < 125; ++frame) {  // every 16 ms for 2 seconds
    ASSERT_TRUE(store->set_geometry(1, frame, frame * 2, 800, 600));
    clock_.advance(milliseconds(16));
    ASSERT_FALSE(std::filesystem::exists(file())) << "written during the drag, frame " << frame;
  }
  // The last loop step already advanced 16 ms after the final change. Another 233 ms makes 249,
  // one short of the deadline.
  clock_.advance(milliseconds(250 - 16 - 1));
  EXPECT_FALSE(std::filesystem::exists(file()));
  clock_.advance(milliseconds(1));
  ASSERT_EQ(read_file_if_present(file()), expected_file(*store));
  // The last frame is number 124, so the single write holds the final position and not one from
  // mid-drag.
  EXPECT_EQ(store->get(1)->x, 124);
  std::filesystem::remove(file());
  clock_.advance(milliseconds(60000));
  EXPECT_FALSE(std::filesystem::exists(file())) << "a second write";
}

TEST_F(WindowStateStoreTest, AFailedDelayedWriteIsReportedAndTheNextWriteRecordsTheChange) {
  // Created before the delayed write runs, since that write has no caller to return its error to
  // and reports through diagnostics.
  CapturedDiagnostics diagnostics;
  auto store = store_with({1});
  make_writes_fail();
  // Succeeds although writing is blocked, because only the table changes now and the write comes
  // later.
  ASSERT_TRUE(store->set_geometry(1, 7, 8, 900, 700));
  clock_.advance(milliseconds(250));
  EXPECT_EQ(diagnostics.lines(), (std::vector<std::string>{"WINDOW_STATE_WRITE_ERROR 无法保存“window-state.json”：同名的文件夹占用了这个位置"}));
  // The move stays in the table after the failed write. Rolling it back would leave the table
  // disagreeing with the window on screen.
  EXPECT_EQ(store->get(1)->x, 7);

  let_writes_succeed();
  ASSERT_TRUE(store->save());
  EXPECT_EQ(parse_window_state(*read_file_if_present(file())).value(), store->entries().value());
}

TEST_F(WindowStateStoreTest, BrokenLocksReportTheirOwnMessages) {
  CapturedDiagnostics diagnostics;
  const WindowStateEntry entry = new_window_state_entry(1, "https://a.example/", 0, 0, 1, 1);
  {
    // Each block breaks a different lock on its own store, so the message shows which lock failed.
    // The blocks share the directory, and store_with writes window 1 again each time.
    auto store = store_with({1});
    ASSERT_TRUE(store->set_geometry(1, 1, 1, 2, 2));  // its delayed write is then dropped
    store->break_debounce_lock_for_test();
    // Deleted so that the write pending from before the lock broke would be noticed if it still
    // ran.
    std::filesystem::remove(file());
    EXPECT_EQ(store->set_geometry(1, 3, 3, 4, 4).error(), "状态防抖锁不可用");
    EXPECT_EQ(store->schedule_save(1).error(), "状态防抖锁不可用");
    clock_.advance(milliseconds(1000));
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(store->save()) << "immediate writes do not need the debounce lock";
  }
  {
    auto store = store_with({1});
    // Changes that must be written at once fail with the write lock's message, and the hide mode
    // stays as it was.
    store->break_write_lock_for_test();
    const std::string broken = "状态写入锁不可用";
    EXPECT_EQ(store->save().error(), broken);
    EXPECT_EQ(store->upsert_and_save(entry).error(), broken);
    EXPECT_EQ(store->update_options(1, {0.5, 0.5, false}).error(), broken);
    EXPECT_EQ(store->set_hide_mode(1, HideMode::leave).error(), broken);
    EXPECT_EQ(store->get(1)->hide_mode, HideMode::none);
  }
  {
    auto store = store_with({1});
    // The table can't be read or changed without this lock, so even plain lookups fail, and so
    // does save, which needs the table's contents.
    store->break_state_lock_for_test();
    const std::string broken = "窗口状态不可用";
    EXPECT_EQ(store->entries().error(), broken);
    EXPECT_EQ(store->get(1).error(), broken);
    EXPECT_EQ(store->save().error(), broken);
    EXPECT_EQ(store->upsert_and_save(entry).error(), broken);
    EXPECT_EQ(store->remove(1).error(), broken);
    EXPECT_EQ(store->put_back(entry).error(), broken);
    EXPECT_EQ(store->set_geometry(1, 0, 0, 1, 1).error(), broken);
    EXPECT_EQ(store->set_url(1, "https://b.example/").error(), broken);
    EXPECT_EQ(store->update_options(1, {}).error(), broken);
    EXPECT_EQ(store->set_hide_mode(1, HideMode::leave).error(), broken);
  }
  clock_.advance(milliseconds(1000));
  // Every failure above went back to its caller, and the dropped delayed write was silent, so
  // nothing is reported twice.
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(WindowStateStoreTest, AWindowClosedWhileExitingKeepsItsEntry) {
  auto store = store_with({1, 2, 3});
  EXPECT_FALSE(store->is_exiting());

  // Closing a window in normal use removes its entry and writes at once, so it won't come back at
  // the next start.
  ASSERT_TRUE(store->forget_closed_window(1));  // closed by the user
  EXPECT_EQ(ids_of(store->entries().value()), (std::vector<BrowserId>{2, 3}));
  EXPECT_EQ(read_file_if_present(file()), expected_file(*store));

  make_writes_fail();
  EXPECT_EQ(store->forget_closed_window(2).error(), "无法保存“window-state.json”：同名的文件夹占用了这个位置");
  // Table and file then still agree that window 2 exists.
  EXPECT_TRUE(store->get(2)) << "a close whose write fails keeps the entry";
  let_writes_succeed();

  // Marking twice must be harmless. From here on, closing a window reports success but leaves
  // table and file alone, because windows closed by the exit itself should return at the next
  // start.
  store->mark_exiting();
  store->mark_exiting();
  EXPECT_TRUE(store->is_exiting());
  const std::string before_exit = *read_file_if_present(file());
  ASSERT_TRUE(store->forget_closed_window(2));
  ASSERT_TRUE(store->forget_closed_window(3));
  EXPECT_EQ(ids_of(store->entries().value()), (std::vector<BrowserId>{2, 3}));
  EXPECT_EQ(read_file_if_present(file()), before_exit);
  ASSERT_TRUE(store->save());  // the exit save
  // A second store on the same directory plays the next start: it finds windows 2 and 3, and the
  // exiting mark isn't carried over.
  auto reloaded = load();
  EXPECT_EQ(ids_of(reloaded->entries().value()), (std::vector<BrowserId>{2, 3}));
  EXPECT_FALSE(reloaded->is_exiting());
}

TEST_F(WindowStateStoreTest, DelayedWritesOfAForgottenStoreDoNothing) {
  auto store = store_with({1});
  ASSERT_TRUE(store->set_geometry(1, 5, 5, 5, 5));
  // Deleted before the store goes away, so a write from its destructor would be seen as well as a
  // late one from the clock.
  std::filesystem::remove(file());
  // Drops the test's only reference while a write is due at 250 ms. The pending work must neither
  // keep the store alive to write nor touch it once it is gone.
  store.reset();
  clock_.advance(milliseconds(1000));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace nimbra
