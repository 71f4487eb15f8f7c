#pragma once
// The window shell: native windows and child web views addressed by label, the command
// bridge, run-loop events, monitors and the pointer, main-thread dispatch, exit and
// restart, the data directory. Portable: no GTK or WebKit type appears here. The Linux
// backend is src/platform/gtk/, the in-memory test backend tests/support/fake_shell.h.
//
// Threads. The main thread is the thread running the shell's event loop. Every event of
// this file (window, web-view, run-loop events and incoming calls) is delivered on the
// main thread. Every method may be called from any thread unless it says "main thread
// only": off the main thread, the backend carries the call out on the main thread and
// waits for it (at most kShellCallWaitLimit; then it fails with kShellMainThreadBusy and
// the request may still take effect later). Handles (Window, WebView) stay safe to hold
// after the native object is gone: their methods then fail with the window's or web
// view's not-found text. The application keeps no handle between calls; it looks up by
// label each time.
//
// Errors are Chinese texts of the shell's own (see the k...Message constants and the
// helpers below); they are passed on unchanged by callers.
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.h"
#include "platform/geometry.h"
#include "support/result.h"

namespace nimbra {

// ----- Shell error texts -------------------------------------------------------------

// "窗口不存在：<label>"
std::string window_not_found_message(std::string_view label);
// "WebView 不存在：<label>"
std::string web_view_not_found_message(std::string_view label);
// "窗口标签已存在：<label>" / "WebView 标签已存在：<label>"
std::string window_label_taken_message(std::string_view label);
std::string web_view_label_taken_message(std::string_view label);

inline constexpr const char* kShellMainThreadOnlyMessage = "该操作只能在主线程执行";
inline constexpr const char* kShellMainThreadBusyMessage = "等待主线程执行超时";
inline constexpr const char* kShellExitingMessage = "应用正在退出";
inline constexpr const char* kShellNoPointerMessage = "无法读取鼠标位置";

inline constexpr std::chrono::seconds kShellCallWaitLimit{2};

// The exit code that asks for a restart; an exit request carrying it is never refused.
inline constexpr int kRestartExitCode = INT_MAX;

// ----- Windows -----------------------------------------------------------------------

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
  bool skip_taskbar = false;
  bool transparent = false;              // see-through background where nothing is drawn
  WindowEvents events{};
};

// Space (workspace) and occlusion state.
struct WindowSpaceState {
  bool on_active_space = false;    // on the current workspace (sticky windows always are)
  bool occlusion_visible = false;  // mapped, not minimised and not fully covered
};

class WebView;
struct WebViewOptions;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // False once the native window is gone.
  virtual bool exists() const = 0;

  // Visibility and focus.
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Status unminimize() = 0;
  virtual Result<bool> is_minimized() = 0;
  // Gives the window keyboard focus (activating it).
  virtual Status set_focus() = 0;
  virtual Status set_title(std::string title) = 0;

  // Geometry in physical pixels, as the persisted window state keeps it.
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Status set_outer_position(PhysicalPosition position) = 0;
  virtual Status set_inner_size(PhysicalSize size) = 0;

  // Geometry in points, screen coordinates: the outer frame (with any decorations), the
  // content area, and the frame of the monitor the window is on (nullopt when it is on
  // none, for example never shown).
  virtual Result<Rect> frame() = 0;
  virtual Result<Rect> content_rect() = 0;
  virtual Status set_frame(Rect frame) = 0;
  virtual Result<std::optional<Rect>> screen_frame() = 0;

  // Keep-above. The read-back is the shell's own record of what was applied (window
  // managers do not report it reliably).
  virtual Status set_always_on_top(bool on_top) = 0;
  virtual Result<bool> is_always_on_top() = 0;

  // Desktop behaviour, in AppKit's terms so the mask rule stays one pure function
  // (platform/window_level.h). On Linux: the can-join-all-spaces bit (0x1) makes the
  // window sticky (all workspaces); level > 0 keeps it above, 0 is the normal level.
  // Main thread only.
  virtual Result<uint64_t> collection_behavior() = 0;
  virtual Status set_collection_behavior(uint64_t behavior) = 0;
  virtual Result<int> level() = 0;
  virtual Status set_level(int level) = 0;
  // Raises the window to the front of its level without giving it focus. Main thread
  // only.
  virtual Status order_front_regardless() = 0;
  // Main thread only.
  virtual Result<WindowSpaceState> space_state() = 0;

  // Native pointer drags: the window follows the pointer until the button is released.
  // Main thread only, while a button is pressed (called from a bridge call's handler).
  virtual Status start_dragging() = 0;
  virtual Status start_resize_dragging(ResizeDirection direction) = 0;

  // Same as the user's close button: raises close_requested.
  virtual Status close() = 0;
  // Tears the window and all its web views down without raising close_requested;
  // destroyed follows.
  virtual Status destroy() = 0;

  // Replaces the event slots.
  virtual void set_events(WindowEvents events) = 0;

  // Pointer clicks and scrolling pass through the window to whatever lies beneath it:
  // the window takes no pointer input at all while this is on. The read-back is the
  // shell's own record of what was applied.
  virtual Status set_click_through(bool click_through) = 0;
  virtual Result<bool> is_click_through() = 0;
  // Main thread only. `crossed` hears the pointer come into the window (true) and go out
  // of it (false); moves between the window's own views are not crossings. An empty
  // function stops listening: nothing is watched while no one listens.
  virtual Status watch_pointer_crossings(std::function<void(bool inside)> crossed) = 0;

  // Adds a child web view. Main thread only.
  virtual Result<std::shared_ptr<WebView>> add_web_view(WebViewOptions options) = 0;
};

// ----- Web views ---------------------------------------------------------------------

// application: shows the embedded page, has the command bridge, shares one web process
// with the other application views, may load only nimbra://localhost pages.
// content: a page from the web, no bridge, its own web process, never loads the
// embedded origin.
enum class WebViewKind { application, content };

enum class NavigationDecision { allow, cancel };

enum class LoadEventKind {
  started,     // url = the URL asked for
  redirected,  // url = the new URL
  committed,   // url = the URL being shown
  finished,    // url = the final URL; also follows a failed load
  failed,      // url = the failing URL, error = the engine's text
};

// Why a load failed.
enum class LoadFailure {
  failed,       // the page could not be loaded (unreachable, refused, TLS, ...)
  cancelled,    // a newer load took its place, or it was stopped
  interrupted,  // its response was not shown: a download, or refused by the shell
};

struct LoadEvent {
  LoadEventKind kind = LoadEventKind::started;
  std::string url{};
  std::string error{};
  LoadFailure failure = LoadFailure::failed;  // for `failed`
};

// A navigation or pop-up the page asks for.
struct NavigationRequest {
  std::string url{};
  // The user's press or key in this view that caused the request: a number the view
  // counts up from 1 with each press, so two requests of one action carry the same one.
  // 0 when no user action did (a script on a timer, a hidden frame, a redirect).
  uint64_t user_action = 0;
};

// What the shell did on its own about a content page, for the window's status line.
enum class PageNoticeKind {
  download_refused,   // a download without a user action (or a second one for it)
  download_started,   // detail = the file it is written to
  download_finished,  // detail = the file
  download_failed,    // detail = the engine's text
  print_refused,      // a print request without a user action
  crashed,            // the page's web process crashed again soon after a reload
};

struct PageNotice {
  PageNoticeKind kind = PageNoticeKind::download_refused;
  std::string detail{};
};

// Web-view events, each slot optional. All run on the main thread.
struct WebViewEvents {
  // A navigation about to happen (links, scripts, redirects, load_url). Without a slot
  // every navigation the view's kind permits is allowed. WebKitGTK asks for frames too
  // and cannot say which frame: http(s) frames come here as well; about:, data: and
  // blob: frames never do, and a main-frame load of one of those is put to the slot when
  // it commits and, if cancelled, undone by going back. Its load events are held back
  // until then, so a refused one reports none at all. A content view never reaches
  // nimbra: (cancelled before the slot); an application view only ever shows the page it
  // was made with or was last given by load_url (not one its page, a link or a drop asks
  // for).
  std::function<NavigationDecision(const NavigationRequest&)> navigation{};
  // The page asked for a new window (window.open, target=_blank). The shell never
  // creates one; the slot decides what else happens.
  std::function<void(const NavigationRequest&)> new_window{};
  std::function<void(const LoadEvent&)> load{};
  std::function<void(const std::string& title)> title_changed{};
  // Content views only.
  std::function<void(const PageNotice&)> notice{};
};

struct WebViewOptions {
  std::string label{};
  std::string url{};
  WebViewKind kind = WebViewKind::application;
  std::string user_agent{};  // empty: the engine's own
  Rect frame{};              // within the window's content area, points
  // Follow the window's content area instead of `frame` (the single page of the
  // launcher and settings windows).
  bool fill_window = false;
  // No background of its own: where the page draws nothing, the views beneath and the
  // window show through.
  bool transparent_background = false;
  // Never drawn: the view only takes the pointer (an invisible resize edge). Nothing of
  // it can cover the views beneath, not even a frame painted before its page loaded.
  bool input_only = false;
  // Installed before the first load starts.
  WebViewEvents events{};
};

class WebView {
 public:
  virtual ~WebView() = default;

  virtual const std::string& label() const = 0;
  virtual const std::string& window_label() const = 0;
  virtual WebViewKind kind() const = 0;
  virtual bool exists() const = 0;

  // Place within the window's content area, points. frame() answers where the view was
  // last laid out, which may lag a set_frame until the next layout pass.
  virtual Result<Rect> frame() = 0;
  virtual Status set_frame(Rect frame) = 0;
  virtual Status set_position(Point position) = 0;
  virtual Status set_size(Size size) = 0;

  virtual Status load_url(std::string url) = 0;
  virtual Status reload() = 0;
  // The URL the view shows now (an empty text before anything loaded).
  virtual Result<std::string> url() = 0;
  // Runs the script in the page's own world; does not wait for it.
  virtual Status evaluate_script(std::string script) = 0;
  // Runs the script in a world of the shell's own, apart from the page's scripts (the
  // DOM is shared, the globals are not).
  virtual Status evaluate_isolated_script(std::string script) = 0;
  // Runs `body` as the body of an async function in the page's world and hands `done`
  // (main thread) the JSON of what it returned once settled, or the exception's message.
  virtual Status run_async_script(std::string body,
                                  std::function<void(Result<std::string>)> done) = 0;
  // The same in the shell's own world (see evaluate_isolated_script): the page's scripts
  // can neither see nor change what it defines.
  virtual Status run_isolated_async_script(std::string body,
                                           std::function<void(Result<std::string>)> done) = 0;
  // Page zoom, 1.0 = 100 %.
  virtual Status set_zoom(double zoom) = 0;
  virtual Result<double> zoom() = 0;

  // Opacity of the view (the window's background becomes see-through). The read-back is
  // the applied value (not the engine's quantised one).
  virtual Status set_alpha(double alpha) = 0;
  virtual Result<double> alpha() = 0;
  // Where the view takes the pointer, in its own points; elsewhere clicks reach what lies
  // beneath it. nullopt: the whole view.
  virtual Status set_input_region(std::optional<std::vector<Rect>> region) = 0;

  virtual Result<bool> can_go_back() = 0;
  virtual Result<bool> can_go_forward() = 0;
  virtual Status go_back() = 0;
  virtual Status go_forward() = 0;

  // Pauses every audio and video element of the page. Does not wait.
  virtual Status pause_all_media() = 0;

  // Removes all website data (cookies, storage, caches) of the data store this view
  // uses; `done` runs on the main thread when the engine reports completion. Main thread
  // only.
  virtual Status remove_all_website_data(std::function<void(Status)> done) = 0;

  virtual Status close() = 0;
  virtual void set_events(WebViewEvents events) = 0;
};

// ----- Monitors ----------------------------------------------------------------------

struct Monitor {
  std::string name{};
  double scale_factor = 1;
  Rect frame{};                       // points
  Rect work_area{};                   // points; the frame minus panels and docks
  PhysicalRect physical_frame{};      // physical pixels
  PhysicalRect physical_work_area{};  // physical pixels
  bool primary = false;             // the main display
};

// ----- Run loop ----------------------------------------------------------------------

enum class ExitDecision { allow, prevent };

// Light or dark for what the platform draws itself (dialogs, drop-down lists, menus);
// `system` follows the desktop.
enum class ColorScheme { system, light, dark };

struct RunEvents {
  // The loop runs; called once before anything else.
  std::function<void()> ready{};
  // An exit is about to happen. exit_code is nullopt when the shell asks on its own
  // (the last window went away); then `prevent` keeps the application running. A
  // request with a code (request_exit, request_restart, SIGTERM/SIGINT as 0) cannot be
  // prevented: the slot runs its exit steps and the exit proceeds.
  std::function<ExitDecision(std::optional<int> exit_code)> exit_requested{};
  // Reopen: the application was launched again while running.
  std::function<void()> reopen{};
};

class Shell {
 public:
  virtual ~Shell() = default;

  // --- Threads
  virtual bool is_main_thread() const = 0;
  // Queues `task` to run on the main thread; never runs it inline. Fails (with the
  // shell's text) when the loop no longer takes work. A refused task is dropped.
  virtual Status post_to_main_thread(std::function<void()> task) = 0;

  // --- Windows and web views
  // Main thread only.
  virtual Result<std::shared_ptr<Window>> create_window(WindowOptions options) = 0;
  // nullptr when there is none.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::shared_ptr<WebView> web_view(std::string_view label) = 0;
  // In creation order.
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  virtual std::vector<std::shared_ptr<WebView>> web_views() = 0;

  // --- Monitors and the pointer
  // In the system's order.
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  // Points, screen coordinates.
  virtual Result<Point> pointer_position() = 0;

  // --- Bridge and events. Set them before run().
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual void set_run_events(RunEvents events) = 0;

  // --- Run loop
  // Runs the event loop on the calling thread, which becomes the main thread, until
  // the exit; answers the exit code. Main thread only.
  virtual int run() = 0;
  // Ends the application with `code` after exit_requested has run.
  virtual void request_exit(int code) = 0;
  // Ends the application (exit_requested with kRestartExitCode) and starts it again.
  virtual void request_restart() = 0;

  // --- Files
  // The per-user data directory (not created here).
  virtual Result<std::filesystem::path> data_directory() = 0;

  // --- Appearance. Any thread.
  virtual void set_color_scheme(ColorScheme scheme) = 0;
};

}  // namespace nimbra
