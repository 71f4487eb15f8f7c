// app-data.json on a disk that refuses a write (full, read-only, not ours): the change
// answers with a Chinese message that says why, memory stays as it was, the file stays
// the last good one, and the next change after space returns is saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app_data_test_support.h"
#include "captured_diagnostics.h"
#include "failing_disk.h"
#include "storage/bookmarks.h"
#include "storage/settings.h"

namespace nimbra {
namespace {

using testing::DiskFault;
using testing::FailingDisk;
using testing::kDiskFaults;

Json document_with_a_bookmark() {
  Json document = testing::empty_document();
  document["bookmarks"].push_back(testing::bookmark_json("b-1", "https://a.example/", "A"));
  return document;
}

TEST(AppDataOnAFailingDisk, EveryRefusedStepKeepsMemoryAndFileAndTheNextChangeAfterwardsIsSaved) {
  for (const DiskFault& fault : kDiskFaults) {
    SCOPED_TRACE(to_string(fault.step) + " fails with " + fault.reason);
    testing::AppDataFixture fixture;
    auto store = fixture.load(document_with_a_bookmark());
    const std::string last_good = fixture.file_bytes();
    const AppDataSnapshot before = store->snapshot().value();
    const std::string message = "无法保存“app-data.json”：" + fault.reason;

    FailingDisk disk(fault.step, fault.error);
    auto category = create_bookmark_category(*store, "工作", 0);
    ASSERT_FALSE(category);
    EXPECT_EQ(category.error(), message);
    auto renamed = rename_bookmark(*store, "b-1", "新名字");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), message);
    auto engine = set_search_engine(*store, SearchEngine::DuckDuckGo);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), message);
    {
      testing::CapturedDiagnostics diagnostics;
      store->record_visit(1, "https://b.example/", "B");
      ASSERT_EQ(diagnostics.lines().size(), 1u);
      EXPECT_EQ(diagnostics.lines()[0], "HISTORY_RECORD_ERROR id=1 error=" + message);
    }

    EXPECT_EQ(store->snapshot().value(), before) << "memory ran ahead of the file";
    EXPECT_EQ(fixture.file_bytes(), last_good);
    EXPECT_FALSE(std::filesystem::exists(fixture.dir() / "app-data.json.tmp"));

    disk.space_returns();
    ASSERT_TRUE(create_bookmark_category(*store, "工作", 0));
    ASSERT_TRUE(rename_bookmark(*store, "b-1", "新名字"));
    EXPECT_EQ(store->snapshot().value(), fixture.load()->snapshot().value())
        << "the file holds every change made after space returned";
    EXPECT_EQ(fixture.load()->bookmarks().value().at(0).title, "新名字");
  }
}

// The real path, without a seam: a directory this user may not write to. Root may write
// anywhere, so as root the refused part runs in a child that gives up root first.
TEST(AppDataOnAFailingDisk, ADirectoryTheUserMayNotWriteRefusesTheChangeWithItsReason) {
  testing::AppDataFixture fixture;
  fixture.load(document_with_a_bookmark());
  const std::string last_good = fixture.file_bytes();
  ASSERT_EQ(::chmod(fixture.dir().c_str(), 0555), 0);
  ASSERT_EQ(::chmod(fixture.path().c_str(), 0644), 0);

  auto refuse_a_change = [&]() -> std::string {
    auto store = fixture.load();
    const AppDataSnapshot before = store->snapshot().value();
    auto renamed = rename_bookmark(*store, "b-1", "新名字");
    if (renamed) return "the change was saved";
    if (renamed.error() != "无法保存“app-data.json”：没有权限") return "message: " + renamed.error();
    if (store->snapshot().value() != before) return "memory ran ahead of the file";
    return "";
  };

  if (::geteuid() != 0) {
    EXPECT_EQ(refuse_a_change(), "");
  } else {
    // nobody (65534) may read the directory but not write to it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      if (::access(fixture.path().c_str(), R_OK) != 0) ::_exit(4);  // cannot even look
      const std::string problem = refuse_a_change();
      if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
      ::_exit(problem.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) {
      ::chmod(fixture.dir().c_str(), 0755);
      GTEST_SKIP() << "the temporary directory is closed to other users";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(fixture.file_bytes(), last_good);
  EXPECT_FALSE(std::filesystem::exists(fixture.dir() / "app-data.json.tmp"));

  ASSERT_EQ(::chmod(fixture.dir().c_str(), 0755), 0);
  auto store = fixture.load();
  ASSERT_TRUE(rename_bookmark(*store, "b-1", "新名字"));
  EXPECT_EQ(fixture.load()->bookmarks().value().at(0).title, "新名字");
}

}  // namespace
}  // namespace nimbra
