/*
 * Plays the desktop's side of the shortcut portal over a bus connection of its own, served by a
 * thread with its own GLib main context. That thread exports the objects, takes the bus name and
 * runs the loop; a method call is answered first with a request path, and the outcome follows from
 * a timer as a Response signal. The test's thread meanwhile picks the answer, reads the live
 * triggers and sends presses, sharing the answer and the sessions with the loop under one mutex.
 * The constructor returns once the name is won or lost, so ready() should be checked before
 * anything else is used.
 */
#pragma once
// A stand-in for the desktop's shortcut portal on the test session bus: it owns
// org.freedesktop.portal.Desktop and answers GlobalShortcuts requests the way a desktop
// does (CreateSession, BindShortcuts, the Request objects' Response signals, Session.Close,
// Activated), with an answer the test chooses. A test fixture; nothing of it ships.
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::testing {

class StandInPortal {
 public:
  // Read when BindShortcuts arrives, so a change affects later binds only. Accepting sends code 0
  // and records the trigger; both cancels send code 1 with empty results and leave the session
  // open but without a new trigger.
  enum class Answer {
    accept,
    cancel,       // the user dismissed the desktop's prompt
    cancel_late,  // ... after a while, as a prompt left open does
  };

  StandInPortal() {
    std::promise<bool> owned;
    auto named = owned.get_future();
    thread_ = std::thread([this, &owned] { run(owned); });
    // The thread holds the local promise by reference, so the constructor has to wait here. The
    // wait also makes bus_ and loop_ visible to this thread with their final values.
    named_ = named.get();
  }

  ~StandInPortal() {
    // Without the name there is no loop and the thread has already finished. Otherwise the quit is
    // posted to the context, because one made before g_main_loop_run has begun would be lost.
    if (loop_) {
      g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    }
    thread_.join();
    // Only after the join, as the loop's thread uses the connection until then. It can exist even
    // when the name was not won.
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (loop_) g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // The portal's name is ours on the bus.
  bool ready() const { return named_; }

  void set_answer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
  }

  // The preferred triggers of the bound shortcuts whose sessions are open, sorted.
  std::vector<std::string> live_triggers() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> triggers;
    for (const auto& [path, session] : sessions_) {
      if (!session.closed && !session.trigger.empty()) triggers.push_back(session.trigger);
    }
    // The map is ordered by session path, which says nothing about the order of the triggers.
    std::sort(triggers.begin(), triggers.end());
    return triggers;
  }

  // Presses `trigger` as the desktop would: Activated for the open session bound to it.
  bool activate(const std::string& trigger) {
    std::lock_guard lock(mutex_);
    // If two open sessions share a trigger, only the first in path order gets the press. The
    // signal goes to that session's client alone, and true means it was sent, not that it was
    // handled.
    for (const auto& [path, session] : sessions_) {
      if (session.closed || session.trigger != trigger) continue;
      return g_dbus_connection_emit_signal(
          bus_, session.client.c_str(), kPath, kShortcutsInterface, "Activated",
          g_variant_new("(osta{sv})", path.c_str(), session.shortcut_id.c_str(),
                        static_cast<guint64>(0), nullptr),
          nullptr);
    }
    return false;
  }

 private:
  static constexpr const char* kName = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
  // The order of the interfaces matters: run() takes the first for the portal object and the
  // second for the sessions. Request is absent because its Response is only emitted, which needs
  // no registered object.
  static constexpr const char* kXml =
      "<node>"
      " <interface name='org.freedesktop.portal.GlobalShortcuts'>"
      "  <method name='CreateSession'>"
      "   <arg type='a{sv}' direction='in'/><arg type='o' direction='out'/>"
      "  </method>"
      "  <method name='BindShortcuts'>"
      "   <arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/>"
      "   <arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
      "   <arg type='o' direction='out'/>"
      "  </method>"
      "  <signal name='Activated'>"
      "   <arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/>"
      "  </signal>"
      "  <property name='version' type='u' access='read'/>"
      " </interface>"
      " <interface name='org.freedesktop.portal.Session'>"
      "  <method name='Close'/>"
      " </interface>"
      "</node>";

  // Kept under the session's object path. A closed session stays in the map with its flag set, and
  // the trigger is empty until a bind is accepted.
  struct Session {
    std::string client;
    std::string shortcut_id;
    std::string trigger;
    bool closed = false;
  };

  void run(std::promise<bool>& owned) {
    // GDBus delivers an object's calls to the context that is the thread's default at
    // registration, so this has to come first; otherwise they would go to the global default
    // context.
    g_main_context_push_thread_default(context_);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address) {
      // A private connection has its own unique name, and the destructor can close it without
      // cutting the process's shared bus connection.
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_free(address);
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    bool exported = bus_ && node;
    if (exported) {
      static const GDBusInterfaceVTable vtable = {&StandInPortal::on_call, &StandInPortal::on_get, nullptr, {}};
      // The portal object, and every session below it (a subtree would do as well).
      exported = g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable, this,
                                                   nullptr, nullptr) != 0;
      // A reference of our own keeps this description alive after the node is released below; each
      // CreateSession registers an object with it.
      session_interface_ = g_dbus_interface_info_ref(node->interfaces[1]);
    }
    if (node) g_dbus_node_info_unref(node);
    // The name is requested after the portal object is exported, so a client that sees the name
    // can call it at once.
    GVariant* reply = exported ? g_dbus_connection_call_sync(
                                     bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                                     G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
                               : nullptr;
    guint32 result = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    // loop_ stays null on this path, which tells the destructor there is nothing to quit.
    if (result != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
      g_main_context_pop_thread_default(context_);
      owned.set_value(false);
      return;
    }
    // Set before the promise is fulfilled, since the destructor may look at it as soon as the
    // constructor has returned.
    loop_ = g_main_loop_new(context_, FALSE);
    owned.set_value(true);
    g_main_loop_run(loop_);
    if (session_interface_) g_dbus_interface_info_unref(session_interface_);
    g_main_context_pop_thread_default(context_);
  }

  // The portal's form of a unique name in object paths: ":1.42" becomes "1_42", so a client can
  // work out its request path before calling.
  static std::string mangled(const gchar* sender) {
    std::string name = sender[0] == ':' ? sender + 1 : sender;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
  }

  // A missing key, or one that is not a string, gives "t", so two such calls from one client share
  // a path. The borrowed text is copied before the caller releases the options.
  static std::string token_of(GVariant* options, const char* key) {
    const gchar* token = nullptr;
    return g_variant_lookup(options, key, "&s", &token) ? token : "t";
  }

  void respond(const std::string& client, const std::string& request, guint32 code, GVariant* results) {
    g_dbus_connection_emit_signal(bus_, client.c_str(), request.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
  }

  // Emits `Response` once the call's reply is on its way, or `delay` later.
  void respond_later(std::string client, std::string request, guint32 code, GVariant* results,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    // Owns all the signal needs, since the call that asked for it has returned by the time the
    // timer fires.
    struct Pending {
      StandInPortal* portal;
      std::string client, request;
      guint32 code;
      GVariant* results;
    };
    // Sinking the floating reference makes the results ours until the timer's data is freed;
    // emitting the signal takes only a further reference.
    auto* pending = new Pending{this, std::move(client), std::move(request), code, g_variant_ref_sink(results)};
    // Even a zero delay waits for the next turn of the loop, after the handler has sent its reply.
    GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          pending->portal->respond(pending->client, pending->request, pending->code, pending->results);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) {
          // Runs when the source is destroyed, whether it has fired or is still waiting when the
          // context goes, as a late cancel may be.
          auto* pending = static_cast<Pending*>(data);
          g_variant_unref(pending->results);
          delete pending;
        });
    g_source_attach(source, context_);
    g_source_unref(source);
  }

  static void on_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    static_cast<StandInPortal*>(data)->handle(sender, path, method, parameters, invocation);
  }

  // GDBus checks method names and argument types against the XML beforehand, so whatever is
  // neither Close nor CreateSession is BindShortcuts.
  void handle(const gchar* sender, const gchar* path, const gchar* method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    const std::string client = sender;
    if (std::string(method) == "Close") {
      std::lock_guard lock(mutex_);
      sessions_[path].closed = true;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    const std::string prefix = std::string(kPath) + "/";
    if (std::string(method) == "CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      // For sender ":1.42" and token "a" this ends in "request/1_42/a"; the session path is built
      // likewise from its own token.
      const std::string request = prefix + "request/" + mangled(sender) + "/" + token_of(options, "handle_token");
      const std::string session =
          prefix + "session/" + mangled(sender) + "/" + token_of(options, "session_handle_token");
      g_variant_unref(options);
      static const GDBusInterfaceVTable session_vtable = {&StandInPortal::on_call, nullptr, nullptr, {}};
      // The session object exists before the client learns its path, so an early Close finds it.
      g_dbus_connection_register_object(bus_, session.c_str(), session_interface_, &session_vtable, this,
                                        nullptr, nullptr);
      {
        std::lock_guard lock(mutex_);
        sessions_[session].client = client;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
      respond_later(client, request, 0, g_variant_builder_end(&results));
      return;
    }
    // BindShortcuts: one shortcut per session is all the application asks for.
    const gchar* session = nullptr;
    GVariant* shortcuts = nullptr;
    const gchar* parent = nullptr;
    GVariant* options = nullptr;
    // The "&" strings are borrowed from the parameters, while the "@" values are new references to
    // release here.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
    const std::string request = prefix + "request/" + mangled(sender) + "/" + token_of(options, "handle_token");
    g_variant_unref(options);
    const gchar* id = "";
    GVariant* properties = nullptr;
    std::string trigger;
    // An empty list leaves the id and trigger empty, and such a session is not listed as live even
    // when accepted.
    if (g_variant_n_children(shortcuts) > 0) {
      g_variant_get_child(shortcuts, 0, "(&s@a{sv})", &id, &properties);
      const gchar* preferred = nullptr;
      if (g_variant_lookup(properties, "preferred_trigger", "&s", &preferred)) trigger = preferred;
      g_variant_unref(properties);
    }
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      // One copy decides both the record and the response, even if the test changes the answer in
      // between.
      answer = answer_;
      if (answer == Answer::accept) {
        // Recorded before the response goes out, so a client told of success can be pressed at
        // once.
        sessions_[session].shortcut_id = id;
        sessions_[session].trigger = trigger;
      }
    }
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantBuilder described;
    g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
    g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    GVariant* accepted = g_variant_builder_end(&results);
    // Not earlier: the id still points into this value while the results are built.
    g_variant_unref(shortcuts);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    switch (answer) {
      case Answer::accept:
        respond_later(client, request, 0, accepted);
        break;
      case Answer::cancel:
        respond_later(client, request, 1, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
        // The unused results are still floating, so they are sunk first and then released.
        g_variant_unref(g_variant_ref_sink(accepted));
        break;
      case Answer::cancel_late:
        // Only the Response waits these 4 seconds; the method call itself has already been
        // answered.
        respond_later(client, request, 1, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                      std::chrono::milliseconds(4000));
        g_variant_unref(g_variant_ref_sink(accepted));
        break;
    }
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GError**, gpointer) {
    // The version is the only property in the XML, so its name needs no check.
    return g_variant_new_uint32(1);
  }

  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusInterfaceInfo* session_interface_ = nullptr;
  // Started in the constructor's body, not here, because its thread uses members declared further
  // down.
  std::thread thread_;
  bool named_ = false;
  // Guards answer_ and sessions_.
  std::mutex mutex_;
  Answer answer_ = Answer::accept;
  std::map<std::string, Session> sessions_;
};

}  // namespace nimbra::testing
