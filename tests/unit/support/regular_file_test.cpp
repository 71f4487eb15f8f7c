/*
 * Checks that reading yields the whole content of a regular file and nullopt for anything else,
 * without throwing or blocking.
 */
#include "support/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "test_files.h"

namespace nimbra {
namespace {

TEST(RegularFileTest, OnlyARegularFileIsReadAndNothingElseThrowsOrWaits) {
  testing::TempDir dir;
  const std::string big(200'000, 'x');  // more than one read
  testing::write_file(dir.path() / "file", big);
  testing::write_file(dir.path() / "empty", "");
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang

  EXPECT_EQ(read_regular_file(dir.path() / "file"), big);
  // An empty file gives an empty string, which callers can tell apart from the nullopt of a file
  // that could not be read.
  EXPECT_EQ(read_regular_file(dir.path() / "empty"), std::string());
  for (const char* name : {"missing", "folder", "fifo", "file/below-a-file"}) {
    EXPECT_EQ(read_regular_file(dir.path() / name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace nimbra
