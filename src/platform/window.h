#pragma once
// A native window of the shell, addressed by label (see platform/shell.h for the threads
// and the error texts).
//
// Every method is non-virtual and does the common part once: the main-thread-only rule,
// the trip to the main thread (each method's CallAccess, in window.cpp) and the
// existence check there; then it calls the backend's hook, `<method>_impl`. A hook runs
// on the thread its access names and may assume the window exists.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/shell_call.h"
#include "platform/window_keys.h"
#include "support/result.h"

namespace nimbra {

class Shell;
class WebView;
struct WebViewOptions;

enum class ResizeDirection {
  east,
  north,
  north_east,
  north_west,
  south,
  south_east,
  south_west,
  west,
};

// "east", "north", "north-east", "north-west", "south", "south-east", "south-west",
// "west"; anything else (including other case) gives nullopt.
std::optional<ResizeDirection> parse_resize_direction(std::string_view text);
std::string_view resize_direction_name(ResizeDirection direction);

enum class CloseDecision { allow, prevent };

// Window events, each slot optional. All run on the main thread.
struct WindowEvents {
  // The outer position changed (physical pixels).
  std::function<void(PhysicalPosition)> moved{};
  // The inner size changed (physical pixels).
  std::function<void(PhysicalSize)> resized{};
  // The scale factor changed; the inner size in physical pixels at the new scale.
  std::function<void(double scale_factor, PhysicalSize inner_size)> scale_factor_changed{};
  // Keyboard focus entered (true) or left (false) the window.
  std::function<void(bool focused)> focus_changed{};
  // The user (or Window::close) asked to close. Without a slot the close is allowed.
  // Window::destroy does not raise it.
  std::function<CloseDecision()> close_requested{};
  // The native window is gone (its web views are gone with it).
  std::function<void()> destroyed{};
  // One of the window's own keys went down (platform/window_keys.h), or the wheel turned
  // with Ctrl held, whatever view has the focus: no view sees that press. Without a slot
  // every key and the wheel go to the views.
  std::function<void(WindowKeyAction)> key_action{};
};

struct WindowOptions {
  std::string label{};
  std::string title{};
  Size inner_size{800, 600};             // points
  std::optional<Size> min_inner_size{};  // points
  std::optional<Point> position{};       // outer position, points; ignored when centered
  // Centred on the work area of the monitor under the pointer (else the primary one).
  bool centered = false;
  bool resizable = true;
  bool decorations = true;               // false: no title bar, no frame
  bool visible = true;
  bool focused = true;                   // take keyboard focus when first shown
  bool always_on_top = false;
  // While it has the keyboard focus, a window at the normal level comes above the windows
  // kept above everything (the application's own windows: the user is working in them).
  bool above_others_while_focused = false;
  bool skip_taskbar = false;
  bool transparent = false;              // see-through background where nothing is drawn
  WindowEvents events{};
};

// Space (workspace) and occlusion state.
struct WindowSpaceState {
  bool on_active_space = false;    // on the current workspace (sticky windows always are)
  bool occlusion_visible = false;  // mapped, not minimised and not fully covered
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  // False once the native window is gone.
  virtual bool exists() const = 0;

  // Visibility and focus.
  Status show();
  Status hide();
  Result<bool> is_visible();
  Status unminimize();
  Result<bool> is_minimized();
  // Gives the window keyboard focus (activating it).
  Status set_focus();
  Status set_title(std::string title);

  // Geometry in physical pixels, as the persisted window state keeps it.
  Result<PhysicalPosition> outer_position();
  Result<PhysicalSize> inner_size();
  Result<double> scale_factor();
  Status set_outer_position(PhysicalPosition position);
  Status set_inner_size(PhysicalSize size);

  // Geometry in points, screen coordinates: the outer frame (with any decorations), the
  // content area, and the frame of the monitor the window is on (nullopt when it is on
  // none, for example never shown).
  Result<Rect> frame();
  Result<Rect> content_rect();
  Status set_frame(Rect frame);
  Result<std::optional<Rect>> screen_frame();

  // Keep-above. The read-back is the shell's own record of what was applied (window
  // managers do not report it reliably).
  Status set_always_on_top(bool on_top);
  Result<bool> is_always_on_top();

  // Shown on every workspace (virtual desktop), beside full-screen applications. The
  // window rules (platform/window_ops.h) call this on the main thread.
  Status set_on_every_workspace(bool on_every);
  Result<bool> is_on_every_workspace();
  // Raises the window to the front of its layer (kept above or normal) without giving it
  // focus.
  Status raise_without_focus();
  Result<WindowSpaceState> space_state();

  // Native pointer drags: the window follows the pointer until the button is released.
  // Only while a button is pressed (asked for by a bridge call's handler, on the main
  // thread).
  Status start_dragging();
  Status start_resize_dragging(ResizeDirection direction);

  // Same as the user's close button: raises close_requested.
  Status close();
  // Tears the window and all its web views down without raising close_requested;
  // destroyed follows.
  Status destroy();

  // Replaces the event slots.
  virtual void set_events(WindowEvents events) = 0;

  // Pointer clicks and scrolling pass through the window to whatever lies beneath it:
  // the window takes no pointer input at all while this is on. The read-back is the
  // shell's own record of what was applied.
  Status set_click_through(bool click_through);
  Result<bool> is_click_through();
  // Main thread only. `crossed` hears the pointer come into the window (true) and go out
  // of it (false); moves between the window's own views are not crossings. An empty
  // function stops listening: nothing is watched while no one listens.
  Status watch_pointer_crossings(std::function<void(bool inside)> crossed);

  // Adds a child web view. Main thread only.
  Result<std::shared_ptr<WebView>> add_web_view(WebViewOptions options);

 protected:
  Window(Shell& shell, std::string label);

  // How a call reaches its work; `operation` is the method's name ("show", "set_frame").
  // By default: on the main thread for CallAccess::main_thread, in place otherwise.
  virtual Status dispatch_call(std::string_view operation, CallAccess access, CallWork work);

  // The backend's side of each method above, on the thread its access names, for a
  // window that exists.
  virtual Status show_impl() = 0;
  virtual Status hide_impl() = 0;
  virtual Result<bool> is_visible_impl() = 0;
  virtual Status unminimize_impl() = 0;
  virtual Result<bool> is_minimized_impl() = 0;
  virtual Status set_focus_impl() = 0;
  virtual Status set_title_impl(std::string title) = 0;
  virtual Result<PhysicalPosition> outer_position_impl() = 0;
  virtual Result<PhysicalSize> inner_size_impl() = 0;
  virtual Result<double> scale_factor_impl() = 0;
  virtual Status set_outer_position_impl(PhysicalPosition position) = 0;
  virtual Status set_inner_size_impl(PhysicalSize size) = 0;
  virtual Result<Rect> frame_impl() = 0;
  virtual Result<Rect> content_rect_impl() = 0;
  virtual Status set_frame_impl(Rect frame) = 0;
  virtual Result<std::optional<Rect>> screen_frame_impl() = 0;
  virtual Status set_always_on_top_impl(bool on_top) = 0;
  virtual Result<bool> is_always_on_top_impl() = 0;
  virtual Status set_on_every_workspace_impl(bool on_every) = 0;
  virtual Result<bool> is_on_every_workspace_impl() = 0;
  virtual Status raise_without_focus_impl() = 0;
  virtual Result<WindowSpaceState> space_state_impl() = 0;
  virtual Status start_dragging_impl() = 0;
  virtual Status start_resize_dragging_impl(ResizeDirection direction) = 0;
  virtual Status close_impl() = 0;
  virtual Status destroy_impl() = 0;
  virtual Status set_click_through_impl(bool click_through) = 0;
  virtual Result<bool> is_click_through_impl() = 0;
  virtual Status watch_pointer_crossings_impl(std::function<void(bool inside)> crossed) = 0;
  virtual Result<std::shared_ptr<WebView>> add_web_view_impl(WebViewOptions options) = 0;

 private:
  // The common part of every method (see the top of this file).
  template <class T, class... Params, class... Args>
  Result<T> call(std::string_view operation, CallAccess access, Result<T> (Window::*hook)(Params...),
                 Args&&... args);

  Shell& shell_;
  const std::string label_;
};

}  // namespace nimbra
