/*
 * Holds the table of open windows and mirrors it to disk along two routes. Option and hide-mode
 * changes go through update_with_rollback, which writes while holding both locks. Geometry and
 * page changes go through update_then_schedule, which changes memory and leaves the write to a
 * timer; a counter per window lets only the timer of the latest change save. Each write covers the
 * whole table, whichever window caused it.
 */
#include "window/state_store.h"

#include <limits>
#include <utility>

#include "support/atomic_file.h"
#include "support/diagnostics.h"
#include "support/regular_file.h"
#include "window/state_file.h"

namespace nimbra {
namespace {

std::string message(std::string_view text) { return std::string(text); }

std::vector<WindowStateEntry> entries_of(const std::map<BrowserId, WindowStateEntry>& table) {
  std::vector<WindowStateEntry> entries;
  entries.reserve(table.size());
  // Map order gives the ascending ids that window_state_document expects from its caller.
  for (const auto& [id, entry] : table) entries.push_back(entry);
  return entries;
}

}  // namespace

std::shared_ptr<WindowStateStore> WindowStateStore::load(
    const std::filesystem::path& data_directory, Clock& clock) {
  std::filesystem::path path = data_directory / kWindowStateFileName;
  Table table;
  // Whatever is wrong with the file, the application starts without stored windows.
  if (auto text = read_regular_file(path)) {
    if (auto parsed = parse_window_state(*text)) {
      for (WindowStateEntry& entry : *parsed) {
        if (!passes_load_filter(entry)) continue;
        const BrowserId id = entry.id;
        table.insert_or_assign(id, std::move(entry));  // a later duplicate wins
      }
    }
  }
  // The constructor is private, so std::make_shared cannot be used. Shared ownership is needed
  // because schedule_save calls weak_from_this.
  return std::shared_ptr<WindowStateStore>(
      new WindowStateStore(std::move(path), std::move(table), clock));
}

WindowStateStore::WindowStateStore(std::filesystem::path path, Table table, Clock& clock)
    : path_(std::move(path)),
      clock_(clock),
      write_lock_(message(kStateWriteLockUnavailableMessage)),
      state_(message(kWindowStateUnavailableMessage), std::move(table)),
      generations_(message(kStateDebounceLockUnavailableMessage)) {}

Result<std::vector<WindowStateEntry>> WindowStateStore::entries() const {
  return state_.with([](const Table& table) { return entries_of(table); });
}

Result<WindowStateEntry> WindowStateStore::get(BrowserId id) const {
  return state_.with([&](const Table& table) -> Result<WindowStateEntry> {
    auto found = table.find(id);
    if (found == table.end()) return fail(message(kWindowStateNotFoundMessage));
    return found->second;
  });
}

Status WindowStateStore::upsert_and_save(WindowStateEntry entry) {
  // The state lock is released before save, which takes the write lock first; holding it across
  // that call would reverse the lock order and could deadlock. When the save fails, the entry
  // stays in the table.
  NIMBRA_TRY_STATUS(state_.with([&](Table& table) {
    const BrowserId id = entry.id;
    table.insert_or_assign(id, std::move(entry));
  }));
  return save();
}

Result<std::optional<WindowStateEntry>> WindowStateStore::remove(BrowserId id) {
  return state_.with([&](Table& table) -> std::optional<WindowStateEntry> {
    auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    // Moved out first, since the erase destroys the element.
    WindowStateEntry removed = std::move(found->second);
    table.erase(found);
    return removed;
  });
}

Status WindowStateStore::put_back(WindowStateEntry entry) {
  return state_.with([&](Table& table) {
    const BrowserId id = entry.id;
    table.insert_or_assign(id, std::move(entry));
  });
}

template <class Change>
Status WindowStateStore::update_then_schedule(BrowserId id, Change&& change) {
  // An unknown id returns from here, so no save is scheduled for it. The state lock is free again
  // before schedule_save takes the debounce lock.
  NIMBRA_TRY_STATUS(state_.with([&](Table& table) -> Status {
    auto found = table.find(id);
    if (found == table.end()) return fail(message(kWindowStateNotFoundMessage));
    change(found->second);
    return {};
  }));
  return schedule_save(id);
}

Status WindowStateStore::set_geometry(BrowserId id, int32_t x, int32_t y, uint32_t width,
                                      uint32_t height) {
  return update_then_schedule(id, [&](WindowStateEntry& entry) {
    entry.x = x;
    entry.y = y;
    entry.width = width;
    entry.height = height;
  });
}

Status WindowStateStore::set_url(BrowserId id, std::string url) {
  return update_then_schedule(id, [&](WindowStateEntry& entry) { entry.url = std::move(url); });
}

template <class Change>
Status WindowStateStore::update_with_rollback(BrowserId id, Change&& change) {
  return write_lock_.with([&](NoData&) -> Status {
    return state_.with([&](Table& table) -> Status {
      auto found = table.find(id);
      if (found == table.end()) return fail(message(kWindowStateNotFoundMessage));
      // A full copy, because change may alter any field. The iterator stays valid for the rollback
      // since write_table cannot modify the table.
      WindowStateEntry kept = found->second;
      change(found->second);
      Status written = write_table(table);
      if (!written) found->second = std::move(kept);
      return written;
    });
  });
}

Status WindowStateStore::update_options(BrowserId id, const WindowOptionsChange& change) {
  return update_with_rollback(id, [&](WindowStateEntry& entry) {
    if (change.opacity) entry.opacity = *change.opacity;
    if (change.zoom) entry.zoom = *change.zoom;
    if (change.always_on_top) entry.always_on_top = *change.always_on_top;
  });
}

Status WindowStateStore::set_hide_mode(BrowserId id, HideMode mode) {
  return update_with_rollback(id, [&](WindowStateEntry& entry) { entry.hide_mode = mode; });
}

// Takes no lock itself: update_with_rollback passes the live table under both locks, while save
// passes a copy and so keeps the state lock free during the disk write.
Status WindowStateStore::write_table(const Table& table) const {
  auto bytes = serialize_window_state(entries_of(table));
  if (!bytes) return fail(std::move(bytes).error());
  return write_file_atomically(path_, *bytes, kStateFileDirectoryInvalidMessage);
}

Status WindowStateStore::save() {
  return write_lock_.with([&](NoData&) -> Status {
    // Copied under the write lock, so writes land in the order of their copies and the
    // last write holds the newest table.
    auto copy = state_.with([](const Table& table) { return table; });
    if (!copy) return fail(std::move(copy).error());
    return write_table(*copy);
  });
}

// Two moves of one window 100 ms apart might get generations 1 and 2. The first timer finds 2
// where it expects 1 and does nothing; the second finds its own number and saves, 250 ms after the
// last move.
Status WindowStateStore::schedule_save(BrowserId id) {
  auto generation = generations_.with([&](std::unordered_map<BrowserId, uint64_t>& table) {
    // A missing id starts at 0 and is raised at once, so a scheduled save never carries 0, the
    // value run_scheduled_save uses for an absent id.
    uint64_t& current = table[id];
    // Stops at the maximum instead of wrapping round to numbers already used.
    if (current != std::numeric_limits<uint64_t>::max()) ++current;
    return current;
  });
  if (!generation) return fail(std::move(generation).error());
  // A weak pointer keeps a pending timer from extending the store's life; once the store is gone
  // the callback does nothing.
  std::weak_ptr<WindowStateStore> weak = weak_from_this();
  clock_.after(kWindowStateSaveDelay, [weak, id, expected = *generation] {
    if (auto self = weak.lock()) self->run_scheduled_save(id, expected);
  });
  return {};
}

void WindowStateStore::run_scheduled_save(BrowserId id, uint64_t generation) {
  auto current = generations_.with([&](const std::unordered_map<BrowserId, uint64_t>& table) {
    auto found = table.find(id);
    return found == table.end() ? uint64_t{0} : found->second;
  });
  if (!current) return;  // a broken debounce lock: background work is dropped
  if (*current != generation) return;  // a later change owns the write
  if (Status saved = save(); !saved) report_diagnostic(kWindowStateWriteErrorTag, saved.error());
}

Status WindowStateStore::forget_closed_window(BrowserId id) {
  if (is_exiting()) return {};
  auto removed = remove(id);
  if (!removed) return fail(std::move(removed).error());
  // Runs even when the window had no entry. The state lock is not held between remove and this
  // save, so other callers may already see the entry gone.
  Status saved = save();
  // The outer result holds an optional: *removed is empty when there was no entry, and then
  // nothing is put back.
  if (!saved && *removed) (void)put_back(std::move(**removed));
  return saved;
}

}  // namespace nimbra
