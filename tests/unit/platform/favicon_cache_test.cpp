/*
 * Checks how an icon record becomes a file and comes back: a JSON header line, then the raw icon
 * bytes, stored in a "favicons" folder under a name derived from the icon's address. The first
 * tests work on the encoded text alone; the later ones write and read real files in a temporary
 * folder. Reading hands back a record only if the file is whole and belongs to the address asked
 * for. Writing also has to leave folders and files closed to other users.
 */
#include "platform/favicon_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/favicon_rules.h"
#include "temp_dir.h"
#include "test_files.h"

namespace nimbra {
namespace {

using namespace std::string_literals;

// The s suffix keeps the NUL bytes, which would end a plain C string. The bytes also hold line
// feeds, so a decoder has to split at the first line feed of the file and take the rest by size.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\n\n"s;

FaviconRecord icon_record(std::string url = "https://a.example/favicon.ico") {
  return FaviconRecord{std::move(url), 1'700'000'000'000, false, "image/png", kPng};
}

// The mask drops the file type from st_mode but keeps the set-user, set-group and sticky bits, so
// a comparison with 0700 also fails if one of those is set.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

using testing::read_file;
using testing::write_file;

// Runs the test's file work with the given umask and puts the old one back.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which is the value the destructor needs. The mask belongs
  // to the whole process, so other threads creating files meanwhile are affected too.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(FaviconRecordFile, KeepsEveryFieldAndTheBytesAsTheyCame) {
  const FaviconRecord records[] = {
      icon_record(),
      // A failed attempt that keeps the icon of an earlier one.
      FaviconRecord{"http://127.0.0.1:8080/i.png", 42, true, "image/png", kPng},
      // A failure with nothing to show.
      FaviconRecord{"https://b.example/favicon.ico", 1, true, "", ""},
  };
  for (const auto& record : records) {
    const std::string file = encode_favicon_record(record);
    // For the record without bytes this holds trivially; the round trip below is what checks that
    // one.
    EXPECT_TRUE(file.ends_with(record.bytes));
    EXPECT_EQ(decode_favicon_record(file), record) << file;
  }
}

TEST(FaviconRecordFile, ADamagedFileCountsAsNothingKept) {
  const std::string good = encode_favicon_record(icon_record());
  // The header without its line feed, used below as a file that breaks off before the icon bytes.
  const std::string header = good.substr(0, good.find('\n'));
  const std::string size = std::to_string(kPng.size());
  // Written by hand like the cases below, but whole: it reads.
  ASSERT_TRUE(decode_favicon_record(
      R"({"url":"https://a.example/favicon.ico","checkedAt":1,"failed":false,"type":"image/png","size":)" + size +
      "}\n" + kPng));
  struct Case {
    const char* what;
    std::string file;
  };
  // Most rows change one thing in a readable file. kPng is 18 bytes, so the cut file has 17 and
  // the grown one 19 against an announced size of 18, and both are refused rather than trimmed or
  // padded.
  const Case cases[] = {
      {"empty", ""},
      {"no line feed", header},
      {"cut short", good.substr(0, good.size() - 1)},
      {"grown", good + "x"},
      {"not JSON", "icon\n" + kPng},
      {"an extra key", R"({"url":"https://a.example/favicon.ico","checkedAt":1,"failed":false,"type":"image/png","size":)" +
                           size + R"(,"x":1})" "\n" + kPng},
      {"a key missing", R"({"url":"https://a.example/favicon.ico","checkedAt":1,"failed":false,"size":)" + size +
                            "}\n" + kPng},
      {"a negative time",
       R"({"url":"https://a.example/favicon.ico","checkedAt":-1,"failed":false,"type":"image/png","size":)" + size +
           "}\n" + kPng},
      // The type goes into a response header: the bytes must earn it.
      {"a type the bytes do not earn",
       R"({"url":"https://a.example/favicon.ico","checkedAt":1,"failed":false,"type":"text/html","size":)" + size +
           "}\n" + kPng},
      {"a type without bytes",
       R"({"url":"https://a.example/favicon.ico","checkedAt":1,"failed":true,"type":"image/png","size":0})" "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_favicon_record(c.file), std::nullopt) << c.what;
}

TEST(FaviconCache, KeepsEachIconInAFileOnlyThisUserCanReadEvenUnderAWideUmask) {
  testing::TempDir dir;
  const auto program = dir.path() / "cache" / "com.tovrel.nimbra";
  FaviconCache cache(program);
  const FaviconRecord record = icon_record();
  {
    // With a mask of 0 nothing is taken away from the mode a file is created with, so the narrow
    // modes checked below must come from the cache itself. The block ends before those checks and
    // restores the old mask.
    ScopedUmask wide(0);
    ASSERT_TRUE(cache.write(record));
  }
  EXPECT_EQ(cache.directory(), program / "favicons");
  EXPECT_EQ(mode_of(program), 0700u);
  EXPECT_EQ(mode_of(program / "favicons"), 0700u);
  const auto file = program / "favicons" / favicon_file_name(record.icon_url);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file(file), encode_favicon_record(record));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program / "favicons"), {}), 1) << "no temporary left";
  EXPECT_EQ(cache.read(record.icon_url), record);
  EXPECT_EQ(cache.read("https://b.example/favicon.ico"), std::nullopt);

  // A later attempt replaces the record.
  FaviconRecord failed = record;
  // The address stays the same, so the second write goes to the same file name and must replace
  // what is there.
  failed.checked_at += 1000;
  failed.failed = true;
  ASSERT_TRUE(cache.write(failed));
  EXPECT_EQ(cache.read(record.icon_url), failed);
}

// Modes passed at creation do not affect what already exists, so the write has to narrow the
// existing folders, and the old file must end up at 0600 as well.
TEST(FaviconCache, NarrowsFoldersAndFilesLeftWithWiderBits) {
  testing::TempDir dir;
  const auto program = dir.path() / "com.tovrel.nimbra";
  std::filesystem::create_directories(program / "favicons");
  ::chmod(program.c_str(), 0755);
  ::chmod((program / "favicons").c_str(), 0775);
  FaviconCache cache(program);
  const FaviconRecord record = icon_record();
  const auto file = cache.directory() / favicon_file_name(record.icon_url);
  write_file(file, "old");
  ::chmod(file.c_str(), 0644);

  ASSERT_TRUE(cache.write(record));
  EXPECT_EQ(mode_of(program), 0700u);
  EXPECT_EQ(mode_of(cache.directory()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(cache.read(record.icon_url), record);
}

TEST(FaviconCache, ReadsNothingFromAFileOfAnotherAddressOrNoFileAtAll) {
  testing::TempDir dir;
  FaviconCache cache(dir.path());
  const FaviconRecord record = icon_record();
  // This write also creates the favicons folder, which the cases below need before they can put
  // anything in it.
  ASSERT_TRUE(cache.write(record));
  const std::string other = "https://b.example/favicon.ico";
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& other_file)> arrange;
  };
  // The copied record is valid in itself, so it can be refused only by comparing the address
  // inside it with the one asked for.
  const Case cases[] = {
      {"another address's record under this name",
       [&](const auto& other_file) {
         std::filesystem::copy_file(cache.directory() / favicon_file_name(record.icon_url), other_file);
       }},
      {"a folder in the file's place", [](const auto& other_file) { std::filesystem::create_directory(other_file); }},
      {"no file", [](const auto&) {}},
  };
  for (const auto& c : cases) {
    const auto other_file = cache.directory() / favicon_file_name(other);
    // Clears what the previous case left, be it a file or a folder, so that each arrangement
    // starts from an empty place.
    std::filesystem::remove_all(other_file);
    c.arrange(other_file);
    EXPECT_EQ(cache.read(other), std::nullopt) << c.what;
  }
}

// A regular file stands where the cache's folder should be, so the folder cannot be created. Only
// the start of the message is compared, since the reason after it may differ between systems.
TEST(FaviconCache, AWriteThatCannotMakeItsFolderSaysWhy) {
  testing::TempDir dir;
  write_file(dir.path() / "taken", "a file where the folder would go");
  FaviconCache cache(dir.path() / "taken");
  auto written = cache.write(icon_record());
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("无法保存图标缓存：")) << written.error();
}

}  // namespace
}  // namespace nimbra
