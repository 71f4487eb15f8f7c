/*
 * Holds global shortcuts through KDE's kglobalaccel service on the session bus and turns its press
 * signals into handler calls. connect looks up the running service and passes the open bus to the
 * constructor, which subscribes to the signals of one component. Registering and unregistering are
 * run on the main thread, where actions_ maps an action name derived from the key combination to
 * the registrations sharing it. The service hears of a combination with its first registration and
 * is told to drop it with the last. A press comes in through on_signal, passes the held-key filter
 * and is posted back to the main thread as a task.
 */
#include "platform/gtk/kglobalaccel_shortcut_service.h"

#include <gio/gio.h>

#include <utility>
#include <vector>

#include "platform/gtk/shortcut_press.h"
#include "platform/held_press_filter.h"
#include "platform/key_combination.h"
#include "platform/main_thread.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

constexpr const char* kServiceName = "org.kde.kglobalaccel";
constexpr const char* kServicePath = "/kglobalaccel";
constexpr const char* kServiceInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
constexpr const char* kComponentFriendlyName = "Nimbra";
// Limits each bus call separately, and the calls block. A refused registration makes four of them
// (doRegister, setShortcut, unregister, getGlobalShortcutsByKey), so it can wait close to 4 x 1500
// = 6000 ms.
constexpr int kCallTimeoutMs = 1500;

// setShortcut's flags: the shortcut is present (its action is alive), and the keys given
// win over whatever KDE's settings stored for the action before.
constexpr guint32 kSetPresent = 2;
constexpr guint32 kNoAutoloading = 4;

constexpr MainThreadDispatchTexts kKdeDispatchTexts{kKdeShortcutsDispatchFailedPrefix,
                                                    kKdeShortcutsDispatchTimeoutMessage};

std::string error_text(const GError* error) { return error ? error->message : "unknown error"; }

}  // namespace

// One combination held at the service. While an Action is in the table its registrations are not
// empty: it is inserted with one and erased with its last. on_signal and unregister_all_on_main
// call back() relying on that.
struct KGlobalAccelShortcutService::Action {
  struct Registration {
    std::string text;
    std::function<void()> on_press;
  };
  // The latest registration answers the presses.
  std::vector<Registration> registrations;
  // Kept per action, so the release of one combination does not touch the state of another.
  HeldPressFilter held;
};

// Owns one reference to the connection and the signal subscription. The destructor unsubscribes
// first because that needs the connection; a Bus whose connect failed early has neither and skips
// both steps.
struct KGlobalAccelShortcutService::Bus {
  ~Bus() {
    if (subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
    if (connection) g_object_unref(connection);
  }

  // A method of the service, on its owner at connection; the reply or the bus's reason.
  Result<GVariant*> call(const char* method, GVariant* parameters, const char* reply_type) {
    // A floating `parameters` is consumed by the call, so callers build a new one each time. A
    // reply belongs to the caller, who must unref it. With a `reply_type`, a reply of another type
    // counts as an error; null accepts whatever comes.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, owner.c_str(), kServicePath, kServiceInterface, method, parameters,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, &error);
    if (reply) return reply;
    std::string reason = std::string(method) + ": " + error_text(error);
    g_clear_error(&error);
    return fail(std::move(reason));
  }

  // The call's reply dropped; its reason reported, and the user's message answered.
  Status call_dropping_reply(const char* method, GVariant* parameters, const std::string& text) {
    Result<GVariant*> reply = call(method, parameters, nullptr);
    if (!reply) {
      report_diagnostic("KDE_SHORTCUT_ERROR", reply.error());
      return fail(std::string(kKdeShortcutsNoAnswerPrefix) + text);
    }
    g_variant_unref(*reply);
    return {};
  }

  GDBusConnection* connection = nullptr;
  // The service's unique bus name as connect found it. Calls are addressed to it, and the signal
  // subscription accepts only it as sender.
  std::string owner;
  guint subscription = 0;
};

namespace {

// [component, action, component's friendly name, action's friendly name].
GVariant* action_id(const std::string& action_name) {
  // The array has no closing null, hence the explicit length 4. The strings are copied into a
  // floating variant that the enclosing "@as" takes over, which is why each message calls this
  // again.
  const char* parts[] = {kKdeComponentName.data(), action_name.c_str(), kComponentFriendlyName,
                         kShortcutDescription.data()};
  return g_variant_new_strv(parts, 4);
}

// Built from the parsed combination and not from the typed text, so spellings that parse alike
// share one table entry and one action at the service.
std::string action_name_for(const KeyCombination& combination) {
  return "toggle-window:" + desktop_trigger(combination);
}

// Who holds `code` in KDE's settings, as "（KWin：Switch to Desktop 1）"; empty when the
// service will not say.
std::string holder_of(KGlobalAccelShortcutService::Bus& bus, int32_t code) {
  Result<GVariant*> reply = bus.call("getGlobalShortcutsByKey", g_variant_new("(i)", code),
                                     "(a(ssssssaiai))");
  if (!reply) return {};
  std::string holder;
  GVariantIter* infos = nullptr;
  g_variant_get(*reply, "(a(ssssssaiai))", &infos);
  // Both pointers borrow from the reply, so the text is put together before the reply is released.
  // Only the first entry is read; an empty list leaves `holder` empty.
  const gchar* friendly = nullptr;
  const gchar* component = nullptr;
  // Fields: action, its friendly name, component, its friendly name, context, its name, keys.
  if (g_variant_iter_next(infos, "(&s&s&s&s&s&s@ai@ai)", nullptr, &friendly, nullptr, &component,
                          nullptr, nullptr, nullptr, nullptr)) {
    holder = std::string("（") + component + "：" + friendly + "）";
  }
  // The iterator was stopped early: the remaining values are still its own.
  g_variant_iter_free(infos);
  g_variant_unref(*reply);
  return holder;
}

}  // namespace

// Each early return destroys `bus`, which drops the connection if one was obtained. No service
// object exists until the owner is known, so its methods can count on a connection and an owner.
Result<std::unique_ptr<KGlobalAccelShortcutService>> KGlobalAccelShortcutService::connect(Shell& shell) {
  auto bus = std::make_unique<Bus>();
  GError* error = nullptr;
  bus->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus->connection) {
    std::string reason = error_text(error);
    g_clear_error(&error);
    return fail(std::string(kKdeShortcutsMissingPrefix) + reason);
  }
  // Only a service that runs now: on a desktop without it, starting it is no help.
  GVariant* owner = g_dbus_connection_call_sync(
      bus->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!owner) {
    std::string reason = error_text(error);
    g_clear_error(&error);
    return fail(std::string(kKdeShortcutsMissingPrefix) + reason);
  }
  const gchar* name = nullptr;
  g_variant_get(owner, "(&s)", &name);
  // `name` points into `owner`; copy it before the unref.
  bus->owner = name;
  g_variant_unref(owner);
  return std::unique_ptr<KGlobalAccelShortcutService>(
      new KGlobalAccelShortcutService(shell, std::move(bus)));
}

// The subscription keeps the raw address of this object, so it must end with the object:
// destroying bus_ unsubscribes. Path and member are left open in the match, and on_signal sorts
// presses from releases by member name.
KGlobalAccelShortcutService::KGlobalAccelShortcutService(Shell& shell, std::unique_ptr<Bus> bus)
    : shell_(shell), bus_(std::move(bus)) {
  // Delivered on this (the main) thread's context; our component's signals only.
  bus_->subscription = g_dbus_connection_signal_subscribe(
      bus_->connection, bus_->owner.c_str(), kComponentInterface, nullptr, nullptr,
      kKdeComponentName.data(), G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
         GVariant* parameters, gpointer self) {
        // g_variant_get needs exactly this type. With other arguments `action` could stay null,
        // and on_signal makes a std::string of it.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) return;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(&s&sx)", nullptr, &action, nullptr);
        // The caller is GLib, which is C: an exception must not leave the callback.
        try {
          static_cast<KGlobalAccelShortcutService*>(self)->on_signal(member, action);
        } catch (...) {
          report_diagnostic("GLOBAL_SHORTCUT_ERROR", "press handling failed");
        }
      },
      this, nullptr);
}

KGlobalAccelShortcutService::~KGlobalAccelShortcutService() {
  // The bus is safe from any thread, and nothing else uses the table any more.
  for (const auto& [name, action] : actions_) {
    (void)bus_->call_dropping_reply("unregister",
                                    g_variant_new("(ss)", kKdeComponentName.data(), name.c_str()), name);
  }
}

Status KGlobalAccelShortcutService::register_shortcut(std::string_view combination,
                                                      std::function<void()> on_press) {
  return run_on_main_thread_and_wait<void>(
      shell_,
      [this, text = trim_unicode_white_space(combination), on_press = std::move(on_press)] {
        return register_on_main(text, on_press);
      },
      kKdeDispatchTexts);
}

Status KGlobalAccelShortcutService::unregister_shortcut(std::string_view combination) {
  return run_on_main_thread_and_wait<void>(
      shell_, [this, text = trim_unicode_white_space(combination)] { return unregister_on_main(text); },
      kKdeDispatchTexts);
}

Status KGlobalAccelShortcutService::unregister_all() {
  return run_on_main_thread_and_wait<void>(shell_, [this] { return unregister_all_on_main(); },
                                           kKdeDispatchTexts);
}

Status KGlobalAccelShortcutService::register_on_main(const std::string& text,
                                                     std::function<void()> on_press) {
  const KeyCombination combination = NIMBRA_TRY(parse_key_combination(text));
  const std::string name = action_name_for(combination);
  // A combination already held needs no bus call. The new handler goes last and answers the
  // presses from now on; the same text registered twice counts twice and takes two
  // unregistrations.
  if (auto found = actions_.find(name); found != actions_.end()) {
    found->second->registrations.push_back({text, std::move(on_press)});
    return {};
  }

  // The service must know the action before keys can be set for it. A failure here returns with
  // the table unchanged.
  NIMBRA_TRY_STATUS(bus_->call_dropping_reply("doRegister", g_variant_new("(@as)", action_id(name)), text));
  const int32_t code = qt_key_code(combination);
  const int32_t keys[] = {code};
  Result<GVariant*> reply = bus_->call(
      "setShortcut",
      g_variant_new("(@as@aiu)", action_id(name),
                    g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, keys, 1, sizeof(int32_t)),
                    kSetPresent | kNoAutoloading),
      "(ai)");
  bool assigned = false;
  if (reply) {
    // The keys the action has now: none (a 0) when another action holds the combination.
    GVariant* given = g_variant_get_child_value(*reply, 0);
    gsize count = 0;
    // `codes` points into `given`, so the comparison comes before the unref. Only the requested
    // code counts: a reply of [code] is a success, while [0] or an empty list leaves `assigned`
    // false.
    const auto* codes = static_cast<const int32_t*>(g_variant_get_fixed_array(given, &count, sizeof(int32_t)));
    for (gsize i = 0; i < count; ++i) assigned = assigned || codes[i] == code;
    g_variant_unref(given);
    g_variant_unref(*reply);
  } else {
    report_diagnostic("KDE_SHORTCUT_ERROR", reply.error());
  }
  if (!assigned) {
    // No action without keys is left in KDE's settings.
    (void)bus_->call_dropping_reply(
        "unregister", g_variant_new("(ss)", kKdeComponentName.data(), name.c_str()), text);
    // The reply's variant is already released; only whether an answer came is tested here. No
    // answer and a refused combination give the user different messages, and only the second asks
    // who holds the keys.
    if (!reply) return fail(std::string(kKdeShortcutsNoAnswerPrefix) + text);
    return fail(std::string(kShortcutTakenPrefix) + text + holder_of(*bus_, code));
  }
  // Entered in the table only after the service has confirmed the keys, so a failed registration
  // leaves no entry behind.
  auto action = std::make_unique<Action>();
  action->registrations.push_back({text, std::move(on_press)});
  actions_.emplace(name, std::move(action));
  return {};
}

Status KGlobalAccelShortcutService::unregister_on_main(const std::string& text) {
  auto not_registered = [&] { return fail(std::string(kShortcutNotRegisteredPrefix) + text); };
  Result<KeyCombination> combination = parse_key_combination(text);
  if (!combination) return not_registered();
  auto found = actions_.find(action_name_for(*combination));
  if (found == actions_.end()) return not_registered();

  // The registration of this spelling, else the latest one of the same combination.
  auto& registrations = found->second->registrations;
  // Valid because the list is never empty here. The loop does not stop at a match, so the last one
  // wins: with spellings A, B, A, removing A takes the third, and removing an equivalent C also
  // takes the third.
  auto registration = registrations.end() - 1;
  for (auto it = registrations.begin(); it != registrations.end(); ++it) {
    if (it->text == text) registration = it;
  }
  registrations.erase(registration);
  if (!registrations.empty()) return {};
  // Copied because the erase destroys the key. The entry goes before the bus call, so the
  // combination is forgotten here even when the service does not answer; the returned status tells
  // of that.
  const std::string name = found->first;
  actions_.erase(found);
  return bus_->call_dropping_reply("unregister",
                                   g_variant_new("(ss)", kKdeComponentName.data(), name.c_str()), text);
}

Status KGlobalAccelShortcutService::unregister_all_on_main() {
  Status outcome;
  // The table is emptied before the calls, so a failed one leaves no entry either.
  auto actions = std::move(actions_);
  actions_.clear();
  for (const auto& [name, action] : actions) {
    Status removed = bus_->call_dropping_reply(
        "unregister", g_variant_new("(ss)", kKdeComponentName.data(), name.c_str()),
        action->registrations.back().text);
    // The remaining actions are still tried after a failure, and the first error is kept: if the
    // second and third of three fail, the second's is returned.
    if (!removed && outcome) outcome = removed;
  }
  return outcome;
}

void KGlobalAccelShortcutService::on_signal(const std::string& member, const std::string& action_name) {
  auto found = actions_.find(action_name);
  if (found == actions_.end()) return;
  Action& action = *found->second;
  if (member == "globalShortcutReleased") {
    action.held.release();
    return;
  }
  // The member name is tested first, so an unrelated signal never reaches the filter and cannot
  // count as a press. The task posted below carries a copy of the latest handler, so it can still
  // run if that registration is removed in the meantime.
  if (member != "globalShortcutPressed" || !action.held.press(HeldPressFilter::Clock::now())) return;
  // Out of the bus's callback first: the handler may show windows or change the shortcut.
  (void)shell_.post_to_main_thread(
      [on_press = action.registrations.back().on_press] { run_press_handler(on_press); });
}

}  // namespace nimbra
