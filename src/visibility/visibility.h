#pragma once
// Decides when browser windows disappear and how they come back: a window in hide mode
// "leave" hides itself once the pointer has left it (unless its toolbar is in use or it
// was just moved or resized); explicit shows bring a window onto the pointer's screen,
// in front, and it then stays until the pointer has entered it once.
//
// Locks: the grace, armed and interaction tables each have their own lock with a broken
// flag and are taken one at a time, never across a call into the shell or a store.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "window/labels.h"
#include "platform/crossing_listeners.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/guarded.h"
#include "support/result.h"

namespace nimbra {

class BrowserManager;
class WindowStateStore;
class LeaveWatcher;

inline constexpr std::string_view kNoBrowserWindowsMessage = "当前没有浏览窗口";
inline constexpr std::string_view kInteractionSourceInvalidMessage = "交互抑制来源无效";
inline constexpr std::string_view kInteractionStateUnavailableMessage = "交互抑制状态不可用";
// Internal tables whose broken state is skipped silently, never shown.
inline constexpr std::string_view kGraceStateUnavailableMessage = "自动隐藏宽限状态不可用";
inline constexpr std::string_view kArmedStateUnavailableMessage = "自动隐藏就绪状态不可用";
inline constexpr std::string_view kClickThroughStateUnavailableMessage = "点击穿透状态不可用";

inline constexpr std::string_view kAutoHideErrorTag = "AUTO_HIDE_ERROR";
inline constexpr std::string_view kMediaPauseBeforeHideErrorTag = "MEDIA_PAUSE_BEFORE_HIDE_ERROR";
inline constexpr std::string_view kBrowserCloseErrorTag = "BROWSER_CLOSE_ERROR";
inline constexpr std::string_view kWindowStateGeometryErrorTag = "WINDOW_STATE_GEOMETRY_ERROR";

// How often a window's watcher samples the pointer.
inline constexpr std::chrono::milliseconds kLeaveWatchPeriod{100};
// How long after a move, resize or drag start a window does not hide on leave.
inline constexpr std::chrono::milliseconds kMoveGracePeriod{750};
// How long after one of our windows hid a window gaining focus is taken for the window
// manager handing the focus on, not for the user choosing that window.
inline constexpr std::chrono::milliseconds kFocusHandOnPeriod{600};

// What the controller needs from the rest of the application. The stores are created
// by set-up, after the controller, so they are reached through functions.
struct VisibilityDependencies {
  Shell& shell;
  BrowserManager& browsers;
  // Time and the async runtime the watchers run on.
  Clock& clock;
  // The window-state store; null while set-up has not loaded it.
  std::function<std::shared_ptr<WindowStateStore>()> window_state;
  // The keep-running-after-last-window setting; an error when it cannot be read.
  std::function<Result<bool>()> keep_running_after_last_window;
  // The close operation of a browser window (the toolbar's close button, the launcher's
  // close), run instead of the native close while the application is not quitting.
  std::function<Status(BrowserId)> close_browser;
  // Runs a task that may block (a watcher's wait for the main thread, up to 2 s) off
  // the timer threads, e.g. AsyncRuntime::post_blocking. Empty: the watcher waits on
  // its own thread.
  std::function<void(std::function<void()>)> run_blocking{};
  // Gives a click-through window the pointer back (the option off, stored, applied),
  // run by every explicit show of such a window. Empty: nothing to give back.
  std::function<Status(BrowserId)> release_click_through{};
  // Told after a browser window was shown or hidden (the launcher lists which are).
  std::function<void()> window_shown_or_hidden{};
  // Told after an explicit show of a browser window, and when one gets the keyboard
  // focus (as a minimised window does that the user brings back). Main thread.
  std::function<void(BrowserId)> browser_shown{};
};

class VisibilityController {
 public:
  explicit VisibilityController(VisibilityDependencies dependencies);
  ~VisibilityController();

  VisibilityController(const VisibilityController&) = delete;
  VisibilityController& operator=(const VisibilityController&) = delete;

  // ----- Browser windows coming and going

  // A new or restored browser window is assembled: it becomes the last focused one, is
  // not armed, and its leave watcher starts. Any thread.
  void register_browser(BrowserId id);

  // Drops the window's grace deadline, armed flag and interaction sources, and stops its
  // watcher. Tables whose lock is broken are skipped. Any thread.
  void forget_browser(BrowserId id);

  // ----- Showing and hiding

  // Main thread: onto the pointer's screen, shown, un-minimised and in front (without
  // activating). The window is not armed afterwards.
  Status show_browser(BrowserId id, const std::shared_ptr<Window>& window);

  // Any thread: pauses the page's media (a failure is logged, the hide goes on), then
  // hides the window. The focus the window manager hands on meanwhile chooses no target.
  Status hide_browser(BrowserId id, const std::shared_ptr<Window>& window);
  // Any thread: the pointer left the window and it hid; it is what the next press of
  // the shortcut brings back.
  Status hide_browser_on_leave(BrowserId id, const std::shared_ptr<Window>& window);

  // Every stored window in ascending id order; windows without a native window are
  // skipped; the first error stops the walk. Show on the main thread; hide anywhere.
  Status show_all_browsers();
  Status hide_all_browsers();

  // The last focused stored window (or the last to hide on leave since), else the lowest
  // stored id; "当前没有浏览窗口".
  Result<BrowserId> choose_target_browser() const;
  // Main thread: shows the target window (second launch, reopen).
  Status show_target_browser();
  // Main thread, on a press of the global shortcut: hides the target window when it is
  // visible, on the current workspace, not covered and on the pointer's screen; shows it
  // otherwise. Every call is one press and toggles, however soon after the previous one:
  // the global-shortcut service delivers a held key as a single press.
  Status toggle_target_browser();

  // ----- Auto-hide state

  // A move, resize or drag start of the window: no hide on leave for kMoveGracePeriod.
  // Skipped when the grace table's lock is broken.
  void start_grace_period(BrowserId id);

  // Sets or clears one interaction source ("menu", "pointer" or "focus") of the
  // window's toolbar: "交互抑制来源无效", "交互抑制状态不可用".
  Status set_interaction_active(BrowserId id, std::string_view source, bool active);
  // Clears every interaction source of the window (it lost focus). Any error is dropped.
  void clear_interaction_sources(BrowserId id);

  // Sets the armed flag (the pointer has been inside since the last show). Skipped when
  // the lock is broken.
  void set_armed(BrowserId id, bool armed);

  // Whether pointer input passes through the window. The pointer is never in such a
  // window, so it is never armed and never hides on leave; an explicit show (and the
  // shortcut, whatever the window's state) gives it the pointer back. Set by whoever
  // applies the option; skipped when the lock is broken.
  void set_click_through(BrowserId id, bool click_through);
  bool click_through(BrowserId id) const;

  // Read-outs, also used by the watcher. A broken lock reads as nullopt / false; a
  // click-through window reads as not armed.
  std::optional<bool> armed(BrowserId id) const;
  bool has_interaction_sources(BrowserId id) const;
  // Whether the window is in its grace period at `now`; drops every deadline that has
  // passed by then.
  bool in_grace_period(BrowserId id, Clock::TimePoint now);

  BrowserId last_focused_id() const { return last_focused_id_.load(); }
  void set_last_focused_id(BrowserId id) { last_focused_id_.store(id); }

  // The application is quitting: watchers end and close requests are let through. Set
  // once, never cleared.
  bool quitting() const { return quitting_.load(); }
  void mark_quitting();

  // ----- Window-event hooks of a browser window (main thread)

  // The full handler set for a browser window. `relayout` lays the window's web views
  // out again for a new inner size (physical pixels); it runs between the grace start
  // and the geometry record of a resize or scale change.
  WindowEvents browser_window_events(BrowserId id, std::function<void(PhysicalSize)> relayout);

  // Moved: grace period, then the geometry is recorded.
  void on_browser_moved(BrowserId id);
  // Reads the window's outer position and inner size and stores them in the window
  // state (nothing when a read fails; a store error becomes a
  // WINDOW_STATE_GEOMETRY_ERROR line).
  void record_browser_geometry(BrowserId id);
  // Gained focus: last focused, unless the focus came from the window manager handing
  // it on as one of our windows hid. Lost focus: its interaction sources are cleared.
  void on_browser_focus_changed(BrowserId id, bool focused);
  // Lets the window close while quitting; otherwise runs the close operation instead
  // (an error becomes a BROWSER_CLOSE_ERROR line) and prevents the native close.
  CloseDecision on_browser_close_requested(BrowserId id);
  // Forgets and unregisters the window; when it was the last browser window and the
  // application does not keep running without windows, the application quits.
  void on_browser_destroyed(BrowserId id);

  // Who hears each browser window's pointer crossings (the leave watcher, the
  // translucency that follows the pointer).
  CrossingListeners& crossings() { return crossings_; }

  // ----- Collaborators (for the watcher and the commands)
  Shell& shell() const { return deps_.shell; }
  BrowserManager& browsers() const { return deps_.browsers; }
  Clock& clock() const { return deps_.clock; }
  std::shared_ptr<WindowStateStore> window_state() const;
  const VisibilityDependencies& dependencies() const { return deps_; }

  // The browser's native window, or nullptr when it has none (not registered, or the
  // native window is gone). A broken registry is its message.
  Result<std::shared_ptr<Window>> find_browser_window(BrowserId id) const;

  // Whether a watcher runs for the window (tests).
  bool watching(BrowserId id) const;

  // Tests break the tables' locks to see the broken paths.
  void break_grace_lock_for_test() { grace_deadlines_.break_for_test(); }
  void break_armed_lock_for_test() { armed_.break_for_test(); }
  void break_interaction_lock_for_test() { interaction_sources_.break_for_test(); }

 private:
  friend class LeaveWatcher;
  // The watcher of `id` ends (called by the watcher itself when it stops).
  void watcher_ended(BrowserId id, const LeaveWatcher* watcher);
  // A quiet watcher of `id` has work again (see LeaveWatcher).
  void wake_watcher(BrowserId id);
  Status walk_stored_windows(bool show);

  VisibilityDependencies deps_;
  Guarded<std::unordered_map<BrowserId, Clock::TimePoint>> grace_deadlines_;
  Guarded<std::unordered_map<BrowserId, bool>> armed_;
  // Per window, a bit per active source ("menu", "pointer", "focus"); an id is present
  // only while one is set.
  Guarded<std::unordered_map<BrowserId, uint8_t>> interaction_sources_;
  Guarded<std::unordered_set<BrowserId>> click_through_;
  CrossingListeners crossings_;
  std::atomic<BrowserId> last_focused_id_{0};
  // Until when a window gaining focus is the window manager's doing (see hide_browser).
  std::atomic<Clock::TimePoint> focus_hand_on_until_{Clock::TimePoint{}};
  std::atomic<bool> quitting_{false};

  mutable std::mutex watchers_mutex_;
  std::unordered_map<BrowserId, std::shared_ptr<LeaveWatcher>> watchers_;
};

}  // namespace nimbra
