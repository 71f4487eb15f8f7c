// Reopening the stored browser windows at start-up and fitting them to the monitors.
#include "visibility/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "registry/manager.h"
#include "fake_shell.h"
#include "manual_clock.h"
#include "temp_dir.h"
#include "visibility_harness.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

using testing::DiagnosticLines;
using testing::FakeShell;

// ----- The fit

struct FitCase {
  const char* name;
  PhysicalRect stored;
  std::vector<PhysicalRect> areas;
  std::optional<PhysicalRect> main_area;
  PhysicalRect fitted;
};

TEST(FitToWorkArea, PlacesTheWindowInsideTheRightArea) {
  const PhysicalRect hd{0, 25, 1920, 1080};
  const PhysicalRect left{0, 0, 1000, 800};
  const PhysicalRect right{1000, 0, 1000, 800};
  const FitCase cases[] = {
      // Far away: less than 4096 px² of overlap, so the main display's area.
      {"off every screen", {5000, 5000, 920, 620}, {hd}, hd, {1000, 485, 920, 620}},
      {"too small", {100, 100, 300, 200}, {hd}, hd, {100, 100, 480, 320}},
      {"most overlap wins", {800, 100, 600, 400}, {left, right}, left, {1000, 100, 600, 400}},
      {"a tie goes to the later monitor", {700, 100, 600, 400}, {left, right}, left,
       {1000, 100, 600, 400}},
      {"sticks out: pulled inside", {1700, 900, 600, 400}, {hd}, hd, {1320, 705, 600, 400}},
      {"above and left of the area", {-50, -50, 600, 400}, {hd}, hd, {0, 25, 600, 400}},
      // 63 × 63 px overlap is 3969 px²: not enough; 64 × 64 is.
      {"overlap just below the minimum", {937, 737, 600, 400}, {left}, right, {1000, 400, 600, 400}},
      {"overlap at the minimum", {936, 736, 600, 400}, {left}, right, {400, 400, 600, 400}},
      {"no main display: the first monitor", {5000, 5000, 600, 400}, {right, left}, std::nullopt,
       {1400, 400, 600, 400}},
      {"larger than the area", {0, 0, 3000, 2000}, {left}, left, {0, 0, 1000, 800}},
      {"area smaller than the minimum", {0, 0, 300, 200}, {{0, 0, 400, 300}}, std::nullopt,
       {0, 0, 400, 300}},
      {"no monitors", {5000, 5000, 300, 700}, {}, std::nullopt, {0, 0, 480, 700}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PhysicalRect fitted = fit_to_work_area(c.stored.x, c.stored.y, c.stored.width, c.stored.height,
                                                 c.areas, c.main_area);
    EXPECT_EQ(fitted, c.fitted) << fitted.x << "," << fitted.y << " " << fitted.width << "x"
                                << fitted.height;
  }
}

// ----- Restore

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() {
    shell.set_monitors({FakeShell::monitor("one", {0, 0, 1920, 1105}, {0, 25, 1920, 1080}, true)});
    store = WindowStateStore::load(dir.path(), clock);
  }

  void stored(BrowserId id, int32_t x = 100, int32_t y = 100, uint32_t width = 920, uint32_t height = 620) {
    WindowStateEntry entry = new_window_state_entry(id, "https://a.example/page", x, y, width, height);
    entry.zoom = 1.5;
    entry.hide_mode = HideMode::leave;
    ASSERT_TRUE(store->upsert_and_save(entry));
  }

  // Assembly as the factory does it: a native window, then registration.
  AssembleRestoredWindow assemble_recording(std::optional<BrowserId> failing = std::nullopt) {
    return [this, failing](const BrowserLabels& labels, const std::string& url,
                           const WindowStateEntry& entry) -> Status {
      built.push_back(entry);
      WindowOptions options;
      options.label = labels.window_label;
      shell.add_window(std::move(options));
      if (failing && *failing == labels.id) return fail("窗口创建失败");
      return browsers.register_browser(labels, url);
    };
  }

  DiagnosticLines diagnostics;
  FakeShell shell;
  testing::ManualClock clock;
  testing::TempDir dir;
  BrowserManager browsers;
  std::shared_ptr<WindowStateStore> store;
  std::vector<WindowStateEntry> built;
};

TEST_F(RestoreTest, ReopensEveryWindowFittedAndKeepsTheirIds) {
  stored(8, 5000, 5000);
  stored(3, 100, 100, 300, 200);
  ASSERT_TRUE(restore_windows(*store, browsers, shell, assemble_recording()));

  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].id, 3u);
  EXPECT_EQ(built[0].width, 480u);
  EXPECT_EQ(built[0].zoom, 1.5);
  EXPECT_EQ(built[0].hide_mode, HideMode::leave);
  EXPECT_EQ(built[1].id, 8u);
  EXPECT_EQ(built[1].x, 1000);
  EXPECT_EQ(built[1].y, 485);
  // The fitted entries are what the store holds now.
  EXPECT_EQ(store->get(3).value(), built[0]);
  EXPECT_EQ(store->get(8).value(), built[1]);
  // New windows come after the restored ones.
  EXPECT_EQ(browsers.allocate_id(), 9u);
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(RestoreTest, AWindowThatCannotBeBuiltIsLoggedSkippedAndKept) {
  stored(3, 5000, 5000);
  stored(8);
  const WindowStateEntry kept = store->get(3).value();
  ASSERT_TRUE(restore_windows(*store, browsers, shell, assemble_recording(3)));

  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"WINDOW_RESTORE_ERROR id=3 error=窗口创建失败"});
  // Entry unchanged (not fitted), reservation and half-built window gone.
  EXPECT_EQ(store->get(3).value(), kept);
  EXPECT_EQ(shell.window("browser-window-3"), nullptr);
  EXPECT_TRUE(browsers.reserve(3).has_value());
  // The other window opened.
  EXPECT_TRUE(browsers.labels_of(8).has_value());
  EXPECT_NE(shell.window("browser-window-8"), nullptr);
  EXPECT_EQ(browsers.allocate_id(), 9u);

  // The kept entry is still in the file for the next start.
  testing::ManualClock other_clock;
  auto reloaded = WindowStateStore::load(dir.path(), other_clock);
  EXPECT_EQ(reloaded->get(3).value(), kept);
}

// More windows stored than may be open (a file written by hand, another copy of the
// program, an older version) never stops the start: the five lowest ids open, the rest
// are answered and stay stored until the user has been told.
TEST_F(RestoreTest, MoreStoredWindowsThanTheLimitOpenTheFiveLowestAndAnswerTheRest) {
  struct Case {
    const char* name;
    std::vector<BrowserId> stored;
    std::optional<BrowserId> failing;
    std::vector<BrowserId> opened;
    std::vector<BrowserId> left_closed;
  };
  const Case cases[] = {
      {"six", {1, 2, 3, 4, 5, 6}, std::nullopt, {1, 2, 3, 4, 5}, {6}},
      {"eight, stored out of order", {12, 3, 40, 7, 1, 9, 5, 22}, std::nullopt, {1, 3, 5, 7, 9}, {12, 22, 40}},
      {"one of the five cannot be built: the sixth takes its place", {1, 2, 3, 4, 5, 6, 7}, 2, {1, 3, 4, 5, 6},
       {7}},
      {"exactly five", {1, 2, 3, 4, 5}, std::nullopt, {1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir case_dir;
    store = WindowStateStore::load(case_dir.path(), clock);
    BrowserManager case_browsers;
    built.clear();
    for (BrowserId id : c.stored) {
      ASSERT_TRUE(store->upsert_and_save(new_window_state_entry(id, "https://w" + std::to_string(id) + ".example/",
                                                                100, 100, 920, 620)));
    }
    auto assemble = [&](const BrowserLabels& labels, const std::string& url,
                        const WindowStateEntry& entry) -> Status {
      built.push_back(entry);
      if (c.failing && *c.failing == labels.id) return fail("窗口创建失败");
      return case_browsers.register_browser(labels, url);
    };

    auto restored = restore_windows(*store, case_browsers, shell, assemble);
    ASSERT_TRUE(restored) << restored.error();
    std::vector<BrowserId> left_closed;
    for (const WindowStateEntry& entry : *restored) {
      left_closed.push_back(entry.id);
      EXPECT_EQ(entry.url, "https://w" + std::to_string(entry.id) + ".example/");
    }
    EXPECT_EQ(left_closed, c.left_closed);
    std::vector<BrowserId> opened;
    const auto summaries = case_browsers.snapshot();
    for (const BrowserSummary& summary : *summaries) opened.push_back(summary.labels.id);
    EXPECT_EQ(opened, c.opened);
    // Nothing is dropped yet: every entry is still in the store and in the file.
    EXPECT_EQ(store->entries()->size(), c.stored.size());
    testing::ManualClock other_clock;
    EXPECT_EQ(WindowStateStore::load(case_dir.path(), other_clock)->entries()->size(), c.stored.size());
    // A new window never takes the id of one left closed.
    EXPECT_EQ(case_browsers.allocate_id(), *std::max_element(c.stored.begin(), c.stored.end()) + 1);
  }
}

TEST_F(RestoreTest, AnUnreadableTableEndsSetUp) {
  stored(1);
  store->break_state_lock_for_test();
  EXPECT_EQ(restore_windows(*store, browsers, shell, assemble_recording()).error(), "窗口状态不可用");
  EXPECT_TRUE(built.empty());
}

}  // namespace
}  // namespace nimbra
