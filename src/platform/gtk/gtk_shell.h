#pragma once
// The Linux window shell on GTK 3 + WebKitGTK 4.1 (X11). No GTK type leaks out of here,
// so main.cpp and the core need no GTK include.
//
// - X11 only (XWayland under a Wayland session); keep-above and sticky need a window
//   manager.
// - Single instance through GtkApplication (D-Bus) with the identifier: a second launch
//   raises the reopen event in the running instance and ends; a launch with addresses
//   hands them to the running instance's open_addresses event instead.
// - The embedded page (ui/, compiled in) is served at nimbra://localhost/<path> with the
//   page's security policy, to application web views only.
// - Website data (cookies in SQLite, local storage, IndexedDB) persists under the data
//   directory; the launcher's icons are kept in the cache directory.
// - SIGTERM and SIGINT become an exit request with code 0.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk_margin.h"
#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

// The application's action a launch with addresses activates (a string array).
inline constexpr std::string_view kOpenAddressesAction = "open-addresses";

struct GtkShellConfig {
  // The single-instance identity. Tests use their own so they never meet a running
  // Nimbra.
  std::string application_id = "com.tovrel.nimbra";
  // The program's arguments (argv[0] first), used to start it again on restart.
  std::vector<std::string> arguments;
  // A launch that only hands an action to the running instance: when another instance
  // runs, its action of this name is activated and this process ends without reopening
  // it; when none runs (or it has no such action), the program starts as usual.
  std::string forward_action;
  // Web addresses the launch asks to open: handed to the running instance (its
  // kOpenAddressesAction, which raises open_addresses there) and this process ends; when
  // none runs, this instance raises open_addresses with them once it is ready.
  std::vector<std::string> addresses;
  // Overrides the data directory (tests); empty: the per-user one.
  std::string data_directory;
  // How much memory (MiB) a page's web process may take before it is stopped; 0: by the
  // machine's memory (platform/page_memory_limit.h). Tests set a small one.
  uint64_t page_memory_limit_mib = 0;
  // Reads the free space a download's disk has (tests); empty: the real file systems'.
  DiskSpaceReader disk_space;
  // Overrides the program's cache directory (tests); empty: the per-user one.
  std::string cache_directory;
};

// Fails with "无法打开图形显示（需要 X11 显示，请设置 DISPLAY）" when there is no usable
// X11 display. Call on the thread that will run the loop.
Result<std::unique_ptr<Shell>> create_gtk_shell(GtkShellConfig config);

}  // namespace nimbra
