#pragma once
// A browser window dragged by its toolbar snaps where it is dropped (browser/window_snap.h),
// unless Shift is held as the button goes up.
//
// The window manager moves the window and keeps the button's release to itself: the
// application hears only that the window moved. So from the drag's start, every
// kDropPollPeriod, the watch asks the shell on the main thread whether a button is still
// held. Once none is, it waits one period more for the window manager's last move to
// arrive, then snaps the window from there, its grace period started first so that it
// does not hide under the pointer as it moves; the move is recorded as any move is.
//
// No snap follows when the window did not move, is gone, or the shell cannot tell what
// is held; nor when the same window's next drag starts first, nor when a button still
// reads as held while the window has stood still for kDropWatchQuietLimit (a release
// the shell never saw).
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/window.h"
#include "window/labels.h"

namespace nimbra {

struct BrowserServices;

inline constexpr std::chrono::milliseconds kDropPollPeriod{50};
inline constexpr std::chrono::seconds kDropWatchQuietLimit{10};

inline constexpr std::string_view kWindowSnapErrorTag = "WINDOW_SNAP_ERROR";

class SnapOnDrop {
 public:
  SnapOnDrop() = default;
  SnapOnDrop(const SnapOnDrop&) = delete;
  SnapOnDrop& operator=(const SnapOnDrop&) = delete;

  // Main thread, as the drag of `id`'s `window` starts, before the window manager moves
  // it. `services` outlive the watch (see browser/services.h).
  void watch(BrowserServices& services, BrowserId id, const std::shared_ptr<Window>& window);

 private:
  class Watch;
  std::mutex mutex_;
  // The latest watch of each window; one that ended has expired.
  std::unordered_map<BrowserId, std::weak_ptr<Watch>> watches_;
};

}  // namespace nimbra
