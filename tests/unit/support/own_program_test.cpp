/*
 * Checks how a running program's path is read from its /proc link, using a child process whose
 * file is deleted while it runs.
 */
#include "support/own_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace nimbra {
namespace {

TEST(OwnProgramTest, AProgramWhoseFileWasReplacedStillNamesWhereItLives) {
  testing::TempDir dir;
  const std::filesystem::path program = dir.path() / "program with space";
  // A private copy can be removed safely while the child is still running it.
  std::filesystem::copy_file("/bin/sleep", program);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::filesystem::path link = "/proc/" + std::to_string(child) + "/exe";
  // Wait until the child runs the copy, not this test.
  for (int i = 0; i < 500 && std::filesystem::read_symlink(link) != program; ++i) ::usleep(10'000);

  auto running = read_own_program(link);
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(running->path, program);
  EXPECT_FALSE(running->replaced);

  std::filesystem::remove(program);  // as an update renames a new program over it
  // Linux now adds " (deleted)" to the link's text. The reader must strip that from the path and
  // report it through the replaced flag.
  auto replaced = read_own_program(link);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(replaced->path, program);
  EXPECT_TRUE(replaced->replaced);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // A link that cannot be read is an error, not an empty path.
  EXPECT_FALSE(read_own_program(dir.path() / "no-such-link"));
}

}  // namespace
}  // namespace nimbra
