#pragma once
// The floating windows the user closed during this run, the most recent last, and
// bringing the most recent one back (Ctrl+Shift+T, the tray) with its page, place, size,
// options and overlay options.
//
// Kept in memory only: the windows open at exit come back at the next start by
// themselves, and a window closed earlier is something to undo now, not a record to
// keep; so nothing about it reaches the disk beyond what the history already holds.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "browser/factory.h"
#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"
#include "window/overlay_options.h"
#include "window/state_entry.h"

namespace nimbra {

inline constexpr size_t kClosedWindowsKept = 10;

// What a closed window was: its window-state entry (the id is the closed window's, which
// the reopened one does not take), its overlay options and its page's title.
struct ClosedWindow {
  WindowStateEntry state;
  OverlayOptions overlay;
  std::string title;
};

// Any thread; each call holds the lock only for itself, and the availability listener
// is called after the lock is released.
class ClosedWindows {
 public:
  // A record once kept, so that taking it out after a reopen finds that record even when
  // another window was closed meanwhile.
  struct Kept {
    uint64_t serial = 0;
    ClosedWindow window;
  };

  explicit ClosedWindows(size_t capacity = kClosedWindowsKept);

  // Keeps `window` as the most recently closed; beyond the capacity the oldest goes.
  void push(ClosedWindow window);
  // The most recently closed window, still kept.
  std::optional<Kept> newest() const;
  // Takes the record out (the window is open again); nothing when it is gone already.
  void remove(uint64_t serial);
  void clear();
  bool empty() const;
  size_t size() const;

  // Told whether anything is left to reopen, each time that changes.
  void set_availability_listener(std::function<void(bool available)> listener);

 private:
  // Calls the listener when emptiness changed from `was_empty`.
  void tell_if_changed(bool was_empty, bool is_empty) const;

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Kept> kept_;  // oldest first
  uint64_t next_serial_ = 1;
  std::function<void(bool)> listener_;
};

// The close operation, once the window is gone: keeps what it was. Nothing while the
// application exits (the window state keeps it for the next start), and nothing when
// the services keep no closed windows.
void remember_closed_window(BrowserServices& services, ClosedWindow window);

// A window brought back, and the title its page had when it closed.
struct ReopenedWindow {
  CreatedBrowserWindow created;
  std::string title;
};

// Main thread only. Reopens the most recently closed window in a new window: its
// identifier is taken within the window limit (refused as opening any window is, and
// then the record stays), its place and size are fitted to the monitors there are now,
// and it has the page, opacity, zoom, always-on-top, hide mode and overlay options it
// had. Once it stands, its record is taken out. A failed build leaves no window, entry,
// registration or options behind, and the record stays (unless its address can never
// open). Nothing when no window was closed.
Result<std::optional<ReopenedWindow>> reopen_closed_window_on_main_thread(BrowserServices& services);

// Any thread: the same, built on the main thread and waited for as any window build.
Result<std::optional<ReopenedWindow>> reopen_closed_window(BrowserServices& services);

// reopen_closed_browser: {"browserId", "windowLabel", "toolbarLabel", "contentLabel",
// "url", "title"} of the window reopened, or null when there is none to reopen.
Result<Json> reopen_closed_browser(BrowserServices& services);

}  // namespace nimbra
