/*
 * Registers global shortcuts through the desktop portal from a thread with its own bus connection
 * and main context. The service methods post jobs to that thread and wait a limited time for the
 * result. There each combination gets one Binding, which goes through CreateSession and then
 * BindShortcuts, each answered by a Response signal, under one deadline. An Activated signal is
 * matched to its Binding, and the press handler is posted to the main thread. A result that comes
 * after its caller stopped waiting goes to the outcome listener. The thread has to be joined
 * before Link is destroyed.
 */
#include "platform/gtk/portal_shortcut_service.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/shortcut_press.h"
#include "platform/key_combination.h"

namespace nimbra {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr int kProbeTimeoutMs = 3000;

// The portal's answers to a request.
constexpr guint32 kResponseSuccess = 0;
constexpr guint32 kResponseCancelled = 1;

// A caller of register_shortcut waiting for the desktop's answer. Once it has stopped
// waiting, the answer goes to the outcome listener instead.
struct Waiter {
  explicit Waiter(std::string text) : text(std::move(text)) {}
  const std::string text;
  std::mutex mutex;
  std::condition_variable settled;
  // Guarded by `mutex`, as is `abandoned`: whichever is set first decides whether the caller or
  // the outcome listener hears the result.
  std::optional<Status> outcome;
  bool abandoned = false;
};

// One register_shortcut call; `text` is the trimmed spelling given in that call, by which
// unregistering finds it again.
struct Registration {
  std::string text;
  std::function<void()> on_press;
};

// One combination and its portal session.
struct Binding {
  std::string trigger;
  std::string shortcut_id;
  std::string text;  // as first registered, for messages
  // Never empty while the binding is in bindings_: the first entry is added before insertion, and
  // the binding is erased with its last one.
  std::vector<Registration> registrations;
  std::vector<std::shared_ptr<Waiter>> waiters;
  std::string session_handle;  // once the portal made the session
  bool bound = false;
  // Zero when no Response is awaited; the two requests use it one after the other.
  guint response_subscription = 0;
  GSource* deadline = nullptr;
};

using SignalHandler = std::function<void(GVariant* parameters)>;
using CallDone = std::function<void(GVariant* reply, const GError* error)>;

std::string error_text(const GError* error) {
  if (!error) return "unknown error";
  // Only errors sent by the other side carry a remote name: "GDBus.Error:a.b.Failed: no session"
  // becomes "no session", while a local error keeps its message.
  gchar* remote = g_dbus_error_get_remote_error(error);
  std::string text = error->message;
  if (remote) {
    // The message repeats the name in a "GDBus.Error:name: " prefix.
    g_dbus_error_strip_remote_error(const_cast<GError*>(error));
    text = error->message;
    g_free(remote);
  }
  return text;
}

}  // namespace

// Bindings are touched only by jobs and callbacks on the link's thread, so they have no lock;
// other threads come in through post().
class PortalShortcutService::Link : public std::enable_shared_from_this<Link> {
 public:
  explicit Link(Shell& shell) : shell_(shell) {}

  ~Link() {
    if (bus_) g_object_unref(bus_);
    if (loop_) g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Starts the thread, connects and asks the portal for its version.
  Status start() {
    std::promise<Status> started;
    std::future<Status> answer = started.get_future();
    thread_ = std::thread([this, &started] { run(started); });
    Status result = answer.get();
    // A failed start makes run() return without entering the loop. The thread is joined here
    // because stop() is not called on this path, and destroying a joinable std::thread ends the
    // process.
    if (!result) thread_.join();
    return result;
  }

  // Closes every session, ends the thread and the connection with it.
  void stop() {
    if (!thread_.joinable()) return;
    post([this] {
      close_all();
      if (activated_subscription_) g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
      // The Close calls from close_all() are only queued; they have to leave before the loop and
      // the connection end.
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      g_main_loop_quit(loop_);
    });
    thread_.join();
    // Closed after the join, so nothing on the link's thread is still using the connection.
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  }

  // Runs `job` on the link's thread.
  bool post(std::function<void()> job) {
    // False before the loop is ready and after it has ended, when a queued job might never run.
    if (!running_.load()) return false;
    auto* owned = new std::function<void()>(std::move(job));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  }

  // Runs `job` on the link's thread and answers its status, waiting at most the answer limit.
  Status run_and_wait(std::function<Status()> job) {
    // Shared with the job, which may run after the caller has given up: a timeout answers the
    // caller but does not cancel the job.
    auto answer = std::make_shared<std::promise<Status>>();
    std::future<Status> settled = answer->get_future();
    if (!post([answer, job = std::move(job)] { answer->set_value(job()); })) {
      return fail(std::string(kPortalGoneMessage));
    }
    if (settled.wait_for(kPortalAnswerLimit) != std::future_status::ready) {
      return fail(std::string(kPortalGoneMessage));
    }
    return settled.get();
  }

  void set_listener(OutcomeListener listener) {
    // Replacing the pointer also expires the weak references in calls that the main thread has not
    // run yet, so the old listener does not hear them.
    std::lock_guard lock(listener_mutex_);
    listener_ = listener ? std::make_shared<OutcomeListener>(std::move(listener)) : nullptr;
  }

  // Link thread: adds a registration, binding its combination first when it is new.
  void add_registration(const std::string& trigger, Registration registration,
                        const std::shared_ptr<Waiter>& waiter) {
    auto found = bindings_.find(trigger);
    if (found != bindings_.end()) {
      Binding& binding = *found->second;
      binding.registrations.push_back(std::move(registration));
      // A bound combination needs no new question to the desktop; while one is still being
      // decided, this caller waits for the same answer.
      if (binding.bound) {
        settle(waiter, {});
      } else {
        binding.waiters.push_back(waiter);
      }
      return;
    }
    auto binding = std::make_shared<Binding>();
    binding->trigger = trigger;
    binding->shortcut_id = "toggle-windows:" + trigger;
    binding->text = registration.text;
    binding->registrations.push_back(std::move(registration));
    binding->waiters.push_back(waiter);
    // Inserted before any request goes out, because is_current() and fail_binding() look the
    // binding up here. The deadline then covers both requests together.
    bindings_.emplace(trigger, binding);
    start_deadline(binding);
    create_session(binding);
  }

  // Link thread: drops the registration of `text` (else the latest one of the
  // combination); the session ends with the last one.
  Status remove_registration(const std::string& trigger, const std::string& text) {
    auto found = bindings_.find(trigger);
    if (found == bindings_.end()) return fail(std::string(kShortcutNotRegisteredPrefix) + text);
    std::vector<Registration>& registrations = found->second->registrations;
    // Valid because a listed binding has at least one registration. If "Ctrl+Alt+N" and then
    // "ctrl+alt+n" share a trigger, removing the first spelling erases the first entry, while a
    // third spelling matches neither and erases the latest.
    auto registration = registrations.end() - 1;
    for (auto it = registrations.begin(); it != registrations.end(); ++it) {
      if (it->text == text) registration = it;
    }
    registrations.erase(registration);
    if (registrations.empty()) {
      // This copy keeps the binding alive past the erase. It leaves the map before it ends, so it
      // no longer counts as current. The failure goes to callers still waiting; a bound binding
      // has none.
      std::shared_ptr<Binding> binding = found->second;
      bindings_.erase(found);
      end_binding(*binding, fail(std::string(kShortcutNotRegisteredPrefix) + text));
    }
    return {};
  }

  // Link thread.
  void close_all() {
    // Taken out first, so none of the bindings is current any more when it ends. A moved-from map
    // has no specified content, hence the clear().
    auto bindings = std::move(bindings_);
    bindings_.clear();
    for (auto& [trigger, binding] : bindings) {
      end_binding(*binding, fail(std::string(kShortcutNotRegisteredPrefix) + binding->text));
    }
  }

 private:
  void run(std::promise<Status>& started) {
    // GDBus delivers signals and replies to the context that is thread-default when the
    // subscription or call is made, so this has to come first.
    g_main_context_push_thread_default(context_);
    Status connected = connect_and_probe();
    if (!connected) {
      g_main_context_pop_thread_default(context_);
      started.set_value(std::move(connected));
      return;
    }
    activated_subscription_ = subscribe(kShortcutsInterface, "Activated", kPortalPath,
                                        [this](GVariant* parameters) { on_activated(parameters); });
    loop_ = g_main_loop_new(context_, FALSE);
    // Set before `started` is answered: the caller may post as soon as start() returns, and post()
    // refuses while this is false.
    running_.store(true);
    started.set_value({});
    g_main_loop_run(loop_);
    running_.store(false);
    // Jobs posted while the loop ended run now, so no caller is left without an answer.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  Status connect_and_probe() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
      // A connection of its own rather than the process-wide one, since stop() closes it. The
      // message bus flag makes GDBus say hello to the bus, which gives the unique name used below.
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(address);
    }
    if (!bus_) {
      std::string reason = error_text(error);
      g_clear_error(&error);
      return fail(std::string(kPortalMissingPrefix) + reason);
    }
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    // The version number itself is not used: a reply shows that the portal runs and offers this
    // interface. The call may start the portal, and it blocks for at most three seconds.
    GVariant* version = g_dbus_connection_call_sync(
        bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error);
    if (!version) {
      std::string reason = error_text(error);
      g_clear_error(&error);
      return fail(std::string(kPortalMissingPrefix) + reason);
    }
    g_variant_unref(version);
    // Request objects are named after the caller: ":1.42" becomes "1_42".
    std::string sender = g_dbus_connection_get_unique_name(bus_);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender) {
      if (c == '.') c = '_';
    }
    // Knowing the path in advance lets request() listen before it calls: token "nimbra1" from
    // ":1.42" is answered at /org/freedesktop/portal/desktop/request/1_42/nimbra1.
    request_prefix_ = std::string(kPortalPath) + "/request/" + sender + "/";
    return {};
  }

  guint subscribe(const char* interface, const char* member, const std::string& path,
                  SignalHandler handler) {
    return g_dbus_connection_signal_subscribe(
        bus_, kPortalName, interface, member, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) { (*static_cast<SignalHandler*>(data))(parameters); },
        new SignalHandler(std::move(handler)),
        [](gpointer data) { delete static_cast<SignalHandler*>(data); });
  }

  // Sends without blocking; `done` later runs on the link's thread with either a reply or an
  // error. Both are released when it returns, so it must copy what it wants to keep.
  void call(const std::string& path, const char* interface, const char* method,
            GVariant* parameters, CallDone done) {
    g_dbus_connection_call(
        bus_, kPortalName, path.c_str(), interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<CallDone> done(static_cast<CallDone*>(data));
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          (*done)(reply, error);
          if (reply) g_variant_unref(reply);
          g_clear_error(&error);
        },
        new CallDone(std::move(done)));
  }

  // A request of the portal: listens for its Response first, then calls `method`.
  // `on_response` gets the response code and the results.
  // A call the portal refuses outright fails the binding with `refused_prefix`.
  void request(const std::shared_ptr<Binding>& binding, const char* method,
               std::string_view refused_prefix,
               const std::function<GVariant*(const std::string& token)>& parameters,
               std::function<void(guint32, GVariant*)> on_response) {
    const std::string token = "nimbra" + std::to_string(++next_token_);
    std::weak_ptr<Binding> weak = binding;
    // The Response signal can come before the method's reply is handled, so subscribing after the
    // call could miss it.
    binding->response_subscription = subscribe(
        kRequestInterface, "Response", request_prefix_ + token,
        [this, weak, on_response](GVariant* parameters) {
          auto binding = weak.lock();
          if (!binding || !binding->response_subscription) return;
          auto respond = on_response;  // this handler goes with its subscription
          // Cleared before respond(), which may start the next request and store a new
          // subscription here; clearing it afterwards would lose that one.
          g_dbus_connection_signal_unsubscribe(bus_, binding->response_subscription);
          binding->response_subscription = 0;
          guint32 code = 0;
          GVariant* results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &code, &results);
          respond(code, results);
          g_variant_unref(results);
        });
    // `refused_prefix` is kept as a view until the reply comes, so it must refer to text that
    // lives that long.
    call(kPortalPath, kShortcutsInterface, method, parameters(token),
         [this, weak, refused_prefix](GVariant* reply, const GError* error) {
           auto binding = weak.lock();
           // A reply only says that the request was taken; the outcome comes with Response, so
           // just an error is acted on here.
           if (!binding || reply) return;
           fail_binding(binding, std::string(refused_prefix) + binding->text + "（" +
                                     error_text(error) + "）");
         });
  }

  void create_session(const std::shared_ptr<Binding>& binding) {
    request(
        binding, "CreateSession", kPortalSessionRefusedPrefix,
        [](const std::string& token) {
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          // Names the request object, so it has to be the token whose path request() already
          // listens on.
          g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
          g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                g_variant_new_string(token.c_str()));
          return g_variant_new("(a{sv})", &options);
        },
        [this, binding](guint32 code, GVariant* results) {
          // The portal spells the handle as a string or as an object path.
          const gchar* handle = nullptr;
          if (code == kResponseSuccess &&
              !g_variant_lookup(results, "session_handle", "&s", &handle)) {
            g_variant_lookup(results, "session_handle", "&o", &handle);
          }
          if (code != kResponseSuccess || !handle) {
            fail_binding(binding, std::string(kPortalSessionRefusedPrefix) + binding->text);
            return;
          }
          binding->session_handle = handle;
          if (!is_current(binding)) {  // let go while the session was being made
            end_binding(*binding, {});
            return;
          }
          bind_shortcut(binding);
        });
  }

  void bind_shortcut(const std::shared_ptr<Binding>& binding) {
    request(
        binding, "BindShortcuts", kPortalBindRefusedPrefix,
        [binding](const std::string& token) {
          GVariantBuilder shortcut;
          g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&shortcut, "{sv}", "description",
                                g_variant_new_string(std::string(kShortcutDescription).c_str()));
          // This is only a wish: presses are matched by session and shortcut id, so they do not
          // depend on the keys the desktop assigns.
          g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                                g_variant_new_string(binding->trigger.c_str()));
          GVariantBuilder shortcuts;
          g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
          g_variant_builder_add(&shortcuts, "(sa{sv})", binding->shortcut_id.c_str(), &shortcut);
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
          return g_variant_new("(oa(sa{sv})sa{sv})", binding->session_handle.c_str(), &shortcuts,
                               "", &options);
        },
        [this, binding](guint32 code, GVariant* results) {
          // Cancelling gets its own message. A success code alone is not enough: the id must also
          // be in the list that came back.
          if (code == kResponseCancelled) {
            fail_binding(binding, std::string(kPortalCancelledPrefix) + binding->text);
          } else if (code != kResponseSuccess || !lists_shortcut(results, binding->shortcut_id)) {
            fail_binding(binding, std::string(kPortalBindRefusedPrefix) + binding->text);
          } else {
            // Marked bound before anyone is answered, and the deadline is removed so that it
            // cannot later fail a shortcut that was granted.
            binding->bound = true;
            clear_deadline(*binding);
            settle_all(*binding, {});
            if (!is_current(binding)) end_binding(*binding, {});
          }
        });
  }

  static bool lists_shortcut(GVariant* results, const std::string& id) {
    GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (!shortcuts) return false;
    bool listed = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* listed_id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &listed_id, &properties)) {
      listed = listed || id == listed_id;
      g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
    return listed;
  }

  void on_activated(GVariant* parameters) {
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    for (auto& [trigger, binding] : bindings_) {
      if (!binding->bound || binding->session_handle != session || binding->shortcut_id != id) continue;
      // Only the latest registration answers: after A and then B, a press runs B, and A again once
      // B is removed. The handler is copied, because its registration may be gone when the main
      // thread gets to it.
      if (binding->registrations.empty()) return;
      (void)shell_.post_to_main_thread(
          [on_press = binding->registrations.back().on_press] { run_press_handler(on_press); });
      return;
    }
  }

  bool is_current(const std::shared_ptr<Binding>& binding) const {
    auto found = bindings_.find(binding->trigger);
    // Compares the object and not just the trigger: the combination may have been let go and
    // registered anew, and an old answer must not touch the new binding.
    return found != bindings_.end() && found->second == binding;
  }

  // The desktop has kPortalDecisionLimit to make up its mind (and the user's).
  void start_deadline(const std::shared_ptr<Binding>& binding) {
    using Target = std::pair<Link*, std::weak_ptr<Binding>>;
    binding->deadline = g_timeout_source_new_seconds(static_cast<guint>(kPortalDecisionLimit.count()));
    g_source_set_callback(
        binding->deadline,
        [](gpointer data) -> gboolean {
          auto* target = static_cast<Target*>(data);
          if (auto binding = target->second.lock()) {
            // The source ends by returning from here, so only our reference is dropped; with the
            // pointer null, clear_deadline() in end_binding() does nothing.
            g_source_unref(binding->deadline);
            binding->deadline = nullptr;
            target->first->fail_binding(binding,
                                        std::string(kPortalDecisionTimeoutPrefix) + binding->text);
          }
          return G_SOURCE_REMOVE;
        },
        new Target(this, binding), [](gpointer data) { delete static_cast<Target*>(data); });
    g_source_attach(binding->deadline, context_);
  }

  static void clear_deadline(Binding& binding) {
    if (!binding.deadline) return;
    g_source_destroy(binding.deadline);
    g_source_unref(binding.deadline);
    binding.deadline = nullptr;
  }

  void fail_binding(const std::shared_ptr<Binding>& binding, const std::string& message) {
    if (is_current(binding)) bindings_.erase(binding->trigger);
    end_binding(*binding, fail(message));
  }

  // Ends the session (if the portal made one) and answers whoever still waits.
  void end_binding(Binding& binding, const Status& outcome) {
    // Each part is reset once undone, so ending a binding a second time finds nothing left to
    // cancel, close or answer.
    clear_deadline(binding);
    if (binding.response_subscription) {
      g_dbus_connection_signal_unsubscribe(bus_, binding.response_subscription);
      binding.response_subscription = 0;
    }
    if (!binding.session_handle.empty()) {
      call(binding.session_handle, kSessionInterface, "Close", nullptr, [](GVariant*, const GError*) {});
      binding.session_handle.clear();
    }
    binding.bound = false;
    settle_all(binding, outcome);
  }

  void settle_all(Binding& binding, const Status& outcome) {
    for (const auto& waiter : binding.waiters) settle(waiter, outcome);
    binding.waiters.clear();
  }

  // Answers the caller, or the outcome listener once the caller has stopped waiting.
  void settle(const std::shared_ptr<Waiter>& waiter, const Status& outcome) {
    {
      // Held while deciding, so a caller giving up at this moment either finds the outcome or has
      // already set `abandoned`.
      std::lock_guard lock(waiter->mutex);
      if (!waiter->abandoned) {
        waiter->outcome = outcome;
        waiter->settled.notify_all();
        return;
      }
    }
    std::shared_ptr<OutcomeListener> listener;
    {
      std::lock_guard lock(listener_mutex_);
      listener = listener_;
    }
    if (!listener) return;
    std::optional<std::string> error;
    if (!outcome) error = outcome.error();
    // Weak: a service gone by the time the main thread gets to it hears nothing.
    (void)shell_.post_to_main_thread(
        [weak = std::weak_ptr<OutcomeListener>(listener), text = waiter->text, error] {
          if (auto listener = weak.lock()) (*listener)(text, error);
        });
  }

  Shell& shell_;
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
  GDBusConnection* bus_ = nullptr;
  std::string request_prefix_;
  guint activated_subscription_ = 0;
  unsigned next_token_ = 0;
  // Link thread only.
  std::map<std::string, std::shared_ptr<Binding>> bindings_;
  // Guards listener_, which the service's callers set and the link's thread reads.
  std::mutex listener_mutex_;
  std::shared_ptr<OutcomeListener> listener_;
};

Result<std::unique_ptr<PortalShortcutService>> PortalShortcutService::connect(Shell& shell) {
  auto link = std::make_shared<Link>(shell);
  NIMBRA_TRY_STATUS(link->start());
  return std::unique_ptr<PortalShortcutService>(new PortalShortcutService(std::move(link)));
}

PortalShortcutService::PortalShortcutService(std::shared_ptr<Link> link) : link_(std::move(link)) {}

PortalShortcutService::~PortalShortcutService() {
  // Dropped first, so the failures that stop() gives to abandoned callers while closing the
  // bindings are not reported.
  link_->set_listener(nullptr);
  link_->stop();
}

Status PortalShortcutService::register_shortcut(std::string_view combination,
                                                std::function<void()> on_press) {
  std::string text = trim_unicode_white_space(combination);
  const KeyCombination parsed = NIMBRA_TRY(parse_key_combination(text));
  const std::string trigger = desktop_trigger(parsed);
  auto waiter = std::make_shared<Waiter>(text);
  // The raw pointer holds because the destructor joins the link's thread before link_ is released.
  // The waiter is shared, since either side may be done with it first.
  const bool posted = link_->post([link = link_.get(), trigger, waiter,
                                   registration = Registration{text, std::move(on_press)}]() mutable {
    link->add_registration(trigger, std::move(registration), waiter);
  });
  if (!posted) return fail(std::string(kPortalGoneMessage));

  std::unique_lock lock(waiter->mutex);
  // The predicate also catches an outcome that was set before the wait began.
  if (!waiter->settled.wait_for(lock, kPortalAnswerLimit, [&] { return waiter->outcome.has_value(); })) {
    // The desktop is still deciding (it may be asking the user): the outcome listener
    // hears how it ends.
    waiter->abandoned = true;
    // Success here means only that the registration is pending; a later refusal removes it, and
    // the listener alone is told.
    return {};
  }
  return *waiter->outcome;
}

Status PortalShortcutService::unregister_shortcut(std::string_view combination) {
  std::string text = trim_unicode_white_space(combination);
  Result<KeyCombination> parsed = parse_key_combination(text);
  // A text that cannot be parsed cannot have been registered, so it gets the same answer as an
  // unknown combination.
  if (!parsed) return fail(std::string(kShortcutNotRegisteredPrefix) + text);
  return link_->run_and_wait([link = link_.get(), trigger = desktop_trigger(*parsed), text] {
    return link->remove_registration(trigger, text);
  });
}

Status PortalShortcutService::unregister_all() {
  return link_->run_and_wait([link = link_.get()]() -> Status {
    link->close_all();
    return {};
  });
}

void PortalShortcutService::set_outcome_listener(OutcomeListener listener) {
  link_->set_listener(std::move(listener));
}

}  // namespace nimbra
