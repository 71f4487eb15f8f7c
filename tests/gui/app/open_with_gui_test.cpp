// Links from other programs: a second launch with addresses opens them in the running
// instance, and the program refuses what it does not take before touching the display.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app_gui_harness.h"
#include "loopback_http_server.h"

extern char** environ;

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class OpenWithGuiTest : public testing::AppGuiTest {
 protected:
  // This instance's own launch addresses, as main() passes them.
  void configure_shell(GtkShellConfig& config) override { config.addresses = launch_addresses_; }

  // A second launch with this test's identity handing `addresses` over; its exit status.
  int second_launch_with(const std::vector<std::string>& addresses) {
    std::vector<std::string> arguments{NIMBRA_SECOND_LAUNCH, testing::application_id(), "--open"};
    arguments.insert(arguments.end(), addresses.begin(), addresses.end());
    return spawn_and_wait(arguments, {});
  }

  static int spawn_and_wait(std::vector<std::string> arguments, const std::filesystem::path& error_log) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!error_log.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::vector<std::string> launch_addresses_;

  std::vector<BrowserSummary> open_windows() {
    auto windows = app_->browsers().snapshot();
    return windows ? *windows : std::vector<BrowserSummary>{};
  }
};

TEST_F(OpenWithGuiTest, ASecondLaunchWithAnAddressOpensItInANewWindowOfTheRunningOne) {
  testing::LoopbackHttpServer server("<!doctype html><title>linked</title>");
  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return visible("main"); }, 10s));
    const std::string address = server.url("/linked");
    EXPECT_EQ(second_launch_with({address}), 0);
    ASSERT_TRUE(wait_until([&] { return open_windows().size() == 1u; }, 20s));
    EXPECT_EQ(open_windows().front().url, address);
    EXPECT_TRUE(wait_until([&] { return visible(open_windows().front().labels.window_label); }, 10s));
  });
}

TEST_F(OpenWithGuiTest, AFirstLaunchWithAnAddressStartsAndOpensIt) {
  testing::LoopbackHttpServer server("<!doctype html><title>first</title>");
  launch_addresses_ = {server.url("/first")};
  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return open_windows().size() == 1u; }, 20s));
    EXPECT_EQ(open_windows().front().url, server.url("/first"));
  });
}

// Beyond the window limit the launcher says why, as it does for an address typed in it,
// also when the refusal comes before the launcher's page has loaded (it is told then).
TEST_F(OpenWithGuiTest, AnAddressBeyondTheWindowLimitIsRefusedInTheLauncher) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title>");
  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return visible("main"); }, 10s));
    // Put away, as it usually is when a link comes from another program: the refusal
    // brings it back.
    ASSERT_TRUE(shell_->window("main")->hide());
    ASSERT_TRUE(wait_until([&] { return !visible("main"); }, 5s));
    std::vector<std::string> addresses;
    for (int i = 1; i <= 6; ++i) addresses.push_back(server.url("/" + std::to_string(i)));
    EXPECT_EQ(second_launch_with(addresses), 0);
    ASSERT_TRUE(wait_until([&] { return open_windows().size() == 5u; }, 60s));
    EXPECT_TRUE(wait_until([&] { return visible("main"); }, 20s));
    const std::string shown = "\"ok:\" + JSON.stringify([document.querySelector('#form-message').textContent, "
                              "document.querySelector('#form-message').dataset.error])";
    EXPECT_TRUE(wait_until([&] {
      return settle_in_page("main", shown).find("打开失败：最多只能同时打开 5 个浏览窗口") != std::string::npos;
    }, 10s)) << settle_in_page("main", shown);
    EXPECT_EQ(open_windows().size(), 5u);
  });
}

// The real program: a refused argument ends it with status 2 and a message naming it,
// with no window and no instance started.
TEST_F(OpenWithGuiTest, TheProgramRefusesAnArgumentItDoesNotTake) {
  for (const std::string argument : {"--frobnicate", "file:///etc/passwd"}) {
    SCOPED_TRACE(argument);
    const auto log = dir_.path() / "refused.log";
    EXPECT_EQ(spawn_and_wait({NIMBRA_PROGRAM, argument}, log), 2);
    std::ifstream in(log);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(said.find("“" + argument + "”"), std::string::npos) << said;
    EXPECT_NE(said.find("nimbra --help"), std::string::npos) << said;
  }
  EXPECT_EQ(spawn_and_wait({NIMBRA_PROGRAM, "--version"}, {}), 0);
  EXPECT_EQ(spawn_and_wait({NIMBRA_PROGRAM, "--help"}, {}), 0);
}

}  // namespace
}  // namespace nimbra
