#pragma once
// The one owner of app-data.json and of its in-memory copy. Reading the file never fails
// (a file that cannot be used gives the default document); every change is on disk before
// it is reported and is undone in memory when the write fails. The exceptions are the
// history's own changes: a ticking title changes many times a second, and a page that
// navigates or reloads on a timer finishes loads as often; rewriting (and syncing) the
// whole document for each stalled the window and kept the disk busy, so titles, and
// visits that follow another visit closely, reach the file a moment later (see below).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
// A visit is written at once unless the history was written less than this long ago;
// then it joins the delayed write, so a page cannot make the disk write more than about
// once per delay however fast it loads.
inline constexpr std::chrono::seconds kVisitWriteDelay = kTitleWriteDelay;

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
  // `timers` runs the delayed history writes and must outlive the store.
  static std::shared_ptr<AppDataStore> load(std::filesystem::path path, Clock& timers,
                                            WallClock clock = system_now_millis);

  AppDataStore(PrivateTag, std::filesystem::path path, Clock& timers, WallClock clock,
               AppDataSnapshot snapshot, bool keep_unread_file);
  // Writes history changes still waiting for their write.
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

  // Puts a visit of a browser window's page first in the history and answers the id of
  // the entry that holds it. The visit takes the place of the entry `replacing_id` when
  // that still exists (a reload, or a page's own navigation past its share), else of the
  // newest entry when that has the same address; otherwise it is a new entry. A visit
  // without a title keeps the title of the entry it takes over. Written at once, or with
  // the delayed write when the history was written within kVisitWriteDelay. A failure is
  // written as a HISTORY_RECORD_ERROR line and answers nothing.
  std::optional<std::string> record_visit(uint64_t browser_id, std::string_view url,
                                          std::string_view title,
                                          std::string_view replacing_id = {});

  // Gives the newest visit of `url` the page's new title, in memory at once; the file
  // follows within kTitleWriteDelay, written on a timer thread, or sooner with any other
  // change (each write holds the whole document). Failures are dropped; a failed delayed
  // write is a HISTORY_TITLE_WRITE_ERROR line and the next write carries the title.
  void update_visit_title(std::string_view url, std::string_view title);

  // Writes the document now if titles or visits are waiting for their write; nothing
  // otherwise. The exit steps call it. A failure is also written as a line:
  // HISTORY_RECORD_ERROR when visits were waiting, else HISTORY_TITLE_WRITE_ERROR.
  Status write_pending_history();

  void break_write_lock_for_test() { write_lock_.break_for_test(); }
  void break_state_lock_for_test() { state_.break_for_test(); }

 private:
  // Writes the document; the caller holds the write lock (or is still loading).
  Status persist(const AppDataSnapshot& snapshot);
  // Applies a visit (fn(AppDataSnapshot&) answering the entry's id) under the write lock
  // and the state lock; writes at once or leaves it to the delayed write (see
  // record_visit). An error or a failed write leaves the document as it was.
  Result<std::string> change_history(
      const std::function<Result<std::string>(AppDataSnapshot&)>& change);
  // Marks a history change made under the state lock as waiting for its write; answers
  // whether the caller must start the timer of that write (once the lock is released).
  bool history_changed_in_memory(bool visit);
  void start_history_write_timer();
  void run_history_write();
  // Before a file the store could not read is first replaced, its bytes are kept beside it.
  Status keep_unread_file();

  const std::filesystem::path path_;
  Clock& timers_;
  const WallClock clock_;
  Guarded<NoData> write_lock_;
  Guarded<AppDataSnapshot> state_;
  // Guarded by the write lock.
  bool keep_unread_file_;
  // Guarded by the state lock: memory holds a title or a visit the file does not have
  // yet, whether the timer of their write is running, and when a write last carried the
  // history's changes.
  bool titles_unwritten_ = false;
  bool visits_unwritten_ = false;
  bool history_write_timer_running_ = false;
  std::optional<Clock::TimePoint> history_written_at_;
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
          live = std::move(backup);  // keeps what still waits for the delayed write
          return fail(std::move(written).error());
        }
        // The whole document went out, waiting titles and visits included.
        titles_unwritten_ = false;
        visits_unwritten_ = false;
      }
      return value;
    });
  });
}

}  // namespace nimbra
