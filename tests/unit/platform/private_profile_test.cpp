/*
 * Checks on real files that keep_profile_private leaves a profile's directories at 0700 and its
 * files at 0600, while the parent directory and the target of a link keep their modes. The fixture
 * sets the process umask to 022 for each test and puts the old one back afterwards. Its make_file
 * builds trees with exact modes, and mode_of reads the modes back once the call has run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/private_profile.h"
#include "temp_dir.h"

namespace nimbra {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  // lstat reports on the path itself, so a link would show its own mode and not its target's.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits, so
  // a stray special bit fails the comparison too.
  return info.st_mode & 07777;
}

// Files made under the usual umask 022, as an earlier version left them.
class ProfileUnderWideUmask : public ::testing::Test {
 protected:
  // The umask belongs to the whole process and umask() answers the one it replaced. Without the
  // restore in TearDown, later tests in the same run would create files under 022.
  void SetUp() override { saved_ = ::umask(022); }
  void TearDown() override { ::umask(saved_); }
  void make_file(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::create_directories(path.parent_path());
    // A new file gets at most 0666 less the umask, here 0644, so a mode such as 0664 can only come
    // from the chmod that follows.
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), mode);
  }
  testing::TempDir dir_;
  mode_t saved_ = 022;
};

TEST_F(ProfileUnderWideUmask, ANewProfileIsTheOwnersOnly) {
  const auto profile = dir_.path() / "share" / "com.tovrel.nimbra";
  ASSERT_TRUE(keep_profile_private(profile));
  EXPECT_EQ(mode_of(profile), 0700u);
  // Its parents are the user's business.
  EXPECT_EQ(mode_of(profile.parent_path()), 0755u);
}

TEST_F(ProfileUnderWideUmask, AnOldReadableProfileIsNarrowedFileByFile) {
  const auto profile = dir_.path() / "com.tovrel.nimbra";
  make_file(profile / "app-data.json", 0644);
  make_file(profile / "webkit" / "cookies.sqlite", 0644);
  make_file(profile / "webkit" / "data" / "localstorage" / "https_site_0.localstorage", 0664);
  make_file(profile / "already-private", 0600);
  ::chmod(profile.c_str(), 0755);
  ::chmod((profile / "webkit").c_str(), 0775);
  // A link to something outside is not followed: what it points at is not ours.
  make_file(dir_.path() / "outside", 0644);
  std::filesystem::create_symlink(dir_.path() / "outside", profile / "link");

  ASSERT_TRUE(keep_profile_private(profile));

  EXPECT_EQ(mode_of(profile), 0700u);
  EXPECT_EQ(mode_of(profile / "webkit"), 0700u);
  EXPECT_EQ(mode_of(profile / "webkit" / "data" / "localstorage"), 0700u);
  EXPECT_EQ(mode_of(profile / "app-data.json"), 0600u);
  EXPECT_EQ(mode_of(profile / "webkit" / "cookies.sqlite"), 0600u);
  EXPECT_EQ(mode_of(profile / "webkit" / "data" / "localstorage" / "https_site_0.localstorage"), 0600u);
  EXPECT_EQ(mode_of(profile / "already-private"), 0600u);
  EXPECT_EQ(mode_of(dir_.path() / "outside"), 0644u);
}

TEST_F(ProfileUnderWideUmask, AFileInThePlaceOfTheProfileIsAnError) {
  make_file(dir_.path() / "com.tovrel.nimbra", 0644);
  EXPECT_FALSE(keep_profile_private(dir_.path() / "com.tovrel.nimbra"));
}

TEST(MakeNewFilesPrivate, AnswersTheMaskItReplaced) {
  const mode_t before = ::umask(022);
  EXPECT_EQ(make_new_files_private(), 022u);
  // One call does two things: it puts the original mask back and answers the one in force, which
  // shows that 077 was really set.
  EXPECT_EQ(::umask(before), 077u);
}

}  // namespace
}  // namespace nimbra
