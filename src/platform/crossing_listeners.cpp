/*
 * Shares a window's one crossing callback among several listeners, kept in a table by window label
 * and guarded by a mutex. The installed callback holds this table's address and the label, so the
 * table must outlive it.
 */
#include "platform/crossing_listeners.h"

#include <utility>
#include <vector>

namespace nimbra {

Status CrossingListeners::listen(const std::shared_ptr<Window>& window, CrossingListener who,
                                 std::function<void(bool inside)> heard) {
  const std::string label = window->label();
  if (!heard) {
    stop(label, who);
    bool nobody_left = false;
    {
      std::lock_guard lock(mutex_);
      // stop() drops a label with its last listener, so a missing label means nobody is listening.
      nobody_left = !windows_.contains(label);
    }
    return nobody_left ? window->watch_pointer_crossings({}) : Status{};
  }
  // Installed every time: the window may have dropped it (re-created, or an error).
  NIMBRA_TRY_STATUS(window->watch_pointer_crossings(
      [this, label](bool inside) { deliver(label, inside); }));
  // Stored after the install succeeded: on an error the table is as it was before.
  std::lock_guard lock(mutex_);
  windows_[label][who] = std::move(heard);
  return {};
}

void CrossingListeners::stop(const std::string& window_label, CrossingListener who) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(window_label);
  if (found == windows_.end()) return;
  found->second.erase(who);
  if (found->second.empty()) windows_.erase(found);
}

void CrossingListeners::forget(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  windows_.erase(window_label);
}

void CrossingListeners::deliver(const std::string& window_label, bool inside) {
  std::vector<std::function<void(bool)>> heard;
  {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window_label);
    if (found == windows_.end()) return;
    // Copied so that the calls below run unlocked and a listener may call listen() or stop()
    // without a deadlock.
    for (const auto& [who, listener] : found->second) heard.push_back(listener);
  }
  for (const auto& listener : heard) listener(inside);
}

}  // namespace nimbra
