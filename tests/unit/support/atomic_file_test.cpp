/*
 * Exercises saving a file through a temporary one beside the target, which is then renamed over
 * it. A successful save leaves only the target, readable and writable by its owner alone. A failed
 * save returns a message and clears its temporary file away. That message is the caller's own text
 * when the path has no parent, and otherwise names the file and the system's reason.
 */
#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "temp_dir.h"
#include "test_files.h"

namespace nimbra {
namespace {

using testing::read_file;

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  auto target = dir.path() / "nested" / "app-data.json";
  // "nested" does not exist yet, so the first call has to create it; the second call covers
  // replacing an existing file.
  ASSERT_TRUE(write_file_atomically(target, "{\"a\": 1}", "目录无效"));
  ASSERT_TRUE(write_file_atomically(target, "{\"a\": 2}", "目录无效"));
  EXPECT_EQ(read_file(target), "{\"a\": 2}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nested" / "app-data.json.tmp"));
}

TEST(AtomicFile, TemporaryFileSitsBesideTheTargetWithTheJsonTmpExtension) {
  // The suffix takes the place of an existing extension, so .json does not appear twice, and a
  // name without an extension gains the whole .json.tmp.
  EXPECT_EQ(temporary_path_for("/d/window-state.json"), "/d/window-state.json.tmp");
  EXPECT_EQ(temporary_path_for("/d/autostart"), "/d/autostart.json.tmp");
}

TEST(AtomicFile, APathWithoutParentGetsTheCallersMessage) {
  auto result = write_file_atomically("app-data.json", "{}", "应用数据目录无效");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "应用数据目录无效");
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  testing::TempDir dir;
  auto target = dir.path() / "app-data.json";
  ASSERT_TRUE(write_file_atomically(target, "old", "x"));
  // A directory where the target is cannot be replaced by a file: the rename fails.
  auto blocked = dir.path() / "blocked.json";
  std::filesystem::create_directories(blocked / "child");
  auto result = write_file_atomically(blocked, "new", "x");
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocked.json.tmp"));
  EXPECT_EQ(read_file(target), "old");
}

TEST(AtomicFile, AParentThatIsAFileReportsTheSystemError) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  auto result = write_file_atomically(dir.path() / "file" / "app-data.json", "{}", "x");
  ASSERT_FALSE(result);
  // "x" is the text reserved for a path without a parent. This path has one, though it is
  // unusable, so the error must be a different one.
  EXPECT_NE(result.error(), "x");
}

TEST(AtomicFile, AFailureNamesTheFileAndTheReasonInChinese) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  std::filesystem::create_directories(dir.path() / "window-state.json" / "child");
  // The two targets fail at different steps: the first has a plain file where its folder should
  // be, the second gets as far as the rename and meets a folder of the same name.
  const struct {
    std::filesystem::path target;
    std::string message;
  } cases[] = {
      {dir.path() / "file" / "app-data.json", "无法保存“app-data.json”：路径中有一项不是文件夹"},
      {dir.path() / "window-state.json", "无法保存“window-state.json”：同名的文件夹占用了这个位置"},
  };
  for (const auto& c : cases) {
    auto result = write_file_atomically(c.target, "{}", "x");
    ASSERT_FALSE(result) << c.target;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(AtomicFile, SavedFilesAreTheOwnersOnlyWhateverTheUmask) {
  testing::TempDir dir;
  // Under this mask an ordinary 0666 creation would end up as 0644, so a result of 0600 has to
  // come from the save itself. The mask belongs to the whole process and is put back after the
  // write.
  mode_t old_mask = ::umask(022);
  auto target = dir.path() / "window-state.json";
  // A temporary file an older version left with wide bits passes none of them on.
  { std::ofstream(dir.path() / "window-state.json.tmp") << "old"; }
  ::chmod((dir.path() / "window-state.json.tmp").c_str(), 0666);
  ASSERT_TRUE(write_file_atomically(target, "{}", "x"));
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace nimbra
