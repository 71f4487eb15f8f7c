// Every document of the JSON parsing test suite, given to the loader as the window-state
// file: no crash, no hang, no windows, and the file left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manual_clock.h"
#include "temp_dir.h"
#include "window/state_file.h"
#include "window/state_store.h"
#include "test_files.h"

namespace nimbra {
namespace {

using testing::read_file;

TEST(WindowStateJsonSuite, NoDocumentOfTheSuiteIsTakenForWindows) {
  const std::filesystem::path suite = std::filesystem::path(NIMBRA_TESTDATA) / "json-test-suite";
  std::vector<std::filesystem::path> documents;
  for (const auto& item : std::filesystem::directory_iterator(suite)) {
    if (item.path().extension() == ".json") documents.push_back(item.path());
  }
  std::sort(documents.begin(), documents.end());
  ASSERT_GT(documents.size(), 300u);

  testing::ManualClock clock;
  int refused = 0;
  for (const auto& document : documents) {
    const std::string name = document.filename().string();
    SCOPED_TRACE(name);
    testing::TempDir dir;
    const std::string bytes = read_file(document);
    std::filesystem::copy_file(document, dir.path() / "window-state.json");

    auto store = WindowStateStore::load(dir.path(), clock);
    auto entries = store->entries();
    ASSERT_TRUE(entries);
    // None of them is a window-state document; the "n_" ones are not even JSON.
    EXPECT_TRUE(entries->empty());
    if (name.starts_with("n_")) {
      ++refused;
      EXPECT_FALSE(parse_window_state(bytes)) << "taken for a document";
    }
    EXPECT_EQ(read_file(dir.path() / "window-state.json"), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "window-state.json.tmp"));
  }
  EXPECT_GT(refused, 150);
}

}  // namespace
}  // namespace nimbra
