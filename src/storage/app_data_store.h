#pragma once
// The one owner of app-data.json and of its in-memory copy. Reading the file never fails
// (a file that cannot be used gives the default document); every change is on disk before
// it is reported and is undone in memory when the write fails. The one exception is a
// page's title: a ticking title changes many times a second, and rewriting the whole
// document each time stalled the window, so titles reach the file later (see below).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/app_data_model.h"
#include "storage/record_ids.h"
#include "support/clock.h"
#include "support/guarded.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kAppDataWriteLockMessage = "应用数据写入锁不可用";
inline constexpr std::string_view kAppDataUnavailableMessage = "应用数据不可用";
inline constexpr std::string_view kAppDataDirectoryMessage = "应用数据目录无效";

inline constexpr std::string_view kHistoryTitleWriteErrorTag = "HISTORY_TITLE_WRITE_ERROR";

// A title change reaches the file at most this long after it is made, in one write for
// every change made meanwhile.
inline constexpr std::chrono::seconds kTitleWriteDelay{1};

// What a change answers when it finds nothing to change: its value is returned and the
// file is not written.
template <class T>
struct ChangeOutcome {
  T value;
  bool needs_write = true;
};

template <class T>
ChangeOutcome<T> nothing_to_change(T value) {
  return ChangeOutcome<T>{std::move(value), false};
}

namespace app_data_detail {
template <class R>
struct change_traits;
template <class T>
struct change_traits<Result<T>> {
  using value_type = T;
  static constexpr bool may_skip_write = false;
};
template <class T>
struct change_traits<Result<ChangeOutcome<T>>> {
  using value_type = T;
  static constexpr bool may_skip_write = true;
};
}  // namespace app_data_detail

class AppDataStore : public std::enable_shared_from_this<AppDataStore> {
  struct PrivateTag {};

 public:
  // Loads (and, when it is due, seeds and writes) the document at `path`. Never fails.
  // `timers` runs the delayed title writes and must outlive the store.
  static std::shared_ptr<AppDataStore> load(std::filesystem::path path, Clock& timers,
                                            WallClock clock = system_now_millis);

  AppDataStore(PrivateTag, std::filesystem::path path, Clock& timers, WallClock clock,
               AppDataSnapshot snapshot, bool keep_unread_file);
  // Writes title changes still waiting for their write.
  ~AppDataStore();
  AppDataStore(const AppDataStore&) = delete;
  AppDataStore& operator=(const AppDataStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Milliseconds since the Unix epoch, from the store's wall clock.
  uint64_t now_millis() const { return clock_(); }

  // Copies under the state lock, or "应用数据不可用".
  Result<AppSettings> settings() const;
  Result<std::vector<Bookmark>> bookmarks() const;
  Result<std::vector<BookmarkCategory>> categories() const;
  Result<std::vector<HistoryEntry>> history() const;
  Result<AppDataSnapshot> snapshot() const;

  // Runs fn(const AppDataSnapshot&) under the state lock alone (a look without changing).
  template <class F>
  auto read(F&& fn) const {
    return state_.with(std::forward<F>(fn));
  }

  // Applies `change` (fn(AppDataSnapshot&) returning Result<T>, or Result<ChangeOutcome<T>>
  // to be able to skip the write) under the write lock and then the state lock, and writes
  // the document before answering. An error from the change or from the write leaves the
  // document as it was before the call.
  template <class F>
  auto mutate(F&& change)
      -> Result<typename app_data_detail::change_traits<
          std::invoke_result_t<F, AppDataSnapshot&>>::value_type>;

  // The settings with the shortcut text replaced (trimmed, 1 to 128 characters).
  Result<AppSettings> set_shortcut(std::string_view text);

  // Puts a visit of a browser window's page first in the history; a failure is written as
  // a HISTORY_RECORD_ERROR line.
  void record_visit(uint64_t browser_id, std::string_view url, std::string_view title);

  // Gives the newest visit of `url` the page's new title, in memory at once; the file
  // follows within kTitleWriteDelay, written on a timer thread, or sooner with any other
  // change (each write holds the whole document). Failures are dropped; a failed delayed
  // write is a HISTORY_TITLE_WRITE_ERROR line and the next write carries the title.
  void update_visit_title(std::string_view url, std::string_view title);

  // Writes the document now if title changes are waiting for their write; nothing
  // otherwise. The exit steps call it.
  Status write_pending_titles();

  void break_write_lock_for_test() { write_lock_.break_for_test(); }
  void break_state_lock_for_test() { state_.break_for_test(); }

 private:
  // Writes the document; the caller holds the write lock (or is still loading).
  Status persist(const AppDataSnapshot& snapshot);
  // Marks a title change made under the state lock as waiting for its write; answers
  // whether the caller must start the timer of that write (once the lock is released).
  bool title_changed_in_memory();
  void start_title_write_timer();
  void run_title_write();
  // Before a file the store could not read is first replaced, its bytes are kept beside it.
  Status keep_unread_file();

  const std::filesystem::path path_;
  Clock& timers_;
  const WallClock clock_;
  Guarded<NoData> write_lock_;
  Guarded<AppDataSnapshot> state_;
  // Guarded by the write lock.
  bool keep_unread_file_;
  // Guarded by the state lock: memory holds a title the file does not have yet, and
  // whether the timer of its write is running.
  bool titles_unwritten_ = false;
  bool title_write_timer_running_ = false;
};

template <class F>
auto AppDataStore::mutate(F&& change)
    -> Result<typename app_data_detail::change_traits<
        std::invoke_result_t<F, AppDataSnapshot&>>::value_type> {
  using Traits = app_data_detail::change_traits<std::invoke_result_t<F, AppDataSnapshot&>>;
  using T = typename Traits::value_type;
  return write_lock_.with([&](NoData&) -> Result<T> {
    return state_.with([&](AppDataSnapshot& live) -> Result<T> {
      AppDataSnapshot backup = live;
      auto outcome = change(live);
      if (!outcome) {
        live = std::move(backup);
        return fail(std::move(outcome).error());
      }
      bool needs_write = true;
      T value = [&] {
        if constexpr (Traits::may_skip_write) {
          needs_write = outcome->needs_write;
          return std::move(outcome->value);
        } else {
          return std::move(*outcome);
        }
      }();
      if (needs_write) {
        Status written = persist(live);
        if (!written) {
          live = std::move(backup);  // keeps a title still waiting for its write
          return fail(std::move(written).error());
        }
        titles_unwritten_ = false;  // the whole document went out, titles included
      }
      return value;
    });
  });
}

}  // namespace nimbra
