// What a page may do only when the user asked for it, and where its downloads go.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/crash_reload.h"
#include "platform/download_names.h"
#include "platform/user_activation.h"
#include "temp_dir.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

TEST(UserActivationTest, APressCountsForAWhileAndOnlyOnce) {
  UserActivation activation;
  const Clock::TimePoint t0{};
  EXPECT_EQ(activation.current(t0), 0u) << "no press yet: a page on its own";
  EXPECT_FALSE(activation.consume(t0));

  activation.note_action(t0);
  EXPECT_EQ(activation.current(t0 + 1s), 1u);
  EXPECT_TRUE(activation.consume(t0 + 1s));
  EXPECT_FALSE(activation.consume(t0 + 2s)) << "one use per press";
  // The press number and its one use are separate: consume() uses up the permission, while
  // current() goes on answering 1 until the press is too old.
  EXPECT_EQ(activation.current(t0 + 2s), 1u) << "spending it does not change which press it was";

  activation.note_action(t0 + 3s);
  // The second press is exactly kUserActivationLifetime old here and still counts, so the limit is
  // inclusive. One second more and current() falls back to 0, the same answer as for no press, and
  // consume() refuses although the press was never spent.
  EXPECT_EQ(activation.current(t0 + 3s + kUserActivationLifetime), 2u);
  EXPECT_EQ(activation.current(t0 + 4s + kUserActivationLifetime), 0u) << "too long ago";
  EXPECT_FALSE(activation.consume(t0 + 4s + kUserActivationLifetime));
}

TEST(CrashReloadPolicyTest, AReloadAfterACrashThenNotAgainForAWhile) {
  CrashReloadPolicy policy;
  const Clock::TimePoint t0{};
  EXPECT_TRUE(policy.may_reload(t0));
  EXPECT_FALSE(policy.may_reload(t0 + 2s)) << "crashed again at once: stays crashed";
  EXPECT_FALSE(policy.may_reload(t0 + kCrashReloadQuietPeriod - 1s));
  // This is more than the quiet period after the reload granted at t0. The refused crash just
  // above is only 6 s older, and it does not hold this reload back.
  EXPECT_TRUE(policy.may_reload(t0 + kCrashReloadQuietPeriod + 5s)) << "a crash long after is a new one";
}

TEST(DownloadNamesTest, SuggestedNamesAreMadeSafe) {
  // Only the part after the last slash or backslash is kept, then leading dots go, so
  // "../../.bashrc" becomes ".bashrc" and then "bashrc". Control characters are dropped, not
  // replaced, trailing dots and spaces are trimmed, and a name with nothing left becomes
  // "download".
  const std::pair<const char*, const char*> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\evil.exe", "evil.exe"},
      {"..", "download"},
      {"", "download"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"trailing. . ", "trailing"},
      {"论文 终稿.docx", "论文 终稿.docx"},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
  }
  // This makes 300 bytes against a limit of 200. A plain cut at byte 200 would fall two bytes into
  // the 67th character, since 66 whole ones take 198.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "汉";  // 3 bytes each
  const std::string cut = safe_download_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 3, 0u) << "cut between whole characters";
}

TEST(DownloadNamesTest, ANewNameNeverReplacesAFile) {
  testing::TempDir dir;
  // The stream is a temporary, so the file is written and closed before touch returns and the next
  // lookup finds it on disk.
  auto touch = [&](const std::string& name) { std::ofstream(dir.path() / name) << "mine"; };
  EXPECT_EQ(*unused_download_path(dir.path(), "report.pdf"), dir.path() / "report.pdf");
  touch("report.pdf");
  touch("report (1).pdf");
  EXPECT_EQ(*unused_download_path(dir.path(), "report.pdf"), dir.path() / "report (2).pdf");
  touch("archive.tar.gz");
  // The number goes before the whole ".tar.gz", not before ".gz" alone, and a name without an
  // extension, like README below, gets it at the end.
  EXPECT_EQ(*unused_download_path(dir.path(), "archive.tar.gz"), dir.path() / "archive (1).tar.gz");
  touch("README");
  EXPECT_EQ(*unused_download_path(dir.path(), "README"), dir.path() / "README (1)");
  // A dangling link is a name in use too.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "link.txt");
  // std::filesystem::exists follows links and would call this name free, so the lookup has to see
  // the link itself.
  EXPECT_EQ(*unused_download_path(dir.path(), "link.txt"), dir.path() / "link (1).txt");
}

TEST(DownloadNamesTest, TheFolderIsNeverTheHomeFolderItself) {
  const std::filesystem::path home = "/home/someone";
  EXPECT_EQ(download_directory(std::nullopt, home), home / "Downloads");
  // With its trailing slash this path does not compare equal to home in std::filesystem, so a
  // plain == would let the home folder through.
  EXPECT_EQ(download_directory(std::filesystem::path("/home/someone/"), home), home / "Downloads");
  EXPECT_EQ(download_directory(std::filesystem::path("relative"), home), home / "Downloads");
  EXPECT_EQ(download_directory(std::filesystem::path("/home/someone/下载"), home), "/home/someone/下载");
}

}  // namespace
}  // namespace nimbra
