// The run loop: activation and the single instance, signals, exit and restart.
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include "platform/instance_lock.h"
#include "platform/gtk/gtk_shell_impl.h"
#include "support/diagnostics.h"

namespace nimbra::gtk {

void GtkShell::set_run_events(RunEvents events) {
  std::lock_guard lock(mutex_);
  run_events_ = std::move(events);
}

void GtkShell::activate_cb(GApplication*, gpointer self) {
  guarded_callback("activate", [&] { static_cast<GtkShell*>(self)->on_activate(); });
}

void GtkShell::on_activate() {
  RunEvents events;
  {
    std::lock_guard lock(mutex_);
    events = run_events_;
  }
  if (activated_) {
    // A second launch of the program reached this instance.
    if (events.reopen && delivering_events()) guarded_callback("reopen", events.reopen);
    return;
  }
  activated_ = true;
  // This process is the one instance its bus knows of; without a bus, or on another
  // bus, another process may still be using the same files.
  if (data_directory_) {
    auto lock = InstanceLock::acquire(*data_directory_);
    if (!lock) {
      std::fprintf(stderr, "%s\n", lock.error().c_str());
      exit_code_ = 1;
      g_application_quit(G_APPLICATION(app_.get()));
      return;
    }
    instance_lock_.emplace(std::move(*lock));
  }
  // The application keeps running without windows until it decides to exit.
  g_application_hold(G_APPLICATION(app_.get()));
  held_ = true;
  sigterm_ = SourceId(g_unix_signal_add(SIGTERM, &GtkShell::signal_cb, this));
  sigint_ = SourceId(g_unix_signal_add(SIGINT, &GtkShell::signal_cb, this));
  start_compositor_pointer_feed();
  if (events.ready) guarded_callback("ready", events.ready);
  // The first launch's own addresses open after start-up has restored the last windows.
  if (!config_.addresses.empty() && events.open_addresses && delivering_events()) {
    guarded_callback("open_addresses", [&] { events.open_addresses(config_.addresses); });
  }
}

void GtkShell::open_addresses_cb(GSimpleAction*, GVariant* parameter, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (!parameter || !shell->activated_ || !shell->delivering_events()) return;
  std::vector<std::string> addresses;
  gsize count = 0;
  const gchar** texts = g_variant_get_strv(parameter, &count);
  for (gsize i = 0; i < count; ++i) addresses.emplace_back(texts[i]);
  g_free(texts);
  if (addresses.empty()) return;
  RunEvents events;
  {
    std::lock_guard lock(shell->mutex_);
    events = shell->run_events_;
  }
  if (events.open_addresses) {
    guarded_callback("open_addresses", [&] { events.open_addresses(std::move(addresses)); });
  }
}

gboolean GtkShell::signal_cb(gpointer self) {
  static_cast<GtkShell*>(self)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

int GtkShell::run() {
  if (!is_main_thread()) return 1;
  std::string program = config_.arguments.empty() ? std::string("nimbra") : config_.arguments.front();
  // No command-line options: only the program name goes to GApplication (the program
  // read its arguments itself).
  char* argv[] = {program.data(), nullptr};
  if (!config_.forward_action.empty() || !config_.addresses.empty()) {
    g_signal_connect(app_.get(), "handle-local-options", G_CALLBACK(&GtkShell::forward_launch_cb), this);
  }
  g_application_run(G_APPLICATION(app_.get()), 1, argv);

  sigterm_.remove();
  sigint_.remove();
  exit_started_ = true;
  drain_posts();
  const std::vector<std::shared_ptr<GtkShellWindow>> windows = native_windows();
  for (const auto& window : windows) (void)window->destroy();
  // What is left (a view closed some other way) stops too: no file stays half-written.
  stop_all_downloads();
  kwin_pointer_.reset();

  if (restart_requested_) {
    // Start again in place: same program, same arguments.
    app_.reset();
    std::vector<std::string> arguments = config_.arguments;
    if (arguments.empty()) arguments.push_back("nimbra");
    std::vector<char*> argv_restart;
    for (auto& argument : arguments) argv_restart.push_back(argument.data());
    argv_restart.push_back(nullptr);
    execv(program_path_.empty() ? "/proc/self/exe" : program_path_.c_str(), argv_restart.data());
    report_diagnostic("RESTART_ERROR", std::string("execv failed: ") + g_strerror(errno));
    return 1;
  }
  return exit_code_;
}

gint GtkShell::forward_launch_cb(GApplication* application, GVariantDict*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    report_diagnostic("FORWARD_ACTION_ERROR", error->message);
    g_error_free(error);
    return -1;
  }
  // Once registered, a remote application knows the running instance's actions. With
  // none running (or an instance without them) the launch goes on as usual: it starts,
  // or reopens the running one.
  if (!g_application_get_is_remote(application)) return -1;
  GActionGroup* actions = G_ACTION_GROUP(application);
  bool handed = false;
  const char* action = shell->config_.forward_action.c_str();
  if (*action && g_action_group_has_action(actions, action)) {
    g_action_group_activate_action(actions, action, nullptr);
    handed = true;
  }
  const std::vector<std::string>& addresses = shell->config_.addresses;
  if (!addresses.empty() && g_action_group_has_action(actions, kOpenAddressesAction.data())) {
    std::vector<const gchar*> texts;
    for (const std::string& address : addresses) texts.push_back(address.c_str());
    g_action_group_activate_action(actions, kOpenAddressesAction.data(),
                                   g_variant_new_strv(texts.data(), static_cast<gssize>(texts.size())));
    handed = true;
  }
  return handed ? 0 : -1;  // handed over: g_application_run sends it and ends
}

void GtkShell::request_exit(int code) {
  (void)post_to_main_thread([this, code] { begin_exit(code); });
}

void GtkShell::request_restart() {
  restart_requested_ = true;
  request_exit(kRestartExitCode);
}

void GtkShell::begin_exit(std::optional<int> code) {
  if (exit_started_) return;
  std::function<ExitDecision(std::optional<int>)> slot;
  {
    std::lock_guard lock(mutex_);
    slot = run_events_.exit_requested;
  }
  ExitDecision decision = ExitDecision::allow;
  if (slot) {
    guarded_callback("exit_requested", [&] { decision = slot(code); });
  }
  // Only the shell's own request (no code) can be refused.
  if (!code && decision == ExitDecision::prevent) return;
  if (exit_started_) return;
  exit_started_ = true;
  exit_code_ = code.value_or(0);
  if (code && *code == kRestartExitCode) restart_requested_ = true;
  if (held_) {
    held_ = false;
    g_application_release(G_APPLICATION(app_.get()));
  }
  g_application_quit(G_APPLICATION(app_.get()));
}

}  // namespace nimbra::gtk
