#pragma once
// Remembers every open browser window (page, place, size, options) in
// "window-state.json" so the windows come back at the next start. Option changes are
// written at once and rolled back when the write fails; geometry and page changes are
// written 250 ms after the last change of a window; everything once more at exit.
//
// Locks: the write lock (orders whole file writes) before the state lock; the debounce
// lock is never held together with either.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "window/labels.h"
#include "support/clock.h"
#include "support/guarded.h"
#include "support/result.h"
#include "window/state_entry.h"

namespace nimbra {

inline constexpr std::string_view kWindowStateUnavailableMessage = "窗口状态不可用";
inline constexpr std::string_view kStateWriteLockUnavailableMessage = "状态写入锁不可用";
inline constexpr std::string_view kStateDebounceLockUnavailableMessage = "状态防抖锁不可用";
inline constexpr std::string_view kWindowStateNotFoundMessage = "找不到窗口状态";
inline constexpr std::string_view kStateFileDirectoryInvalidMessage = "状态文件目录无效";

inline constexpr std::string_view kWindowStateWriteErrorTag = "WINDOW_STATE_WRITE_ERROR";

// How long a window's geometry or page must stay unchanged before it is written.
inline constexpr std::chrono::milliseconds kWindowStateSaveDelay{250};

class WindowStateStore : public std::enable_shared_from_this<WindowStateStore> {
 public:
  // Reads "window-state.json" in `data_directory`. A missing, unreadable, malformed or
  // wrong-version file gives an empty table; entries that fail the load filter are
  // dropped; of two entries with one id the later wins. The file is not rewritten.
  // `clock` runs the delayed saves and must outlive the store.
  static std::shared_ptr<WindowStateStore> load(const std::filesystem::path& data_directory,
                                                Clock& clock);

  WindowStateStore(const WindowStateStore&) = delete;
  WindowStateStore& operator=(const WindowStateStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Copies of all entries, ascending by id.
  Result<std::vector<WindowStateEntry>> entries() const;
  // "找不到窗口状态" when `id` has no entry.
  Result<WindowStateEntry> get(BrowserId id) const;

  // Stores `entry` (replacing the one with its id), then writes the file.
  Status upsert_and_save(WindowStateEntry entry);

  // Takes an entry out without writing; nothing when absent.
  Result<std::optional<WindowStateEntry>> remove(BrowserId id);
  // Reinserts an entry taken out by `remove`, without writing.
  Status put_back(WindowStateEntry entry);

  // A window moved, was resized or changed scale: written after the save delay.
  Status set_geometry(BrowserId id, int32_t x, int32_t y, uint32_t width, uint32_t height);
  // A window's page changed: written after the save delay.
  Status set_url(BrowserId id, std::string url);

  // Applies the given options and writes at once; when the write fails the entry is put
  // back as it was, so the table never runs ahead of the file.
  Status update_options(BrowserId id, const WindowOptionsChange& change);
  // The same for the hide mode.
  Status set_hide_mode(BrowserId id, HideMode mode);

  // Writes the whole table.
  Status save();

  // Writes the whole table once `id` has had no further change for the save delay.
  // Failures of that write go to standard error as WINDOW_STATE_WRITE_ERROR lines.
  Status schedule_save(BrowserId id);

  // What closing a window does with its entry: while the application exits the entry
  // stays, to be reopened next time; otherwise it is removed and the file written, and
  // when that write fails the entry is put back and the write's message returned.
  Status forget_closed_window(BrowserId id);

  // Set once when the application starts to quit; never cleared.
  void mark_exiting() { exiting_.store(true); }
  bool is_exiting() const { return exiting_.load(); }

  // Tests break the locks to see the broken paths.
  void break_state_lock_for_test() { state_.break_for_test(); }
  void break_write_lock_for_test() { write_lock_.break_for_test(); }
  void break_debounce_lock_for_test() { generations_.break_for_test(); }

 private:
  using Table = std::map<BrowserId, WindowStateEntry>;

  WindowStateStore(std::filesystem::path path, Table table, Clock& clock);

  // Changes one entry under the write and state locks, writes the whole table while
  // still holding them, and restores the entry when the write fails.
  template <class Change>
  Status update_with_rollback(BrowserId id, Change&& change);

  // Changes one entry in memory, then schedules its delayed save.
  template <class Change>
  Status update_then_schedule(BrowserId id, Change&& change);

  Status write_table(const Table& table) const;
  void run_scheduled_save(BrowserId id, uint64_t generation);

  const std::filesystem::path path_;
  Clock& clock_;
  Guarded<NoData> write_lock_;
  Guarded<Table> state_;
  Guarded<std::unordered_map<BrowserId, uint64_t>> generations_;
  std::atomic<bool> exiting_{false};
};

}  // namespace nimbra
