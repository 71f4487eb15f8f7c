/*
 * Learns where the pointer is from a script run inside KWin, which calls back over D-Bus. start()
 * exports an object for those calls and then watches KWin's bus name. When an owner appears, its
 * unique name is stored, and load_script() writes the script and has KWin unload, load and start
 * it. Report calls reach on_method_call(), which takes them only from the stored owner, and
 * heard() turns them into last_ and a listener call. Bus callbacks hold a raw pointer to the feed,
 * so the destructor has to cancel them.
 */
#include "platform/gtk/kwin_pointer_feed.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "platform/gtk/gtk_toolkit.h"
#include "support/atomic_file.h"
#include "support/diagnostics.h"

namespace nimbra::gtk {
namespace {

constexpr const char* kKWinName = "org.kde.KWin";
constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
constexpr const char* kFeedPath = "/com/tovrel/nimbra/KWinPointer";
constexpr const char* kFeedInterface = "com.tovrel.nimbra.KWinPointer";
constexpr int kCallTimeoutMs = 5000;

// Report(window id as text, x, y): what the script calls.
std::string feed_introspection() {
  // GDBus checks incoming calls against this description, so Report arrives as (sii). Changing a
  // type here means changing heard() and the script's callDBus too.
  return std::string("<node><interface name='") + kFeedInterface +
         "'><method name='Report'><arg type='s' direction='in'/><arg type='i' direction='in'/>"
         "<arg type='i' direction='in'/></method></interface></node>";
}

// A unique bus name (":1.42"): nothing in it can end the script's string.
bool is_unique_bus_name(std::string_view name) {
  // The name is put between quotes in the script, so only a colon followed by digits and dots
  // passes: ":1.42" does, ":" and ":1.a" do not.
  return name.size() > 1 && name.front() == ':' &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::optional<uint32_t> window_id_of(std::string_view text) {
  // The whole text has to be a decimal number that fits 32 bits: "77" gives 77, while "", "-1",
  // "77x" and "4294967296" give nothing.
  uint32_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// Calls a KWin scripting method; `then` runs with the reply only while the feed lives.
void call_scripting(GDBusConnection* bus, const char* method, GVariant* parameters,
                    const std::shared_ptr<bool>& alive, std::function<void(GVariant*)> then) {
  struct Pending {
    // Weak, so a call on its way does not keep the flag alive: the feed's destructor drops the one
    // strong reference, and `then` is skipped.
    std::weak_ptr<bool> alive;
    std::string method;
    std::function<void(GVariant*)> then;
  };
  auto* pending = new Pending{alive, method, std::move(then)};
  g_dbus_connection_call(
      bus, kKWinName, kScriptingPath, kScriptingInterface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A failed call ends the chain, since `then` is not run: in load_script() a failed unload
        // means no load and no start.
        if (!reply) {
          report_diagnostic("KWIN_POINTER_FEED_CALL_FAILED",
                            pending->method + " error=" + (error ? error->message : "?"));
          if (error) g_error_free(error);
          return;
        }
        if (!pending->alive.expired() && pending->then) pending->then(reply);
        g_variant_unref(reply);
      },
      pending);
}

}  // namespace

std::string kwin_pointer_script(std::string_view bus_name, pid_t pid) {
  if (!is_unique_bus_name(bus_name)) return {};
  std::string script;
  script += "(function () {\n";
  script += "  var target = \"" + std::string(bus_name) + "\";\n";
  script += "  var pid = " + std::to_string(pid) + ";\n";
  script += std::string("  var path = \"") + kFeedPath + "\";\n";
  script += std::string("  var iface = \"") + kFeedInterface + "\";\n";
  // No window id equals -1, so the first report() goes out even when the answer is 0. After that
  // an unchanged non-zero id is not sent again, so the position that comes with a window is the
  // one from when it was first reported. With id 0 the position is repeated: after a report at
  // 1000 ms, motion at 1100 is dropped and motion at 1250 is sent. Window edges are half-open: x
  // 100 with width 200 covers 100 up to, but not including, 300.
  script += R"JS(  var reported = -1;
  var reportedAt = 0;
  // This program's window under the pointer, 0 for none: the topmost window there on
  // this desktop, which may be another program's (over ours or below it).
  // KWin 5 names; later versions call them windowList and desktops.
  function onThisDesktop(c) {
    if (c.onAllDesktops) return true;
    if (c.desktops !== undefined && typeof c.desktop !== "number") {
      return c.desktops.indexOf(workspace.currentDesktop) >= 0;
    }
    return c.desktop === workspace.currentDesktop;
  }
  function shown(c) {
    return !c.minimized && onThisDesktop(c);
  }
  function windowUnder(p) {
    var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
    var top = null;
    for (var i = 0; i < list.length; i++) {
      var c = list[i];
      if (!shown(c)) continue;
      var g = c.frameGeometry;
      if (p.x < g.x || p.x >= g.x + g.width || p.y < g.y || p.y >= g.y + g.height) continue;
      if (top === null || c.stackingOrder > top.stackingOrder) top = c;
    }
    return top !== null && top.pid === pid && top.windowId ? top.windowId : 0;
  }
  // Each change of window, and the place at most four times a second while the pointer
  // moves outside them: every motion over the bus would cost both sides for nothing.
  function report() {
    var p = workspace.cursorPos;
    var id = windowUnder(p);
    var now = Date.now();
    if (id === reported && (id !== 0 || now - reportedAt < 250)) return;
    reported = id;
    reportedAt = now;
    callDBus(target, path, iface, "Report", String(id), p.x, p.y);
  }
  workspace.cursorPosChanged.connect(report);
  workspace.clientRemoved.connect(report);
  report();
})();
)JS";
  return script;
}

bool KWinPointerFeed::session_has_kwin(GDBusConnection* bus) {
  if (!bus) return false;
  GError* error = nullptr;
  // Blocks for at most a second. The question goes to the bus daemon, so KWin itself need not
  // answer and is not started by it; an error counts as no.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kKWinName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  gboolean has = FALSE;
  g_variant_get(reply, "(b)", &has);
  g_variant_unref(reply);
  return has;
}

KWinPointerFeed::KWinPointerFeed(GDBusConnection* bus, std::string plugin_name, Listener listener)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), plugin_name_(std::move(plugin_name)), listener_(std::move(listener)) {}

std::unique_ptr<KWinPointerFeed> KWinPointerFeed::start(GDBusConnection* bus, std::string plugin_name,
                                                        const std::filesystem::path& script_directory,
                                                        Listener listener) {
  if (!bus) return nullptr;
  std::unique_ptr<KWinPointerFeed> feed(new KWinPointerFeed(bus, std::move(plugin_name), std::move(listener)));

  static const GDBusInterfaceVTable vtable = {&KWinPointerFeed::on_method_call, nullptr, nullptr, {}};
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(feed_introspection().c_str(), &error);
  if (node) {
    // Exported before KWin is watched, so the object exists by the time a script can call it. The
    // registration keeps its own reference to the interface, so the node can be released.
    feed->object_id_ = g_dbus_connection_register_object(bus, kFeedPath, node->interfaces[0], &vtable,
                                                         feed.get(), nullptr, &error);
    g_dbus_node_info_unref(node);
  }
  if (feed->object_id_ == 0) {
    report_diagnostic("KWIN_POINTER_FEED_UNAVAILABLE", error ? error->message : "register_object");
    if (error) g_error_free(error);
    return nullptr;
  }
  // The script is loaded once KWin's bus name is known, so its first call is heard.
  feed->script_path_ = script_directory / (feed->plugin_name_ + ".js");
  // script_path_ is set first because load_script(), reached from this watch, writes there. The
  // watch also reports the state it finds at its start, so a KWin already running gets the script
  // too.
  feed->watch_id_ = g_bus_watch_name_on_connection(bus, kKWinName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   &KWinPointerFeed::on_kwin_appeared,
                                                   &KWinPointerFeed::on_kwin_vanished, feed.get(), nullptr);
  return feed;
}

KWinPointerFeed::~KWinPointerFeed() {
  // Comes first, so a reply still on its way finds the flag expired and skips its continuation.
  alive_.reset();
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  if (script_written_) {
    // Nobody waits for the answer: KWin drops the script whether or not we are still here.
    g_dbus_connection_call(bus_, kKWinName, kScriptingPath, kScriptingInterface, "unloadScript",
                           g_variant_new("(s)", plugin_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           -1, nullptr, nullptr, nullptr);
    // The unload call is only queued so far; flushing sends it even if the process ends right
    // after.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    std::error_code ignored;
    std::filesystem::remove(script_path_, ignored);
  }
  g_object_unref(bus_);
}

void KWinPointerFeed::load_script() {
  const char* unique = g_dbus_connection_get_unique_name(bus_);
  std::string script = kwin_pointer_script(unique ? unique : "", ::getpid());
  if (script.empty()) {
    report_diagnostic("KWIN_POINTER_FEED_UNAVAILABLE", "no unique bus name");
    return;
  }
  // loadScript passes KWin a path, so the file has to be complete before the calls below.
  if (Status written = write_file_atomically(script_path_, script, "no script directory"); !written) {
    report_diagnostic("KWIN_POINTER_FEED_UNAVAILABLE", written.error());
    return;
  }
  script_written_ = true;
  // A script of the same name left by a process that ended abruptly goes first.
  call_scripting(bus_, "unloadScript", g_variant_new("(s)", plugin_name_.c_str()), alive_,
                 [this](GVariant*) {
                   // Each step waits for the reply to the one before, so the load is not requested
                   // until the unload has been answered. The content of the reply is not looked
                   // at.
                   call_scripting(bus_, "loadScript",
                                  g_variant_new("(ss)", script_path_.c_str(), plugin_name_.c_str()), alive_,
                                  [this](GVariant*) { call_scripting(bus_, "start", nullptr, alive_, {}); });
                 });
}

void KWinPointerFeed::on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                     const gchar* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, gpointer self_ptr) {
  auto* self = static_cast<KWinPointerFeed*>(self_ptr);
  // kwin_owner_ is empty while KWin is away, and no sender has an empty name, so every call is
  // refused then.
  if (g_strcmp0(method, "Report") != 0 || !sender || self->kwin_owner_ != sender) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "only the compositor reports the pointer");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  guarded_callback("kwin_pointer_report", [&] { self->heard(parameters); });
}

void KWinPointerFeed::heard(GVariant* parameters) {
  const gchar* window = nullptr;
  gint32 x = 0;
  gint32 y = 0;
  g_variant_get(parameters, "(&sii)", &window, &x, &y);
  auto id = window_id_of(window ? window : "");
  if (!id) return;
  KWinPointerReport now{*id, Point{static_cast<double>(x), static_cast<double>(y)}};
  std::optional<KWinPointerReport> before = last_;
  // Stored before the listener runs, so last() called from inside it already gives `now`, while
  // `before` keeps the older report.
  last_ = now;
  if (listener_) listener_(before, now);
}

void KWinPointerFeed::on_kwin_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self_ptr) {
  auto* self = static_cast<KWinPointerFeed*>(self_ptr);
  // Known before the script can call: only this sender is heard.
  self->kwin_owner_ = owner ? owner : "";
  // Runs for each new owner, so a restarted KWin, with its new unique name, gets the script again.
  guarded_callback("kwin_pointer_load", [&] { self->load_script(); });
}

void KWinPointerFeed::on_kwin_vanished(GDBusConnection*, const gchar*, gpointer self_ptr) {
  auto* self = static_cast<KWinPointerFeed*>(self_ptr);
  // Its script went with it: the X server's answers stand again.
  self->kwin_owner_.clear();
  // The first report after KWin returns then has no `before`, just like the very first one.
  self->last_.reset();
}

}  // namespace nimbra::gtk
