// Kills a child that keeps changing the window state (or the application data) at random
// moments: every time the file left behind must be one the child committed, whole, and
// never older than the last commit it reported.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "helpers/app_data_series.h"
#include "helpers/window_state_series.h"
#include "temp_dir.h"
#include "test_files.h"
#include "storage/app_data_model.h"
#include "window/state_file.h"

extern char** environ;

namespace nimbra {
namespace {

using testing::read_file_if_present;

// Kills per store; NIMBRA_KILL_LOOPS asks for a longer run (scripts/kill-loops.sh).
constexpr int kDefaultKills = 100;
constexpr int kLatestKillMicroseconds = 100000;

int kills_per_store() {
  const char* asked = std::getenv("NIMBRA_KILL_LOOPS");
  if (!asked || !*asked) return kDefaultKills;
  char* end = nullptr;
  const long count = std::strtol(asked, &end, 10);
  return *end == '\0' && count > 0 && count <= 1000000 ? static_cast<int>(count) : kDefaultKills;
}

// The last complete line of the child's step report.
std::optional<uint64_t> last_reported_step(const std::filesystem::path& path) {
  auto text = read_file_if_present(path);
  if (!text) return std::nullopt;
  const size_t end = text->rfind('\n');  // a line cut short by the kill does not count
  if (end == std::string::npos) return std::nullopt;
  text->resize(end);
  const size_t newline = text->rfind('\n');
  return std::stoull(text->substr(newline == std::string::npos ? 0 : newline + 1));
}

pid_t spawn_child(const std::vector<std::string>& arguments, const std::filesystem::path& out,
                  const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Starts the child in `mode` again and again on `data` and kills it at a random moment
// each time. After each kill `check` looks at the disk, given the last step the child
// reported committed in that run. Returns the number of kills.
int kill_repeatedly(const std::string& mode, const std::filesystem::path& work,
                    const std::function<void(std::optional<uint64_t> reported)>& check) {
  const std::filesystem::path child =
      std::filesystem::path(NIMBRA_TEST_HELPERS_DIR) / "window_state_crash_child";
  EXPECT_TRUE(std::filesystem::exists(child)) << child;
  const auto out = work / "steps.txt";
  const auto err = work / "stderr.txt";

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, kLatestKillMicroseconds);
  SCOPED_TRACE("seed " + std::to_string(seed));

  int kills = 0;
  const int rounds = kills_per_store();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t pid = spawn_child({child.string(), mode, (work / "data").string()}, out, err);
    EXPECT_GT(pid, 0);
    if (pid <= 0) break;
    // Every other round first waits for a step, so the series moves on however slowly
    // the child starts (sanitizer builds); the others may also hit the start itself.
    if (round % 2 == 1) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!last_reported_step(out) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended on its own: " << read_file_if_present(err).value_or("");
    ++kills;
    check(last_reported_step(out));
    if (::testing::Test::HasFailure()) break;
  }
  return kills;
}

// What a run may have left: the step it last reported, or one more (killed between its
// write and its report), never less than what an earlier run left.
void expect_committed_step(uint64_t found, uint64_t earlier, std::optional<uint64_t> reported) {
  EXPECT_GE(found, earlier) << "the file went back to an older state";
  const uint64_t floor = reported.value_or(earlier);
  EXPECT_TRUE(found == floor || found == floor + 1)
      << "file at step " << found << ", child reported " << floor;
}

TEST(WindowStateCrashSafety, AKillAtAnyMomentLeavesACommittedDocument) {
  testing::TempDir dir;
  const auto file = dir.path() / "data" / "window-state.json";
  crash_series::WindowTable model;
  uint64_t model_step = 0;

  const int kills = kill_repeatedly("window-state", dir.path(), [&](std::optional<uint64_t> reported) {
    auto bytes = read_file_if_present(file);
    if (!bytes) {
      EXPECT_EQ(model_step, 0u) << "a committed document disappeared";
      EXPECT_FALSE(reported) << "a reported step was not written";
      return;
    }
    auto parsed = parse_window_state(*bytes);
    ASSERT_TRUE(parsed) << parsed.error() << "\n" << *bytes;
    crash_series::WindowTable stored;
    for (const WindowStateEntry& entry : *parsed) stored[entry.id] = entry;
    auto step = crash_series::committed_step(stored);
    ASSERT_TRUE(step) << *bytes;
    expect_committed_step(*step, model_step, reported);

    // Not just any document of the series: exactly the one of that step.
    while (model_step < *step) crash_series::apply(model, ++model_step);
    std::vector<WindowStateEntry> expected;
    for (const auto& [id, entry] : model) expected.push_back(entry);
    EXPECT_EQ(*bytes, serialize_window_state(expected).value());
  });
  std::cout << "window-state.json survived " << kills << " kills; the series reached step "
            << model_step << "\n";
  EXPECT_GT(model_step, 0u);
}

TEST(AppDataCrashSafety, AKillAtAnyMomentLeavesACommittedDocument) {
  testing::TempDir dir;
  const auto file = dir.path() / "data" / "app-data.json";
  uint64_t last_step = 0;

  const int kills = kill_repeatedly("app-data", dir.path(), [&](std::optional<uint64_t> reported) {
    auto bytes = read_file_if_present(file);
    if (!bytes) {
      EXPECT_EQ(last_step, 0u) << "a committed document disappeared";
      EXPECT_FALSE(reported) << "a reported step was not written";
      return;
    }
    auto document = parse_app_data_document(*bytes);
    ASSERT_TRUE(document) << document.error() << "\n" << *bytes;
    EXPECT_EQ(document->version, kAppDataVersion);
    auto step = crash_series::committed_app_data_step(document->bookmark_categories);
    ASSERT_TRUE(step) << "the categories are not a prefix of the series\n" << *bytes;
    expect_committed_step(*step, last_step, reported);
    last_step = *step;
  });
  std::cout << "app-data.json survived " << kills << " kills; the series reached step "
            << last_step << "\n";
  EXPECT_GT(last_step, 0u);
}

}  // namespace
}  // namespace nimbra
