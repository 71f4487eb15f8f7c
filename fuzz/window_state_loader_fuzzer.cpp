// The window-state loader on any file: the strict reader, the load filter and "a later
// duplicate wins", then the write. What is written must read back to the same table and
// be written again byte for byte.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "window/state_file.h"

namespace {

using Table = std::map<nimbra::BrowserId, nimbra::WindowStateEntry>;

// The table WindowStateStore::load keeps, or nothing when the file is refused.
std::optional<Table> load_as_the_store_does(std::string_view text) {
  auto parsed = nimbra::parse_window_state(text);
  if (!parsed) return std::nullopt;
  Table table;
  for (nimbra::WindowStateEntry& entry : *parsed) {
    if (!nimbra::passes_load_filter(entry)) continue;
    const nimbra::BrowserId id = entry.id;
    table.insert_or_assign(id, std::move(entry));
  }
  return table;
}

std::vector<nimbra::WindowStateEntry> entries_of(const Table& table) {
  std::vector<nimbra::WindowStateEntry> entries;
  for (const auto& [id, entry] : table) entries.push_back(entry);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = load_as_the_store_does(text);
  if (!loaded) return 0;

  auto written = nimbra::serialize_window_state(entries_of(*loaded));
  FUZZ_CHECK(written.has_value(), "a loaded table can always be written");

  auto reloaded = load_as_the_store_does(*written);
  FUZZ_CHECK(reloaded.has_value(), "what the store wrote loads again");
  FUZZ_CHECK(*reloaded == *loaded, "a second load gives the same table");

  auto rewritten = nimbra::serialize_window_state(entries_of(*reloaded));
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written,
             "the second write is byte for byte the first");
  return 0;
}
