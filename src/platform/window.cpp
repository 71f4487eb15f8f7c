/*
 * Gives each public window method the same path to its backend hook. A method names its access and
 * hook to call(), which refuses main-thread-only work elsewhere, packs the arguments into a
 * closure and sends it through dispatch_call. The closure checks that the window still exists
 * where it runs, then calls the virtual hook. A separate table translates resize directions to and
 * from their text names.
 */
#include "platform/window.h"

#include <array>
#include <utility>

#include "platform/shell.h"

namespace nimbra {

namespace {
// Serves both lookups below, so a new direction needs one entry here to be parsed and named.
constexpr std::array<std::pair<std::string_view, ResizeDirection>, 8> kDirections{{
    {"east", ResizeDirection::east},
    {"north", ResizeDirection::north},
    {"north-east", ResizeDirection::north_east},
    {"north-west", ResizeDirection::north_west},
    {"south", ResizeDirection::south},
    {"south-east", ResizeDirection::south_east},
    {"south-west", ResizeDirection::south_west},
    {"west", ResizeDirection::west},
}};

constexpr auto kOnMain = CallAccess::main_thread;
constexpr auto kMainOnly = CallAccess::main_thread_only;
constexpr auto kAnyThread = CallAccess::any_thread;
}  // namespace

// Compares whole names exactly: "north-east" matches its own entry, never "north", and "North"
// gives nullopt.
std::optional<ResizeDirection> parse_resize_direction(std::string_view text) {
  for (const auto& [name, direction] : kDirections) {
    if (name == text) return direction;
  }
  return std::nullopt;
}

// The returned view points at a string literal, so it stays valid for the whole run. A value
// outside the table gives an empty view.
std::string_view resize_direction_name(ResizeDirection direction) {
  for (const auto& [name, value] : kDirections) {
    if (value == direction) return name;
  }
  return {};
}

// The shell is kept by reference and must outlive the window. The label is const, so label() can
// be read from other threads without a lock.
Window::Window(Shell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}

// shared_from_this() requires the window to be owned by a shared_ptr already; otherwise it throws
// std::bad_weak_ptr, so no call may be made from a constructor. The operation name is unused here
// and is there for overrides.
Status Window::dispatch_call(std::string_view, CallAccess access, CallWork work) {
  return run_call_on_its_thread(shell_, access, shared_from_this(), std::move(work));
}

// T and Params are deduced from the hook's signature, which also works for hooks returning Status
// because it is a form of Result. A hook of another shape does not compile.
template <class T, class... Params, class... Args>
Result<T> Window::call(std::string_view operation, CallAccess access, Result<T> (Window::*hook)(Params...),
                       Args&&... args) {
  // Checked before dispatching because the default dispatch_call runs main-thread-only work in
  // place, on whatever thread the caller is.
  if (access == kMainOnly && !shell_.is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  return answer_through<T>(
      [&](CallWork work) { return dispatch_call(operation, access, std::move(work)); },
      [this, hook, ... args = std::forward<Args>(args)]() mutable -> Result<T> {
        // Checked where the work runs: on the main thread the window cannot go meanwhile.
        if (!exists()) return fail(window_not_found_message(label_));
        // The pointer names the Window member, but the call is still virtual and reaches the
        // backend's override. The arguments were stored in the closure by value, so they survive a
        // change of thread; moving them out here means the work must run at most once.
        return (this->*hook)(std::move(args)...);
      });
}

// Each method with its access. Reads of state the backend keeps for every thread need no
// trip to the main thread (the leave watchers ask is_visible ten times a second).

Status Window::show() { return call("show", kOnMain, &Window::show_impl); }
Status Window::hide() { return call("hide", kOnMain, &Window::hide_impl); }
// The only method with kAnyThread: its hook runs on the caller's thread, so a backend must make
// that read thread-safe.
Result<bool> Window::is_visible() { return call("is_visible", kAnyThread, &Window::is_visible_impl); }
Status Window::unminimize() { return call("unminimize", kOnMain, &Window::unminimize_impl); }
Result<bool> Window::is_minimized() { return call("is_minimized", kOnMain, &Window::is_minimized_impl); }
Status Window::set_focus() { return call("set_focus", kOnMain, &Window::set_focus_impl); }
// The title is moved into the closure and from there into the hook, so no reference to the
// caller's string crosses threads.
Status Window::set_title(std::string title) {
  return call("set_title", kOnMain, &Window::set_title_impl, std::move(title));
}

Result<PhysicalPosition> Window::outer_position() {
  return call("outer_position", kOnMain, &Window::outer_position_impl);
}
Result<PhysicalSize> Window::inner_size() { return call("inner_size", kOnMain, &Window::inner_size_impl); }
Result<double> Window::scale_factor() { return call("scale_factor", kOnMain, &Window::scale_factor_impl); }
Status Window::set_outer_position(PhysicalPosition position) {
  return call("set_outer_position", kOnMain, &Window::set_outer_position_impl, position);
}
Status Window::set_inner_size(PhysicalSize size) {
  return call("set_inner_size", kOnMain, &Window::set_inner_size_impl, size);
}

Result<Rect> Window::frame() { return call("frame", kOnMain, &Window::frame_impl); }
Result<Rect> Window::content_rect() { return call("content_rect", kOnMain, &Window::content_rect_impl); }
Status Window::set_frame(Rect frame) { return call("set_frame", kOnMain, &Window::set_frame_impl, frame); }
// Two layers of absence: a failed Result means the call did not work, while success holding
// nullopt means the window is on no monitor.
Result<std::optional<Rect>> Window::screen_frame() {
  return call("screen_frame", kOnMain, &Window::screen_frame_impl);
}

Status Window::set_always_on_top(bool on_top) {
  return call("set_always_on_top", kOnMain, &Window::set_always_on_top_impl, on_top);
}
Result<bool> Window::is_always_on_top() {
  return call("is_always_on_top", kOnMain, &Window::is_always_on_top_impl);
}

Status Window::set_on_every_workspace(bool on_every) {
  return call("set_on_every_workspace", kOnMain, &Window::set_on_every_workspace_impl, on_every);
}
Result<bool> Window::is_on_every_workspace() {
  return call("is_on_every_workspace", kOnMain, &Window::is_on_every_workspace_impl);
}
Status Window::raise_without_focus() {
  return call("raise_without_focus", kOnMain, &Window::raise_without_focus_impl);
}
Result<WindowSpaceState> Window::space_state() {
  return call("space_state", kOnMain, &Window::space_state_impl);
}

// A caller on another thread goes through the main thread first, and the button may be released by
// then.
Status Window::start_dragging() { return call("start_dragging", kOnMain, &Window::start_dragging_impl); }
Status Window::start_resize_dragging(ResizeDirection direction) {
  return call("start_resize_dragging", kOnMain, &Window::start_resize_dragging_impl, direction);
}

Status Window::close() { return call("close", kOnMain, &Window::close_impl); }
Status Window::destroy() { return call("destroy", kOnMain, &Window::destroy_impl); }

Status Window::set_click_through(bool click_through) {
  return call("set_click_through", kOnMain, &Window::set_click_through_impl, click_through);
}
Result<bool> Window::is_click_through() {
  return call("is_click_through", kOnMain, &Window::is_click_through_impl);
}
// Unlike the kOnMain methods, this one fails off the main thread rather than making the trip;
// `crossed` is then dropped without being registered.
Status Window::watch_pointer_crossings(std::function<void(bool inside)> crossed) {
  return call("watch_pointer_crossings", kMainOnly, &Window::watch_pointer_crossings_impl, std::move(crossed));
}

// Also refused off the main thread, before the options reach the hook.
Result<std::shared_ptr<WebView>> Window::add_web_view(WebViewOptions options) {
  return call("add_web_view", kMainOnly, &Window::add_web_view_impl, std::move(options));
}

}  // namespace nimbra
