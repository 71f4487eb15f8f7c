// Many threads changing and reading one store: every change is applied and persisted one
// at a time, readers never see a torn document, and the file ends equal to memory (for
// title changes and visits close behind another write, once their delayed write is done).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app_data_test_support.h"
#include "storage/bookmarks.h"
#include "storage/history.h"
#include "storage/settings.h"

namespace nimbra {
namespace {

TEST(AppDataConcurrency, ConcurrentChangesAndReadsEndWithTheFileEqualToMemory) {
  testing::AppDataFixture fixture;
  auto store = fixture.load(testing::empty_document());
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  std::atomic<bool> torn{false};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string tag = std::to_string(t) + "-" + std::to_string(round);
        switch ((t + round) % 5) {
          case 0:
            store->record_visit(static_cast<uint64_t>(t + 1), "https://visit.example/" + tag, "Visit " + tag);
            break;
          case 1: {
            auto page = [&]() -> Result<std::pair<std::string, std::string>> {
              return std::pair{"https://page.example/" + std::to_string(round % 4), "Page"};
            };
            if (!add_current_bookmark(*store, page)) ++failures;
            break;
          }
          case 2:
            if (!create_bookmark_category(*store, "Category " + tag, 0)) ++failures;
            break;
          case 3:
            if (!set_theme_preference(*store, round % 2 ? ThemePreference::Dark : ThemePreference::Light)) {
              ++failures;
            }
            break;
          case 4: {
            // Readers: every group's positions are 0..k-1 at every moment.
            auto bookmarks = store->bookmarks();
            auto categories = store->categories();
            if (!bookmarks || !categories) {
              ++failures;
              break;
            }
            for (size_t i = 0; i < categories->size(); ++i) {
              if ((*categories)[i].position != i) torn = true;
            }
            if (!list_history(*store)) ++failures;
            break;
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Visits close behind another write wait for the delayed write (its timer never runs
  // here): as at exit.
  ASSERT_TRUE(store->write_pending_history());

  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(torn.load());
  auto memory = store->snapshot();
  ASSERT_TRUE(memory);
  auto on_disk = parse_app_data_document(fixture.file_bytes());
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(*on_disk, *memory);
  EXPECT_EQ(memory->bookmarks.size(), 4u) << "one bookmark per page, however many toolbars add it";
  EXPECT_EQ(memory->bookmark_categories.size(), static_cast<size_t>(kThreads * kRounds / 5));
  EXPECT_EQ(memory->history.size(), static_cast<size_t>(kThreads * kRounds / 5));

  // A restart reads back exactly what was in memory.
  EXPECT_EQ(*fixture.load()->snapshot(), *memory);
}

// Title changes race their delayed writes (run by a thread that keeps advancing virtual
// time), other changes and readers; once the last title is written the file equals memory.
TEST(AppDataConcurrency, TitleChangesRaceTheirDelayedWritesAndOtherChanges) {
  testing::AppDataFixture fixture;
  Json document = testing::empty_document();
  for (int page = 0; page < 2; ++page) {
    document["history"].push_back(testing::history_json(
        "h-" + std::to_string(page), "https://title.example/" + std::to_string(page), "Start"));
  }
  auto store = fixture.load(document);
  constexpr int kChanges = 300;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};

  std::thread timer([&] {
    while (!done.load()) fixture.timers().advance(kTitleWriteDelay);
  });
  std::vector<std::thread> threads;
  for (int page = 0; page < 2; ++page) {
    threads.emplace_back([&, page] {
      const std::string url = "https://title.example/" + std::to_string(page);
      for (int i = 1; i <= kChanges; ++i) store->update_visit_title(url, "Title " + std::to_string(i));
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kChanges / 10; ++i) {
      store->record_visit(1, "https://visit.example/" + std::to_string(i), "Visit");
      if (!set_theme_preference(*store, i % 2 ? ThemePreference::Dark : ThemePreference::Light)) ++failures;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kChanges; ++i) {
      if (!list_history(*store)) ++failures;
    }
  });
  for (auto& thread : threads) thread.join();
  done = true;
  timer.join();

  ASSERT_TRUE(store->write_pending_history());
  EXPECT_EQ(failures.load(), 0);
  auto memory = store->snapshot();
  ASSERT_TRUE(memory);
  auto on_disk = parse_app_data_document(fixture.file_bytes());
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(*on_disk, *memory);
  for (const HistoryEntry& entry : memory->history) {
    if (entry.url.starts_with("https://title.example/")) {
      EXPECT_EQ(entry.title, "Title 300");
    }
  }
}

}  // namespace
}  // namespace nimbra
