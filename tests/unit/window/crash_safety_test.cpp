// Kills a child that keeps changing the window state at random moments: every time the
// file left behind must be one the child committed, whole, and never older than the
// last commit it reported.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/window_state_series.h"
#include "temp_dir.h"
#include "window/state_file.h"

extern char** environ;

namespace nimbra {
namespace {

constexpr int kKills = 100;
// The child needs some 60 ms to start; most kills land in its writes.
constexpr int kLatestKillMicroseconds = 150000;

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The last complete line of the child's step report.
std::optional<uint64_t> last_reported_step(const std::filesystem::path& path) {
  auto text = read_file(path);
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

TEST(WindowStateCrashSafety, AKillAtAnyMomentLeavesACommittedDocument) {
  const std::filesystem::path child =
      std::filesystem::path(NIMBRA_TEST_HELPERS_DIR) / "window_state_crash_child";
  ASSERT_TRUE(std::filesystem::exists(child)) << child;

  testing::TempDir dir;
  const auto data = dir.path() / "data";
  const auto file = data / "window-state.json";
  const auto out = dir.path() / "steps.txt";
  const auto err = dir.path() / "stderr.txt";

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, kLatestKillMicroseconds);
  SCOPED_TRACE("seed " + std::to_string(seed));

  crash_series::WindowTable model;
  uint64_t model_step = 0;
  int kills = 0;
  for (int round = 0; round < kKills; ++round) {
    pid_t pid = spawn_child({child.string(), "window-state", data.string()}, out, err);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended on its own: " << read_file(err).value_or("");
    ++kills;

    const auto reported = last_reported_step(out);
    auto bytes = read_file(file);
    if (!bytes) {
      ASSERT_EQ(model_step, 0u) << "a committed document disappeared";
      ASSERT_FALSE(reported) << "step " << *reported << " was reported but not written";
      continue;
    }
    auto parsed = parse_window_state(*bytes);
    ASSERT_TRUE(parsed) << "round " << round << ": " << parsed.error() << "\n" << *bytes;
    crash_series::WindowTable stored;
    for (const WindowStateEntry& entry : *parsed) stored[entry.id] = entry;
    auto step = crash_series::committed_step(stored);
    ASSERT_TRUE(step) << *bytes;
    ASSERT_GE(*step, model_step) << "the file went back to an older state";
    // What the child reported is written; at most one step more may be written unreported.
    const uint64_t floor = reported.value_or(model_step);
    ASSERT_TRUE(*step == floor || *step == floor + 1)
        << "file at step " << *step << ", child reported " << floor;

    while (model_step < *step) crash_series::apply(model, ++model_step);
    std::vector<WindowStateEntry> expected;
    for (const auto& [id, entry] : model) expected.push_back(entry);
    ASSERT_EQ(*bytes, serialize_window_state(expected).value()) << "round " << round;
  }
  std::cout << "window-state.json survived " << kills << " kills; the series reached step "
            << model_step << "\n";
  EXPECT_GT(model_step, 0u);
}

}  // namespace
}  // namespace nimbra
