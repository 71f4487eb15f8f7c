/*
 * Keeps a list of registered combinations and makes them work in one of two ways, switched by
 * consent_. Without consent each registration is also a key grab in focus_keys_; with it, the
 * newest one is written to GNOME's settings, and a press comes back as an application action.
 * List, grabs and settings are changed inside run_on_main, while consent_ is atomic because
 * mechanism() and desktop_consent() read it directly. The list survives a change of consent, so
 * registrations can move from one way to the other.
 */
#include "platform/gtk/gnome_shortcut_service.h"

#include <gio/gio.h>

#include <utility>

#include "platform/gtk/keybinder_shortcut_service.h"
#include "platform/gtk/shortcut_press.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "platform/key_combination.h"
#include "platform/main_thread.h"
#include "platform/shell_quote.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomShortcutSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomShortcutList = "custom-keybindings";

constexpr MainThreadDispatchTexts kGnomeDispatchTexts{kGnomeDispatchFailedPrefix,
                                                      kGnomeDispatchTimeoutMessage};

// TRUE makes the lookup search parent sources too. A missing schema has to be caught here, because
// g_settings_new aborts the program when its schema is not installed.
bool schema_has_key(GSettingsSchemaSource* source, const char* id, const char* key) {
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (!schema) return false;
  const bool has = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  return has;
}

// The list of GNOME's custom shortcuts with Nimbra's entry in it or out of it; other
// entries are left as they are.
bool place_in_list(bool listed) {
  GSettings* keys = g_settings_new(kMediaKeysSchema);
  gchar** paths = g_settings_get_strv(keys, kCustomShortcutList);
  // This array only borrows its strings and does not free them, so paths must stay alive until the
  // list has been written.
  GPtrArray* kept = g_ptr_array_new();
  bool found = false;
  for (gchar** path = paths; *path; ++path) {
    if (kGnomeShortcutPath == *path) {
      found = true;
      if (!listed) continue;
    }
    g_ptr_array_add(kept, *path);
  }
  if (listed && !found) g_ptr_array_add(kept, const_cast<char*>(kGnomeShortcutPath.data()));
  g_ptr_array_add(kept, nullptr);
  bool written = true;
  // Writes only when the list changes. With [a, nimbra, b] and listed false, [a, b] is written;
  // with [a, nimbra] and listed true, nothing is written and the result is still true.
  if (found != listed) {
    written = g_settings_set_strv(keys, kCustomShortcutList, reinterpret_cast<const gchar* const*>(kept->pdata));
  }
  g_ptr_array_free(kept, TRUE);
  g_strfreev(paths);
  g_object_unref(keys);
  return written;
}

Status write_gnome_entry(const std::string& binding, const std::string& command) {
  GSettings* entry = g_settings_new_with_path(kCustomShortcutSchema, kGnomeShortcutPath.data());
  // The values are written before the entry is listed, and a failed write ends the chain, so an
  // incomplete entry is not newly added to GNOME's list.
  const bool written = g_settings_set_string(entry, "name", kShortcutDescription.data()) &&
                       g_settings_set_string(entry, "command", command.c_str()) &&
                       g_settings_set_string(entry, "binding", binding.c_str());
  g_object_unref(entry);
  const bool listed = written && place_in_list(true);
  g_settings_sync();
  if (!listed) return fail(std::string(kGnomeSettingsUnwritableMessage));
  return {};
}

// Works in the opposite order to write_gnome_entry: off the list first, then the values reset,
// even if the list could not be written. An entry that is not listed counts as success.
Status remove_gnome_entry() {
  const bool unlisted = place_in_list(false);
  GSettings* entry = g_settings_new_with_path(kCustomShortcutSchema, kGnomeShortcutPath.data());
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry, key);
  g_object_unref(entry);
  g_settings_sync();
  if (!unlisted) return fail(std::string(kGnomeSettingsUnwritableMessage));
  return {};
}

}  // namespace

// The application's action that a launch with kToggleWindowOption activates.
struct GnomeShortcutService::Action {
  GApplication* application = nullptr;
  GSimpleAction* action = nullptr;
  gulong handler = 0;

  // The handler holds a raw pointer to the service, so it is disconnected explicitly in case
  // something else still holds a reference to the action.
  ~Action() {
    if (!action) return;
    g_signal_handler_disconnect(action, handler);
    g_action_map_remove_action(G_ACTION_MAP(application), kToggleWindowAction.data());
    g_object_unref(action);
    g_object_unref(application);
  }
};

bool GnomeShortcutService::available() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return source && schema_has_key(source, kMediaKeysSchema, kCustomShortcutList) &&
         schema_has_key(source, kCustomShortcutSchema, "binding");
}

GnomeShortcutService::GnomeShortcutService(Shell& shell, std::string program)
    : shell_(shell),
      program_(std::move(program)),
      focus_keys_(std::make_unique<KeybinderShortcutService>(shell)),
      action_(std::make_unique<Action>()) {
  GApplication* application = g_application_get_default();
  if (!application) return;
  action_->application = G_APPLICATION(g_object_ref(application));
  action_->action = g_simple_action_new(kToggleWindowAction.data(), nullptr);
  action_->handler = g_signal_connect(
      action_->action, "activate",
      G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
        static_cast<GnomeShortcutService*>(self)->on_toggle_action();
      }),
      this);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action_->action));
}

// Defined here because unique_ptr needs the complete Action and KeybinderShortcutService types to
// delete them. action_ is declared last and so destroyed first, which ends toggle calls before
// registrations_ goes.
GnomeShortcutService::~GnomeShortcutService() = default;

std::string GnomeShortcutService::command() const {
  return shell_command_line({program_, std::string(kToggleWindowOption)});
}

ShortcutMechanism GnomeShortcutService::mechanism() const {
  if (consent_.load()) return {"gnome", {}};
  return {"x11", std::string(kShortcutFocusOnlyPrefix) + std::string(kGnomeConsentNeededNote)};
}

Status GnomeShortcutService::run_on_main(std::function<Status()> operation) {
  return run_on_main_thread_and_wait<void>(shell_, std::move(operation), kGnomeDispatchTexts);
}

Status GnomeShortcutService::register_shortcut(std::string_view combination, std::function<void()> on_press) {
  return run_on_main([this, text = trim_unicode_white_space(combination), on_press = std::move(on_press)]() -> Status {
    NIMBRA_TRY_STATUS(parse_key_combination(text));
    if (!consent_.load()) {
      NIMBRA_TRY_STATUS(focus_keys_->register_shortcut(text, on_press));
      registrations_.push_back({text, on_press});
      return {};
    }
    // Recorded before the write because write_entry() takes the combination from the end of the
    // list.
    registrations_.push_back({text, on_press});
    if (Status written = write_entry(); !written) {
      registrations_.pop_back();
      (void)write_entry();  // back to the combination before, as far as GNOME lets us
      return written;
    }
    return {};
  });
}

Status GnomeShortcutService::unregister_shortcut(std::string_view combination) {
  return run_on_main([this, text = trim_unicode_white_space(combination)]() -> Status {
    auto not_registered = [&] { return fail(std::string(kShortcutNotRegisteredPrefix) + text); };
    Result<KeyCombination> wanted = parse_key_combination(text);
    if (!wanted) return not_registered();
    // The registration of this spelling, else the latest one of the same combination.
    auto registration = registrations_.end();
    // For spellings [p, q, r] of one combination, asking for q replaces p with q and then keeps
    // it; asking for an unlisted spelling s moves on each time and ends at r.
    for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
      Result<KeyCombination> registered = parse_key_combination(it->text);
      if (!registered || *registered != *wanted) continue;
      if (registration == registrations_.end() || registration->text != text) registration = it;
    }
    if (registration == registrations_.end()) return not_registered();
    registrations_.erase(registration);
    if (!consent_.load()) return focus_keys_->unregister_shortcut(text);
    return write_entry();
  });
}

Status GnomeShortcutService::unregister_all() {
  return run_on_main([this]() -> Status {
    // GNOME's entry stays: with no Nimbra running, its press starts Nimbra.
    registrations_.clear();
    return focus_keys_->unregister_all();
  });
}

Status GnomeShortcutService::set_desktop_consent(bool allowed) {
  return run_on_main([this, allowed]() -> Status {
    if (allowed == consent_.load()) return {};
    // Set before the write, since write_entry() would remove the entry while consent is off. The
    // key grabs are dropped only after the write succeeds, so a failure leaves them in place.
    consent_.store(allowed);
    if (allowed) {
      if (Status written = write_entry(); !written) {
        consent_.store(false);
        (void)remove_gnome_entry();
        return written;
      }
      return focus_keys_->unregister_all();
    }
    NIMBRA_TRY_STATUS(remove_gnome_entry());
    // Back to key grabs, which work at least while a Nimbra window has the focus.
    for (const Registration& registration : registrations_) {
      if (Status grabbed = focus_keys_->register_shortcut(registration.text, registration.on_press); !grabbed) {
        report_diagnostic("GLOBAL_SHORTCUT_REGISTER_ERROR", grabbed.error());
      }
    }
    return {};
  });
}

Status GnomeShortcutService::write_entry() {
  if (!consent_.load() || registrations_.empty()) return remove_gnome_entry();
  const KeyCombination combination = NIMBRA_TRY(parse_key_combination(registrations_.back().text));
  return write_gnome_entry(gtk_accelerator(combination), command());
}

// Runs the handler of the newest registration, the one whose keys write_entry() uses. After
// unregister_all() GNOME's entry can still be pressed while the list is empty, and the press is
// then ignored here.
void GnomeShortcutService::on_toggle_action() {
  if (registrations_.empty()) return;
  run_press_handler(registrations_.back().on_press);
}

}  // namespace nimbra
