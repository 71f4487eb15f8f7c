// Window creation from several threads at once: identifiers stay unique, one identifier
// is granted once, and the limit of five holds throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "registry/manager.h"

namespace nimbra {
namespace {

// Eight workers each run 500 rounds of allocate, reserve, register, use and unregister, while four
// restorers raise the counter and try to reserve one fixed identifier. Worker threads only set a
// flag on failure; the assertions run after the joins.
TEST(BrowserRegistryConcurrency, TheLimitAndUniqueIdentifiersHoldUnderContention) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 500;
  BrowserManager manager;
  std::atomic<int> held{0};
  std::atomic<int> most_held{0};
  std::atomic<bool> failed{false};
  std::vector<std::vector<BrowserId>> allocated(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        auto id = manager.allocate_id();
        if (!id) {
          failed = true;
          return;
        }
        // Each worker appends only to its own inner vector, and the outer one is sized before any
        // thread starts, so no lock is needed.
        allocated[t].push_back(*id);
        auto labels = manager.reserve(*id);
        // A refusal is normal here, as eight threads compete for five places.
        if (!labels) continue;
        const int now = ++held;
        int seen = most_held.load();
        // A failed exchange reloads seen, so the loop ends once this count is stored or a larger
        // one is found.
        while (now > seen && !most_held.compare_exchange_weak(seen, now)) {
        }
        if (!manager.register_browser(*labels, "https://a.example/")) failed = true;
        if (!manager.set_toolbar_expanded(*id, true)) failed = true;
        if (manager.resolve_resize_label(labels->south_label) != *labels) failed = true;
        auto listed = manager.snapshot();
        if (!listed || listed->size() > kMaxBrowserWindows) failed = true;
        // The count drops before the place is freed. The other way round, another thread could
        // reserve and count itself first, giving six although the limit held.
        --held;
        manager.unregister(*id);
      }
    });
  }
  // Meanwhile, restores raise the counter and contend for one identifier.
  std::atomic<int> granted{0};
  std::vector<std::thread> restorers;
  for (int r = 0; r < 4; ++r) {
    restorers.emplace_back([&] {
      manager.raise_next_id(1000);
      if (manager.reserve(9999999)) ++granted;
    });
  }
  for (auto& thread : threads) thread.join();
  for (auto& thread : restorers) thread.join();

  EXPECT_FALSE(failed);
  EXPECT_LE(most_held.load(), static_cast<int>(kMaxBrowserWindows));
  // Zero is allowed too, since all four attempts may meet a full registry.
  EXPECT_LE(granted.load(), 1);
  std::set<BrowserId> unique;
  size_t total = 0;
  for (const auto& ids : allocated) {
    unique.insert(ids.begin(), ids.end());
    total += ids.size();
  }
  EXPECT_EQ(unique.size(), total);
  EXPECT_TRUE(manager.snapshot().value().empty());
}

}  // namespace
}  // namespace nimbra
