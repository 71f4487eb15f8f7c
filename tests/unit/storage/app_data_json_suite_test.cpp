// Every file of the public JSON parsing suite, stored as app-data.json: none is an
// application-data document, so each one must load as the default document without a
// crash or a hang and stay on disk exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_data_test_support.h"
#include "storage/app_data_store.h"

namespace nimbra {
namespace {

std::vector<std::filesystem::path> suite_files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(NIMBRA_TESTDATA) / "json-test-suite";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(AppDataJsonSuite, EveryFileLoadsAsTheDefaultDocumentAndStaysUntouched) {
  const auto files = suite_files();
  ASSERT_GT(files.size(), 300u) << "the suite is where NIMBRA_TESTDATA points";
  size_t refused_by_name = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = testing::read_file(file);
    testing::AppDataFixture fixture;
    testing::write_file(fixture.path(), bytes);

    auto store = fixture.load();
    auto snapshot = store->snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, AppDataSnapshot{}) << "the empty, unseeded document";
    EXPECT_EQ(fixture.file_bytes(), bytes) << "left untouched";
    if (name.starts_with("n_")) {
      ++refused_by_name;
      EXPECT_FALSE(parse_app_data_document(bytes)) << "refused as a document";
    }
  }
  EXPECT_GT(refused_by_name, 150u);
}

}  // namespace
}  // namespace nimbra
