// The app-data loader on any file: reading, the version 1 migration, normalisation and
// the seed, then the write. What the store writes must load again to the very same
// document and be written again byte for byte, or a restart would change the user's data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "storage/app_data_model.h"
#include "storage/app_data_normalization.h"
#include "storage/default_bookmarks.h"

namespace {

constexpr uint64_t kLoadTime = 1700000000000;

// What AppDataStore::load keeps of a file in memory, or nothing when it starts afresh.
std::optional<nimbra::AppDataSnapshot> load_as_the_store_does(std::string_view text) {
  auto parsed = nimbra::parse_app_data_document(text);
  if (!parsed) return std::nullopt;
  if (parsed->version != 1 && parsed->version != nimbra::kAppDataVersion) return std::nullopt;
  if (parsed->version == 1) nimbra::migrate_from_version_1(*parsed);
  nimbra::normalize_app_data(*parsed);
  if (parsed->default_bookmarks_seed_version == 0) {
    nimbra::seed_default_bookmarks(*parsed, kLoadTime);
  }
  return std::move(*parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = load_as_the_store_does(text);
  if (!loaded) return 0;
  FUZZ_CHECK(loaded->version == nimbra::kAppDataVersion, "a loaded document is version 2");

  auto written = nimbra::serialize_app_data_document(*loaded);
  FUZZ_CHECK(written.has_value(), "a loaded document can always be written");

  auto reloaded = load_as_the_store_does(*written);
  FUZZ_CHECK(reloaded.has_value(), "what the store wrote loads again");
  FUZZ_CHECK(*reloaded == *loaded, "a second load gives the same document");

  auto rewritten = nimbra::serialize_app_data_document(*reloaded);
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written,
             "the second write is byte for byte the first");
  return 0;
}
