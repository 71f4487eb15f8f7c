// window-state.json on a disk that refuses a write (full, read-only, not ours): a change
// written at once answers with a Chinese message that says why and is undone in memory,
// a delayed write says so on standard error, the file stays the last good one, and the
// first write after space returns carries everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "captured_diagnostics.h"
#include "failing_disk.h"
#include "manual_clock.h"
#include "temp_dir.h"
#include "test_files.h"
#include "window/state_file.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

using std::chrono::milliseconds;
using testing::DiskFault;
using testing::FailingDisk;
using testing::kDiskFaults;

using testing::read_file;

TEST(WindowStateOnAFailingDisk, EveryRefusedStepKeepsMemoryAndFileAndTheNextWriteCarriesAll) {
  for (const DiskFault& fault : kDiskFaults) {
    SCOPED_TRACE(to_string(fault.step) + " fails with " + fault.reason);
    testing::TempDir dir;
    testing::ManualClock clock;
    const auto file = dir.path() / "window-state.json";
    auto store = WindowStateStore::load(dir.path(), clock);
    ASSERT_TRUE(store->upsert_and_save(new_window_state_entry(1, "https://a.example/", 0, 0, 800, 600)));
    ASSERT_TRUE(store->upsert_and_save(new_window_state_entry(2, "https://b.example/", 9, 9, 640, 480)));
    const std::string last_good = read_file(file);
    const auto before = store->entries().value();
    const std::string message = "无法保存“window-state.json”：" + fault.reason;

    FailingDisk disk(fault.step, fault.error);
    auto options = store->update_options(1, WindowOptionsChange{.opacity = 0.5, .zoom = 2.0, .always_on_top = std::nullopt});
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error(), message);
    auto hide = store->set_hide_mode(2, HideMode::leave);
    ASSERT_FALSE(hide);
    EXPECT_EQ(hide.error(), message);
    auto closed = store->forget_closed_window(2);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), message);
    EXPECT_EQ(store->entries().value(), before) << "memory ran ahead of the file";

    {
      testing::CapturedDiagnostics diagnostics;
      ASSERT_TRUE(store->set_geometry(1, 30, 40, 1024, 768));
      clock.advance(milliseconds(250));
      EXPECT_EQ(diagnostics.lines(),
                (std::vector<std::string>{"WINDOW_STATE_WRITE_ERROR " + message}));
    }
    EXPECT_EQ(read_file(file), last_good);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "window-state.json.tmp"));

    disk.space_returns();
    ASSERT_TRUE(store->set_hide_mode(2, HideMode::leave));
    EXPECT_EQ(read_file(file), serialize_window_state(store->entries().value()).value());
    auto reloaded = WindowStateStore::load(dir.path(), clock)->get(1).value();
    EXPECT_EQ(reloaded.x, 30) << "the delayed change reached the file with the next write";
    EXPECT_EQ(reloaded.opacity, 1.0) << "the refused change stays undone";
  }
}

}  // namespace
}  // namespace nimbra
