#pragma once
// The one owner of app-data.json and of its in-memory copy. Reading the file never fails
// (a file that cannot be used gives the default document); every change is on disk before
// it is reported and is undone in memory when the write fails.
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
#include "support/guarded.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kAppDataWriteLockMessage = "应用数据写入锁不可用";
inline constexpr std::string_view kAppDataUnavailableMessage = "应用数据不可用";
inline constexpr std::string_view kAppDataDirectoryMessage = "应用数据目录无效";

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

class AppDataStore {
  struct PrivateTag {};

 public:
  // Loads (and, when it is due, seeds and writes) the document at `path`. Never fails.
  static std::shared_ptr<AppDataStore> load(std::filesystem::path path,
                                            WallClock clock = system_now_millis);

  AppDataStore(PrivateTag, std::filesystem::path path, WallClock clock, AppDataSnapshot snapshot,
               bool keep_unread_file);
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

  // Gives the newest visit of `url` the page's new title; failures are dropped.
  void update_visit_title(std::string_view url, std::string_view title);

  void break_write_lock_for_test() { write_lock_.break_for_test(); }
  void break_state_lock_for_test() { state_.break_for_test(); }

 private:
  // Writes the document; the caller holds both locks (or is still loading).
  Status persist(const AppDataSnapshot& snapshot);
  // Before a file the store could not read is first replaced, its bytes are kept beside it.
  Status keep_unread_file();

  const std::filesystem::path path_;
  const WallClock clock_;
  Guarded<NoData> write_lock_;
  Guarded<AppDataSnapshot> state_;
  // Guarded by the write lock.
  bool keep_unread_file_;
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
          live = std::move(backup);
          return fail(std::move(written).error());
        }
      }
      return value;
    });
  });
}

}  // namespace nimbra
