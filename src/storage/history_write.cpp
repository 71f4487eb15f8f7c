// The delayed write of the history: titles, and visits that follow a write closely. A
// change only marks memory as ahead of the file; one timer per delay writes the whole
// document, off the caller's thread, through the same atomic write and under the same
// write lock as every other change.
#include <optional>
#include <utility>

#include "storage/app_data_store.h"
#include "storage/history.h"
#include "support/diagnostics.h"

namespace nimbra {

AppDataStore::~AppDataStore() { (void)write_pending_history(); }

bool AppDataStore::history_changed_in_memory(bool visit) {
  (visit ? visits_unwritten_ : titles_unwritten_) = true;
  return !std::exchange(history_write_timer_running_, true);
}

void AppDataStore::start_history_write_timer() {
  // The timer may fire after the store is gone (the destructor has written by then).
  timers_.after(kTitleWriteDelay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->run_history_write();
  });
}

void AppDataStore::run_history_write() {
  // Stopped first, so a change made while this write runs starts the next timer.
  (void)state_.with([&](AppDataSnapshot&) { history_write_timer_running_ = false; });
  (void)write_pending_history();
}

Result<std::string> AppDataStore::change_history(
    const std::function<Result<std::string>(AppDataSnapshot&)>& change) {
  // Read before the locks: no lock is held across a call out.
  const Clock::TimePoint now = timers_.now();
  bool start_timer = false;
  Result<std::string> changed = write_lock_.with([&](NoData&) -> Result<std::string> {
    return state_.with([&](AppDataSnapshot& live) -> Result<std::string> {
      AppDataSnapshot backup = live;
      Result<std::string> id = change(live);
      if (!id) {
        live = std::move(backup);
        return id;
      }
      // Apart from the last history write, a visit is on disk before it is answered.
      if (history_written_at_ && now - *history_written_at_ < kVisitWriteDelay) {
        start_timer = history_changed_in_memory(true);
        return id;
      }
      if (Status written = persist(live); !written) {
        live = std::move(backup);  // keeps what still waits for the delayed write
        return fail(std::move(written).error());
      }
      titles_unwritten_ = false;
      visits_unwritten_ = false;
      history_written_at_ = now;
      return id;
    });
  });
  if (start_timer) start_history_write_timer();
  return changed;
}

Status AppDataStore::write_pending_history() {
  // A look under the state lock alone: with nothing to write, a broken write lock is no
  // failure of this call.
  const bool unwritten = NIMBRA_TRY(
      state_.with([&](AppDataSnapshot&) { return titles_unwritten_ || visits_unwritten_; }));
  if (!unwritten) return {};
  const Clock::TimePoint now = timers_.now();
  bool titles_carried = false;
  bool visits_carried = false;
  Status written = write_lock_.with([&](NoData&) -> Status {
    // Copied under the write lock, so writes land in the order of their copies; the state
    // lock is not held while writing, so history changes never wait for the disk.
    auto copy = NIMBRA_TRY(state_.with([&](AppDataSnapshot& live) -> std::optional<AppDataSnapshot> {
      titles_carried = std::exchange(titles_unwritten_, false);
      visits_carried = std::exchange(visits_unwritten_, false);
      if (!titles_carried && !visits_carried) return std::nullopt;  // written meanwhile
      history_written_at_ = now;
      return live;
    }));
    if (!copy) return {};
    Status persisted = persist(*copy);
    // Memory keeps what the launcher shows; the next write, of any kind, carries it.
    if (!persisted) {
      (void)state_.with([&](AppDataSnapshot&) {
        titles_unwritten_ = titles_unwritten_ || titles_carried;
        visits_unwritten_ = visits_unwritten_ || visits_carried;
      });
    }
    return persisted;
  });
  if (!written) {
    report_diagnostic(visits_carried ? kHistoryRecordErrorTag : kHistoryTitleWriteErrorTag,
                      "error=" + written.error());
  }
  return written;
}

}  // namespace nimbra
