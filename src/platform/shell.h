#pragma once
// The window shell: native windows and child web views addressed by label, the command
// bridge, run-loop events, monitors and the pointer, main-thread dispatch, exit and
// restart, the data directory. Portable: no GTK or WebKit type appears here. The Linux
// backend is src/platform/gtk/, the in-memory test backend tests/support/fake_shell.h.
//
// Threads. The main thread is the thread running the shell's event loop. Every event of
// this file (window, web-view, run-loop events and incoming calls) is delivered on the
// main thread. Every method may be called from any thread unless it says "main thread
// only": off the main thread, the call is carried out on the main thread and waited for
// (at most kShellCallWaitLimit; then it fails with kShellMainThreadBusy and the request
// may still take effect later). For Window and WebView (platform/window.h,
// platform/web_view.h) the handle's own non-virtual methods do this, once for every
// backend. Handles stay safe to hold after the native object is gone: their methods then
// fail with the window's or web view's not-found text. The application keeps no handle
// between calls; it looks up by label each time.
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
#include "platform/web_view.h"
#include "platform/window.h"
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

// Where the program can tell the pointer has left its windows. On a Wayland desktop
// whose compositor reports nothing to X clients about other surfaces, only a move onto
// another X11 window is seen; onto a Wayland window or the bare desktop, nothing is.
enum class PointerReach { everywhere, x11_windows_only };

// "everywhere" or "x11-windows", as the page reads it.
inline const char* pointer_reach_name(PointerReach reach) {
  return reach == PointerReach::x11_windows_only ? "x11-windows" : "everywhere";
}

// What is held down at this moment: any of the pointer's buttons, and the Shift key.
struct HeldInput {
  bool button = false;
  bool shift = false;
  bool operator==(const HeldInput&) const = default;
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
  // A launch asked for these web addresses (as given; not yet checked), after ready.
  std::function<void(std::vector<std::string> addresses)> open_addresses{};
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
  virtual PointerReach pointer_reach() { return PointerReach::everywhere; }
  // Read from the system now, so it tells a button's release that a window manager's
  // drag kept to itself. A backend that cannot tell answers kShellNoPointerMessage.
  virtual Result<HeldInput> held_input() { return fail(kShellNoPointerMessage); }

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
