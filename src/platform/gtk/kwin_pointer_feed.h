#pragma once
// Where the pointer is, as KWin on Wayland sees it. XWayland tells its X clients nothing
// when the pointer leaves their windows for a Wayland surface or the bare desktop (no
// LeaveNotify, and the pointer query keeps answering the last place inside), so hide on
// leave would never fire there. KWin knows: a small script loaded into it reports which
// of this program's windows the pointer is over each time that changes (and, while it
// moves elsewhere, its place at most four times a second), calling back over the session
// bus. Only calls from KWin's own bus name are taken.
//
// Main thread only. Everything is asynchronous: until the script's first report the feed
// knows nothing and the X server's answers stand.
#include <gio/gio.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"

namespace nimbra::gtk {

struct KWinPointerReport {
  // The X11 id of this program's window under the pointer; 0 for none of them.
  uint32_t window = 0;
  Point position{};
};

// The script KWin runs; `bus_name` is where it calls back (a unique bus name), `pid` the
// process whose windows count. Empty when `bus_name` is not a unique bus name.
std::string kwin_pointer_script(std::string_view bus_name, pid_t pid);

class KWinPointerFeed {
 public:
  // Hears each report with the one before it (nullopt before the first).
  using Listener = std::function<void(const std::optional<KWinPointerReport>& before,
                                      const KWinPointerReport& now)>;

  // Whether this session's compositor is KWin on Wayland.
  static bool session_has_kwin(GDBusConnection* bus);
  // Loads the script under `plugin_name` whenever KWin is on the bus (a stale one of that
  // name, left by a process that ended abruptly, is replaced). The script file goes in
  // `script_directory`.
  static std::unique_ptr<KWinPointerFeed> start(GDBusConnection* bus, std::string plugin_name,
                                                const std::filesystem::path& script_directory,
                                                Listener listener);
  // Unloads the script.
  ~KWinPointerFeed();

  KWinPointerFeed(const KWinPointerFeed&) = delete;
  KWinPointerFeed& operator=(const KWinPointerFeed&) = delete;

  // The latest report while KWin runs the script; nullopt before the first or once
  // KWin has gone.
  std::optional<KWinPointerReport> last() const { return last_; }

 private:
  KWinPointerFeed(GDBusConnection* bus, std::string plugin_name, Listener listener);
  void load_script();
  void heard(GVariant* parameters);
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static void on_kwin_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer self);
  static void on_kwin_vanished(GDBusConnection*, const gchar* name, gpointer self);

  GDBusConnection* bus_;
  const std::string plugin_name_;
  Listener listener_;
  std::filesystem::path script_path_;
  bool script_written_ = false;
  guint object_id_ = 0;
  guint watch_id_ = 0;
  // KWin's unique bus name while it is on the bus: the one sender taken.
  std::string kwin_owner_;
  std::optional<KWinPointerReport> last_;
  // Answers to calls still on their way check it: the feed may be gone by then.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::gtk
