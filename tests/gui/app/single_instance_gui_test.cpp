// Without a session bus a second launch cannot hand over to the first: it must not run
// beside it on the same files. The real program, started twice.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <string>
#include <vector>

#include "app_gui_harness.h"

extern char** environ;

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class SingleInstanceGuiTest : public testing::AppGuiTest {
 protected:
  // Starts the program with no usable bus and this test's data directory; its standard
  // error goes to `log`.
  pid_t start_program(const std::filesystem::path& log) {
    std::vector<std::string> environment{"XDG_DATA_HOME=" + data_directory().parent_path().string(),
                                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
    for (char** variable = environ; *variable; ++variable) {
      std::string_view text(*variable);
      if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) {
        environment.emplace_back(text);
      }
    }
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = NIMBRA_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
};

TEST_F(SingleInstanceGuiTest, ASecondLaunchWithoutABusLeavesTheFirstAlone) {
  const auto first_log = dir_.path() / "first.log";
  const auto second_log = dir_.path() / "second.log";
  const pid_t first = start_program(first_log);
  ASSERT_GT(first, 0);
  // The first is up once it has written its files.
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(data_directory() / "app-data.json"); }, 20s));

  const pid_t second = start_program(second_log);
  ASSERT_GT(second, 0);
  int status = 0;
  const bool ended = wait_until([&] { return ::waitpid(second, &status, WNOHANG) == second; }, 10s);
  if (!ended) {
    ::kill(second, SIGKILL);
    ::waitpid(second, &status, 0);
  }
  EXPECT_TRUE(ended) << "the second launch kept running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::ifstream in(second_log);
  const std::string said(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(said.find("Nimbra 已在运行：另一个 Nimbra 进程正在使用同一个数据目录"), std::string::npos) << said;

  EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first still runs";
  ::kill(first, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return ::waitpid(first, &status, WNOHANG) == first; }, 10s));
}

}  // namespace
}  // namespace nimbra
