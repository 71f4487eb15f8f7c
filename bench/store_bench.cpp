// What one change of the stored documents costs next to the physical floor: writing the
// same bytes with fsync, rename and a directory fsync. Run:
//   cmake -S . -B build-bench -DNIMBRA_BENCH=ON -DNIMBRA_GUI=OFF -DNIMBRA_TESTS=OFF
//   cmake --build build-bench --target store_bench && build-bench/bench/store_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "file_replacements.h"
#include "manual_clock.h"
#include "storage/app_data_model.h"
#include "storage/app_data_store.h"
#include "storage/bookmarks.h"
#include "support/async_runtime.h"
#include "support/atomic_file.h"
#include "temp_dir.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

constexpr uint64_t kCreated = 1'760'000'000'000ULL;

AppDataSnapshot large_document() {
  AppDataSnapshot snapshot;
  snapshot.default_bookmarks_seed_version = 1;
  for (uint32_t i = 0; i < 10; ++i) {
    snapshot.bookmark_categories.push_back(
        {"c-" + std::to_string(kCreated) + "-" + std::to_string(i), "分类 " + std::to_string(i), i,
         kCreated});
  }
  for (uint32_t i = 0; i < 1000; ++i) {
    std::string host = "https://site" + std::to_string(i) + ".example.com/";
    std::optional<std::string> category;
    if (i % 2 == 0) category = snapshot.bookmark_categories[i % 10].id;
    snapshot.bookmarks.push_back({"b-" + std::to_string(kCreated) + "-" + std::to_string(i),
                                  host + "page/" + std::to_string(i), "收藏 " + std::to_string(i),
                                  host + "favicon.ico", kCreated, category, i / 20});
  }
  for (uint32_t i = 0; i < 500; ++i) {
    snapshot.history.push_back({"h-" + std::to_string(kCreated) + "-" + std::to_string(i),
                                "https://news.example.com/article/" + std::to_string(i),
                                "新闻标题 " + std::to_string(i), kCreated + i});
  }
  return snapshot;
}

std::filesystem::path write_document(const std::filesystem::path& dir) {
  auto path = dir / "app-data.json";
  std::ofstream(path, std::ios::binary) << *serialize_app_data_document(large_document());
  return path;
}

// The floor: the same bytes, written, synced, renamed and the directory synced.
void write_floor(const std::filesystem::path& target, const std::string& bytes) {
  auto temporary = temporary_path_for(target);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::fsync(fd);
  ::rename(temporary.c_str(), target.c_str());
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dir);
  ::close(dir);
  ::close(fd);
}

void BM_AppDataRenameBookmark(benchmark::State& state) {
  testing::TempDir dir;
  testing::ManualClock clock;
  auto store = AppDataStore::load(write_document(dir.path()), clock);
  const std::string id = store->bookmarks()->at(500).id;
  uint64_t n = 0;
  for (auto _ : state) {
    auto renamed = rename_bookmark(*store, id, "新名字 " + std::to_string(++n));
    if (!renamed) state.SkipWithError(renamed.error().c_str());
  }
}
BENCHMARK(BM_AppDataRenameBookmark)->Unit(benchmark::kMicrosecond);

void BM_AppDataFloor(benchmark::State& state) {
  testing::TempDir dir;
  const std::string bytes = *serialize_app_data_document(large_document());
  for (auto _ : state) write_floor(dir.path() / "app-data.json", bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_AppDataFloor)->Unit(benchmark::kMicrosecond);

void BM_AppDataLoadAndNormalise(benchmark::State& state) {
  testing::TempDir dir;
  auto path = write_document(dir.path());
  testing::ManualClock clock;
  for (auto _ : state) benchmark::DoNotOptimize(AppDataStore::load(path, clock));
}
BENCHMARK(BM_AppDataLoadAndNormalise)->Unit(benchmark::kMicrosecond);

// 500 visits of pages with long addresses (tracking parameters) and long titles: about
// 2 MB of document, the size at which every title change used to stall the window.
std::filesystem::path write_long_history_document(const std::filesystem::path& dir) {
  AppDataSnapshot snapshot = large_document();
  std::string title;
  for (int i = 0; i < 500; ++i) title += "长";
  for (auto& entry : snapshot.history) {
    entry.url += "?utm_source=" + std::string(2000, 'x');
    entry.title = title;
  }
  auto path = dir / "app-data.json";
  std::ofstream(path, std::ios::binary) << *serialize_app_data_document(snapshot);
  return path;
}

// 1,000 title changes of the newest visit, as fast as they come (argument 0) or one every
// few milliseconds (a ticking title). Counts the file's replacements, including what the
// store still writes when it is destroyed, and the longest single call on this thread.
void BM_AppDataTitleChanges(benchmark::State& state) {
  testing::TempDir dir;
  const auto path = write_long_history_document(dir.path());
  const auto spacing = std::chrono::milliseconds(state.range(0));
  AsyncRuntime runtime(1, 1);
  auto store = AppDataStore::load(path, runtime);
  const std::string url = store->history()->front().url;
  testing::FileReplacements replacements(path);
  std::chrono::steady_clock::duration longest{};
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      store->update_visit_title(url, "标题 " + std::to_string(i));
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      if (spacing.count() > 0) std::this_thread::sleep_for(spacing);
    }
  }
  // Whatever is still to be written lands within the write delay, or when the store goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  store.reset();
  state.counters["writes"] = replacements.count();
  state.counters["longest_stall_ms"] =
      std::chrono::duration<double, std::milli>(longest).count();
  state.counters["document_MB"] =
      static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_AppDataTitleChanges)->Arg(0)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

std::shared_ptr<WindowStateStore> five_windows(const std::filesystem::path& dir,
                                               testing::ManualClock& clock) {
  auto store = WindowStateStore::load(dir, clock);
  for (BrowserId id = 1; id <= 5; ++id) {
    auto entry = new_window_state_entry(id, "https://example.com/page/" + std::to_string(id),
                                        100 * static_cast<int32_t>(id), 80, 920, 620);
    if (!store->upsert_and_save(entry)) std::abort();
  }
  return store;
}

void BM_WindowStateSave(benchmark::State& state) {
  testing::TempDir dir;
  testing::ManualClock clock;
  auto store = five_windows(dir.path(), clock);
  for (auto _ : state) {
    if (!store->save()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_WindowStateSave)->Unit(benchmark::kMicrosecond);

void BM_WindowStateFloor(benchmark::State& state) {
  testing::TempDir dir;
  testing::ManualClock clock;
  five_windows(dir.path(), clock);
  std::ifstream in(dir.path() / "window-state.json", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) write_floor(dir.path() / "floor.json", bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WindowStateFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nimbra

BENCHMARK_MAIN();
