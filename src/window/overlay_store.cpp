/*
 * Keeps each window's overlay options in an in-memory table mirrored to one JSON file. load fills
 * the table once from disk, and get reads it under the state lock alone. update and forget take
 * the write lock and then the state lock, change the table, send all of it through write_table and
 * undo their change if that fails, so memory and file agree again before another caller gets in.
 */
#include "window/overlay_store.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "support/atomic_file.h"
#include "support/regular_file.h"
#include "window/overlay_file.h"

namespace nimbra {
namespace {

}  // namespace

std::unique_ptr<OverlayOptionsStore> OverlayOptionsStore::load(const std::filesystem::path& data_directory,
                                                               const std::vector<BrowserId>& windows) {
  std::filesystem::path path = data_directory / kOverlayOptionsFileName;
  Table table;
  if (auto text = read_regular_file(path)) {
    if (auto records = parse_overlay_options(*text)) {
      for (const auto& [id, options] : *records) {
        // Keeps the rule update also follows: a window whose options are all off has no record in
        // the table.
        if (options.is_default()) continue;
        if (std::find(windows.begin(), windows.end(), id) == windows.end()) continue;
        table.insert_or_assign(id, options);  // a later duplicate wins
      }
    }
  }
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<OverlayOptionsStore>(new OverlayOptionsStore(std::move(path), std::move(table)));
}

OverlayOptionsStore::OverlayOptionsStore(std::filesystem::path path, Table table)
    : path_(std::move(path)),
      write_lock_(std::string(kOverlayWriteLockUnavailableMessage)),
      state_(std::string(kOverlayOptionsUnavailableMessage), std::move(table)) {}

Result<OverlayOptions> OverlayOptionsStore::get(BrowserId id) const {
  return state_.with([id](const Table& table) {
    auto found = table.find(id);
    return found == table.end() ? OverlayOptions{} : found->second;
  });
}

Status OverlayOptionsStore::write_table(const Table& table) const {
  // The map iterates by ascending id, so the records are written in that order.
  std::vector<OverlayOptionsRecord> records(table.begin(), table.end());
  auto bytes = serialize_overlay_options(records);
  // A serialization failure returns before the file is touched.
  if (!bytes) return fail(std::move(bytes).error());
  return write_file_atomically(path_, *bytes, kOverlayFileDirectoryInvalidMessage);
}

Result<OverlayOptions> OverlayOptionsStore::update(BrowserId id, const OverlayOptionsChange& change) {
  // Both locks stay held during the disk write, so get cannot see a value that may still be rolled
  // back.
  return write_lock_.with([&](NoData&) -> Result<OverlayOptions> {
    return state_.with([&](Table& table) -> Result<OverlayOptions> {
      auto found = table.find(id);
      // Remembers "no record" apart from a record, so a failed write can restore the absence by
      // erasing.
      const std::optional<OverlayOptions> kept =
          found == table.end() ? std::nullopt : std::optional(found->second);
      OverlayOptions options = kept.value_or(OverlayOptions{});
      if (change.click_through) options.click_through = *change.click_through;
      if (change.translucency) options.translucency = *change.translucency;
      if (change.video_fill) options.video_fill = *change.video_fill;
      if (change.mobile_mode) options.mobile_mode = *change.mobile_mode;
      if (change.auto_refresh) options.auto_refresh = *change.auto_refresh;
      if (change.muted) options.muted = *change.muted;
      // With muted already on, a change that only sets muted to true ends here without a disk
      // write.
      if (options == kept.value_or(OverlayOptions{})) return options;  // nothing to write
      // A window with every option off has no record at all.
      if (options.is_default()) {
        table.erase(id);
      } else {
        table.insert_or_assign(id, options);
      }
      if (Status written = write_table(table); !written) {
        if (kept) {
          table.insert_or_assign(id, *kept);
        } else {
          table.erase(id);
        }
        return fail(written.error());
      }
      return options;
    });
  });
}

Status OverlayOptionsStore::forget(BrowserId id) {
  return write_lock_.with([&](NoData&) -> Status {
    return state_.with([&](Table& table) -> Status {
      auto found = table.find(id);
      if (found == table.end()) return {};
      // Copied before the erase, which destroys the element that found points to.
      OverlayOptions kept = found->second;
      table.erase(found);
      Status written = write_table(table);
      if (!written) table.insert_or_assign(id, kept);
      return written;
    });
  });
}

}  // namespace nimbra
