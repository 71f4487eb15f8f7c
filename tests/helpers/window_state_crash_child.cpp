// Runs a long series of stored-state changes until it is killed, so that a test can
// check that a kill at any moment leaves a committed document behind.
//
//   window_state_crash_child <mode> <data-directory> [last-step]
//
// mode "window-state": the series of window_state_series.h on "window-state.json";
// mode "app-data": the series of app_data_series.h on "app-data.json".
// Each run continues from the step the file holds. After each step's write the step
// number is written to standard output, one a line, so the test knows what was committed.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app_data_series.h"
#include "storage/app_data_store.h"
#include "support/clock.h"
#include "window/state_store.h"
#include "window_state_series.h"

namespace {

// The series writes only through its own steps; delayed saves are dropped.
class DroppingClock final : public nimbra::Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void after(Duration, std::function<void()>) override {}
};

void report_step(uint64_t step) {
  std::string line = std::to_string(step) + "\n";
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDOUT_FILENO, data, left);
    if (written < 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

int run_window_state(const std::filesystem::path& directory, uint64_t last_step) {
  DroppingClock clock;
  auto store = nimbra::WindowStateStore::load(directory, clock);
  auto entries = store->entries();
  if (!entries) {
    std::fprintf(stderr, "entries: %s\n", entries.error().c_str());
    return 2;
  }
  nimbra::crash_series::WindowTable table;
  for (const auto& entry : *entries) table[entry.id] = entry;
  auto start = nimbra::crash_series::committed_step(table);
  if (!start) {
    std::fprintf(stderr, "the stored windows hold no step number\n");
    return 2;
  }
  for (uint64_t step = *start + 1; step <= last_step; ++step) {
    if (auto applied = nimbra::crash_series::apply(*store, step); !applied) {
      std::fprintf(stderr, "step %llu: %s\n", static_cast<unsigned long long>(step),
                   applied.error().c_str());
      return 2;
    }
    report_step(step);
  }
  return 0;
}

int run_app_data(const std::filesystem::path& directory, uint64_t last_step) {
  DroppingClock clock;
  auto store = nimbra::AppDataStore::load(directory / "app-data.json", clock);
  auto categories = store->categories();
  if (!categories) {
    std::fprintf(stderr, "categories: %s\n", categories.error().c_str());
    return 2;
  }
  auto start = nimbra::crash_series::committed_app_data_step(*categories);
  if (!start) {
    std::fprintf(stderr, "the stored categories are not a prefix of the series\n");
    return 2;
  }
  for (uint64_t step = *start + 1; step <= last_step; ++step) {
    if (auto applied = nimbra::crash_series::apply_app_data_step(*store, step); !applied) {
      std::fprintf(stderr, "step %llu: %s\n", static_cast<unsigned long long>(step),
                   applied.error().c_str());
      return 2;
    }
    report_step(step);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s window-state|app-data <data-directory> [last-step]\n",
                 argv[0]);
    return 64;
  }
  const std::string_view mode = argv[1];
  const std::filesystem::path directory = argv[2];
  uint64_t last_step = UINT64_MAX;
  if (argc == 4) {
    std::string_view text = argv[3];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), last_step);
    if (error != std::errc{} || end != text.data() + text.size()) {
      std::fprintf(stderr, "last-step must be a number\n");
      return 64;
    }
  }
  if (mode == "window-state") return run_window_state(directory, last_step);
  if (mode == "app-data") return run_app_data(directory, last_step);
  std::fprintf(stderr, "unknown mode: %s\n", argv[1]);
  return 64;
}
