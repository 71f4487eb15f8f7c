#pragma once
// What a choice in the tray menu does. The handler reaches the application only through
// the actions it is given, so it knows nothing of the windows or stores behind them.
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kTrayNewWindowErrorTag = "TRAY_NEW_WINDOW_ERROR";
inline constexpr std::string_view kTrayReopenWindowErrorTag = "TRAY_REOPEN_WINDOW_ERROR";
inline constexpr std::string_view kTrayQuitShortcutErrorTag = "TRAY_QUIT_SHORTCUT_ERROR";
inline constexpr std::string_view kTrayMenuErrorTag = "TRAY_MENU_ERROR";

struct TrayActions {
  // Starts `task` on the async runtime; the handler does not wait for it.
  std::function<void(std::function<void()> task)> start_task;
  // Creates a browser window on the start page and waits for it (runs inside the task).
  std::function<Status()> create_browser_window;
  // Reopens the most recently closed window and waits for it (runs inside the task);
  // with none to reopen it does nothing.
  std::function<Status()> reopen_closed_window;
  std::function<Status()> show_all_browsers;
  std::function<Status()> hide_all_browsers;
  // Shows, un-minimises and focuses the launcher, or the settings window.
  std::function<Status()> show_launcher_window;
  std::function<Status()> show_settings_window;
  // Sets the visibility controller's quitting flag.
  std::function<void()> mark_quitting;
  std::function<Status()> unregister_all_shortcuts;
  // Asks the shell to exit with `code`; an error when the request cannot be delivered.
  std::function<Status(int code)> request_exit;
  // Ends the process at once with `code`.
  std::function<void(int code)> end_process;
  // Shows the launcher with `text` as a failure in its status line: the tray has no
  // place of its own to say why an item did nothing. Callable from any thread.
  std::function<void(std::string text)> tell_failure;
};

class TrayMenuHandler {
 public:
  explicit TrayMenuHandler(TrayActions actions);

  // Main thread: acts on the chosen item. Failures become diagnostic lines; nothing is
  // shown to the user. An unknown identifier does nothing.
  void on_item(std::string_view item_id) const;

 private:
  // Runs `build` as a task; a failure is logged under `tag` and told with `prefix`.
  void build_window(const std::function<Status()>& build, std::string_view tag, std::string_view prefix) const;
  void quit() const;

  TrayActions actions_;
};

}  // namespace nimbra
