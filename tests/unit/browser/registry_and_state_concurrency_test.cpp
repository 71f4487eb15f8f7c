// Many threads opening, changing, saving and closing windows at once, as the main thread,
// the creation commands and the delayed saves do: no lost update on disk, no torn file,
// and the registry never holds more than five windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "registry/manager.h"
#include "support/async_runtime.h"
#include "temp_dir.h"
#include "window/state_file.h"
#include "window/state_store.h"
#include "test_files.h"

namespace nimbra {
namespace {

using testing::read_file;

// Each thread works on a window of its own, so the threads contend for the shared table, file and
// registry but never for the same entry. That makes the final state predictable: four long-lived
// entries with the values of their last round, whatever the interleaving.
TEST(WindowStateConcurrency, TheFileEndsEqualToTheTableAndTheRegistryStaysWithinItsLimit) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 12;
  testing::TempDir dir;
  // Declared before the store that is loaded with it, and so destroyed after it.
  AsyncRuntime runtime(2, 1);
  auto store = WindowStateStore::load(dir.path(), runtime);
  BrowserManager registry;

  // Each thread owns one long-lived window (ids 1001...) and opens short-lived ones
  // through the registry.
  std::atomic<bool> failed{false};
  // The outer vector has its full size before any thread starts, and each thread appends only to
  // its own inner one. No lock is needed, and the lists are read only after the joins.
  std::vector<std::vector<BrowserId>> allocated(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto check = [&](bool ok) {
        if (!ok) failed = true;
      };
      const BrowserId own = 1001 + t;
      check(bool(store->upsert_and_save(
          new_window_state_entry(own, "https://own.example/", 0, 0, 800, 600))));
      for (int round = 0; round < kRounds; ++round) {
        // Gives every thread and round its own value: thread 2 in round 3 writes x 2003 and y
        // -2003. An update lost or mixed between threads would show.
        const int32_t position = t * 1000 + round;
        check(bool(store->set_geometry(own, position, -position, 640 + round, 480)));
        check(bool(store->set_url(own, "https://own.example/" + std::to_string(round))));
        check(bool(store->update_options(own, {0.5, 1.0 + 0.05 * round, round % 2 == 0})));
        check(bool(store->set_hide_mode(own, round % 3 == 0 ? HideMode::leave : HideMode::none)));
        check(bool(store->entries()));

        auto id = registry.allocate_id();
        check(bool(id));
        if (!id) continue;
        allocated[t].push_back(*id);
        auto labels = registry.reserve(*id);
        if (!labels) {
          // Being full is the only refusal accepted. The round ends here, before anything is
          // registered or stored for this identifier.
          check(labels.error() == window_limit_message());
          continue;
        }
        check(bool(registry.register_browser(*labels, "https://short.example/")));
        check(bool(store->upsert_and_save(
            new_window_state_entry(*id, "https://short.example/", 5, 5, 300, 300))));
        check(bool(store->set_geometry(*id, 6, 6, 301, 301)));
        check(registry.resolve_toolbar_label(labels->toolbar_label) == *labels);
        check(bool(registry.with_record(*id, [](BrowserRecord* record) {
          if (record) record->recent_starts.push({"https://short.example/", 1});
        })));
        auto listed = registry.snapshot();
        check(listed && listed->size() <= kMaxBrowserWindows &&
              std::is_sorted(listed->begin(), listed->end(), [](const auto& a, const auto& b) {
                return a.labels.id < b.labels.id;
              }));
        if (round % 2 == 0) check(bool(store->save()));
        // The stored entry goes before the registry gives up its place. Without this step the
        // short-lived windows would stay in the file and break the final count.
        check(bool(store->forget_closed_window(*id)));
        registry.unregister(*id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(failed);

  std::set<BrowserId> unique;
  size_t total = 0;
  for (const auto& ids : allocated) {
    unique.insert(ids.begin(), ids.end());
    total += ids.size();
  }
  // The set drops duplicates, so it is smaller than the total as soon as two allocations gave the
  // same identifier.
  EXPECT_EQ(unique.size(), total) << "an identifier was handed out twice";
  EXPECT_TRUE(registry.snapshot().value().empty());

  // The last delayed writes land a quarter second after the last change.
  const auto file = dir.path() / "window-state.json";
  // No thread changes the table any more, so the expected text can be worked out once while the
  // delayed writes catch up. The loop stops at the first match, and 20 seconds is only the limit
  // for a slow machine.
  const std::string expected = serialize_window_state(store->entries().value()).value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read_file(file) != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string written = read_file(file);
  EXPECT_EQ(written, expected);
  auto parsed = parse_window_state(written);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->size(), static_cast<size_t>(kThreads));
  const WindowStateEntry own = store->get(1001).value();
  // Window 1001 belongs to thread 0, whose position in the last round is 0 * 1000 + 11, so x must
  // be 11.
  EXPECT_EQ(own.x, kRounds - 1);
  EXPECT_EQ(own.url, "https://own.example/" + std::to_string(kRounds - 1));
  runtime.shutdown();
}

}  // namespace
}  // namespace nimbra
