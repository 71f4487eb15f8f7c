#pragma once
// Several listeners for one window's pointer crossings. A Window takes a single listener;
// this table takes that slot for each window it serves and hands every crossing on to
// each listener of that window, so the translucency that follows the pointer and the
// leave watcher can both hear the same window.
//
// listen() is main thread only (it may install the window's listener); stop() and
// forget() work from any thread and leave an installed window listener in place, which
// then passes crossings to no one. Listeners run on the main thread with no lock held.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

enum class CrossingListener : uint8_t { translucency, leave_watcher };

class CrossingListeners {
 public:
  // Adds or replaces `who` for the window; an empty `heard` is stop(), and when no
  // listener is left the window stops listening too.
  Status listen(const std::shared_ptr<Window>& window, CrossingListener who,
                std::function<void(bool inside)> heard);
  void stop(const std::string& window_label, CrossingListener who);
  // The window is gone: all its listeners go.
  void forget(const std::string& window_label);

 private:
  using Listeners = std::map<CrossingListener, std::function<void(bool)>>;
  void deliver(const std::string& window_label, bool inside);

  std::mutex mutex_;
  std::map<std::string, Listeners, std::less<>> windows_;
};

}  // namespace nimbra
