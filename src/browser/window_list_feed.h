#pragma once
// Tells the launcher's page when its list of browser windows changed, so the page reads
// the list then instead of asking on a timer all day.
//
// Whatever may change a window's line (a window made or closed, shown or hidden, a page
// loaded or retitled, an option set) reports `changed()`, from any thread. The list is
// read once per burst of reports, on the main thread, and the page is told (a
// "nimbra:browser-windows-changed" event, without data) only when the list differs from
// the one the page last read through `read()`. The page answers by reading the list, so
// it always ends with the latest one, whatever order the event and an answer to an
// earlier read arrive in.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kWindowListChangedEvent = "nimbra:browser-windows-changed";

class WindowListFeed {
 public:
  using ListReader = std::function<Result<Json>()>;

  // `view_label`: the launcher's web view. `read_list` builds the list (main thread).
  WindowListFeed(Shell& shell, std::string view_label, ListReader read_list);
  WindowListFeed(const WindowListFeed&) = delete;
  WindowListFeed& operator=(const WindowListFeed&) = delete;

  // Any thread: something a line shows may have changed.
  void changed();

  // The list as the page reads it; what it answered is what the page now shows.
  Result<Json> read();

 private:
  // Main thread, run by `changed()` through the main loop: compares the list with the
  // page's and tells the page on a difference.
  void publish();

  Shell& shell_;
  const std::string view_label_;
  ListReader read_list_;
  std::atomic<bool> queued_{false};
  std::mutex last_read_lock_;
  // The compact text of the list the page last read; none before its first read and
  // after a read that failed.
  std::optional<std::string> last_read_;
};

}  // namespace nimbra
