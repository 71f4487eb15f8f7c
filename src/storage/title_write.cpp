// The delayed write of page titles. A title change only marks memory as ahead of the
// file; one timer per delay writes the whole document, off the caller's thread, through
// the same atomic write and under the same write lock as every other change.
#include <optional>
#include <utility>

#include "storage/app_data_store.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

void report_title_write_error(const Status& written) {
  if (!written) report_diagnostic(kHistoryTitleWriteErrorTag, "error=" + written.error());
}

}  // namespace

AppDataStore::~AppDataStore() { report_title_write_error(write_pending_titles()); }

bool AppDataStore::title_changed_in_memory() {
  titles_unwritten_ = true;
  return !std::exchange(title_write_timer_running_, true);
}

void AppDataStore::start_title_write_timer() {
  // The timer may fire after the store is gone (the destructor has written by then).
  timers_.after(kTitleWriteDelay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->run_title_write();
  });
}

void AppDataStore::run_title_write() {
  // Stopped first, so a title changed while this write runs starts the next timer.
  (void)state_.with([&](AppDataSnapshot&) { title_write_timer_running_ = false; });
  report_title_write_error(write_pending_titles());
}

Status AppDataStore::write_pending_titles() {
  // A look under the state lock alone: with nothing to write, a broken write lock is no
  // failure of this call.
  const bool unwritten = NIMBRA_TRY(state_.with([&](AppDataSnapshot&) { return titles_unwritten_; }));
  if (!unwritten) return {};
  return write_lock_.with([&](NoData&) -> Status {
    // Copied under the write lock, so writes land in the order of their copies; the state
    // lock is not held while writing, so title changes never wait for the disk.
    auto copy = NIMBRA_TRY(state_.with([&](AppDataSnapshot& live) -> std::optional<AppDataSnapshot> {
      if (!std::exchange(titles_unwritten_, false)) return std::nullopt;  // written meanwhile
      return live;
    }));
    if (!copy) return {};
    Status written = persist(*copy);
    // Memory keeps the title it shows; the next write, of any kind, carries it.
    if (!written) (void)state_.with([&](AppDataSnapshot&) { titles_unwritten_ = true; });
    return written;
  });
}

}  // namespace nimbra
