#include "platform/gtk/keybinder_shortcut_service.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>
// Xlib's macro of this name hides ours.
#undef Status

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/main_thread.h"
#include "platform/gtk/shortcut_press.h"
#include "platform/key_combination.h"
#include "support/diagnostics.h"

namespace nimbra {

struct KeybinderShortcutService::Grab {
  struct Registration {
    std::string text;
    std::function<void()> on_press;
  };
  std::string accelerator;
  // Where presses are delivered; null once the service has let go of the grab.
  std::atomic<Shell*> shell{nullptr};
  // Main thread only; the latest registration answers the presses.
  std::vector<Registration> registrations;
};

namespace {

using Grab = KeybinderShortcutService::Grab;

// A held key repeats its press. A press counts as a repeat while its key has not been
// released since the previous press, unless that press is so long ago that the release
// must have been missed. Without detectable auto-repeat, a repeat is a release and a
// press with the same time stamp instead.
constexpr guint32 kHeldKeyRepeatWindowMs = 2000;

struct KeyTracker {
  std::map<unsigned, guint32> held;  // key code -> time of its last press
  std::optional<std::pair<unsigned, guint32>> last_release;
  bool current_press_repeats = false;
};

KeyTracker& key_tracker() {
  static KeyTracker tracker;  // main thread only
  return tracker;
}

// Sees the key events of the grabs before keybinder does (it is installed first).
GdkFilterReturn track_grabbed_keys(GdkXEvent* native, GdkEvent*, gpointer) {
  const XEvent* event = static_cast<const XEvent*>(native);
  KeyTracker& tracker = key_tracker();
  if (event->type == KeyPress) {
    const unsigned code = event->xkey.keycode;
    const guint32 time = static_cast<guint32>(event->xkey.time);
    auto held = tracker.held.find(code);
    const bool still_held = held != tracker.held.end() && time - held->second < kHeldKeyRepeatWindowMs;
    const bool auto_repeat_pair = tracker.last_release && tracker.last_release->first == code &&
                                  tracker.last_release->second == time;
    tracker.current_press_repeats = still_held || auto_repeat_pair;
    tracker.held[code] = time;
  } else if (event->type == KeyRelease) {
    tracker.held.erase(event->xkey.keycode);
    tracker.last_release = std::pair(event->xkey.keycode, static_cast<guint32>(event->xkey.time));
  }
  return GDK_FILTER_CONTINUE;
}

// keybinder and the key tracker, once per process, on the main thread.
Status prepare_keybinder() {
  static bool prepared = false;
  if (prepared) return {};
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display) || !keybinder_supported()) {
    return fail(std::string(kShortcutNeedsX11Message));
  }
  gdk_window_add_filter(gdk_get_default_root_window(), &track_grabbed_keys, nullptr);
  keybinder_init();
  prepared = true;
  return {};
}

// keybinder calls this for every press of a grabbed combination, repeats included.
void on_grabbed_press(const char*, void* data) {
  if (key_tracker().current_press_repeats) return;
  const Grab& grab = **static_cast<std::shared_ptr<Grab>*>(data);
  Shell* shell = grab.shell.load();
  if (!shell || grab.registrations.empty()) return;
  // Leave the event filter first: the handler may show windows or change the grabs.
  (void)shell->post_to_main_thread(
      [on_press = grab.registrations.back().on_press] { run_press_handler(on_press); });
}

// keybinder owns one reference to each grab it holds.
void drop_grab_reference(void* data) { delete static_cast<std::shared_ptr<Grab>*>(data); }

// Why keybinder could not grab `accelerator`: the key or a modifier is missing from the
// keyboard, or else another program holds the combination.
std::string explain_failed_grab(const std::string& accelerator, const std::string& text) {
  guint keyval = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  bool on_keyboard = false;
  if (keyval != 0 && gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count)) {
    // keybinder grabs in the first layout only.
    for (gint i = 0; i < count; ++i) on_keyboard = on_keyboard || keys[i].group == 0;
    g_free(keys);
  }
  if (!on_keyboard) return std::string(kShortcutKeyMissingPrefix) + text;
  GdkModifierType real = modifiers;
  gdk_keymap_map_virtual_modifiers(keymap, &real);
  const auto virtual_only = GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
  if (real == modifiers && (modifiers & virtual_only)) {
    return std::string(kShortcutModifierMissingPrefix) + text;
  }
  return std::string(kShortcutTakenPrefix) + text;
}

Status run_catching(const std::function<Status()>& operation) {
  try {
    return operation();
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace

KeybinderShortcutService::KeybinderShortcutService(Shell& shell, std::string note)
    : shell_(shell), note_(std::move(note)) {}

KeybinderShortcutService::~KeybinderShortcutService() {
  if (grabs_.empty()) return;
  if (shell_.is_main_thread()) {
    release_all_on_main();
    return;
  }
  // keybinder may only be touched on the main thread. Presses stop now; the grabs are
  // released there, or stay with keybinder (harmless) when the shell takes no more tasks.
  std::vector<std::string> accelerators;
  for (auto& [accelerator, grab] : grabs_) {
    grab->shell.store(nullptr);
    accelerators.push_back(accelerator);
  }
  (void)shell_.post_to_main_thread([accelerators = std::move(accelerators)] {
    for (const std::string& accelerator : accelerators) {
      keybinder_unbind(accelerator.c_str(), &on_grabbed_press);
    }
  });
}

Status KeybinderShortcutService::register_shortcut(std::string_view combination,
                                                   std::function<void()> on_press) {
  return run_on_main([this, text = trim_unicode_white_space(combination),
                      on_press = std::move(on_press)] { return register_on_main(text, on_press); });
}

Status KeybinderShortcutService::unregister_shortcut(std::string_view combination) {
  return run_on_main(
      [this, text = trim_unicode_white_space(combination)] { return unregister_on_main(text); });
}

Status KeybinderShortcutService::unregister_all() {
  return run_on_main([this]() -> Status {
    release_all_on_main();
    return {};
  });
}

Status KeybinderShortcutService::register_on_main(const std::string& text,
                                                  std::function<void()> on_press) {
  const KeyCombination combination = NIMBRA_TRY(parse_key_combination(text));
  NIMBRA_TRY_STATUS(prepare_keybinder());
  const std::string accelerator = gtk_accelerator(combination);

  if (auto found = grabs_.find(accelerator); found != grabs_.end()) {
    found->second->registrations.push_back({text, std::move(on_press)});
    return {};
  }
  auto grab = std::make_shared<Grab>();
  grab->accelerator = accelerator;
  grab->shell.store(&shell_);
  grab->registrations.push_back({text, std::move(on_press)});
  auto* reference = new std::shared_ptr<Grab>(grab);
  if (!keybinder_bind_full(accelerator.c_str(), &on_grabbed_press, reference, &drop_grab_reference)) {
    delete reference;  // keybinder keeps nothing of a failed grab
    return fail(explain_failed_grab(accelerator, text));
  }
  grabs_.emplace(accelerator, std::move(grab));
  return {};
}

Status KeybinderShortcutService::unregister_on_main(const std::string& text) {
  auto not_registered = [&] { return fail(std::string(kShortcutNotRegisteredPrefix) + text); };
  Result<KeyCombination> combination = parse_key_combination(text);
  if (!combination) return not_registered();
  auto found = grabs_.find(gtk_accelerator(*combination));
  if (found == grabs_.end()) return not_registered();

  // The registration of this spelling, else the latest one of the same combination.
  std::vector<Grab::Registration>& registrations = found->second->registrations;
  auto registration = registrations.end() - 1;
  for (auto it = registrations.begin(); it != registrations.end(); ++it) {
    if (it->text == text) registration = it;
  }
  registrations.erase(registration);
  if (registrations.empty()) {
    found->second->shell.store(nullptr);
    keybinder_unbind(found->first.c_str(), &on_grabbed_press);
    grabs_.erase(found);
  }
  return {};
}

void KeybinderShortcutService::release_all_on_main() {
  for (auto& [accelerator, grab] : grabs_) {
    grab->shell.store(nullptr);
    keybinder_unbind(accelerator.c_str(), &on_grabbed_press);
  }
  grabs_.clear();
}

Status KeybinderShortcutService::run_on_main(std::function<Status()> operation) {
  if (shell_.is_main_thread()) return run_catching(operation);

  struct Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool abandoned = false;
    std::optional<Status> result;
  };
  auto pending = std::make_shared<Pending>();
  Status posted = shell_.post_to_main_thread([pending, operation = std::move(operation)] {
    {
      std::lock_guard lock(pending->mutex);
      if (pending->abandoned) return;
      pending->started = true;
    }
    Status result = run_catching(operation);
    std::lock_guard lock(pending->mutex);
    pending->result = std::move(result);
    pending->finished.notify_all();
  });
  if (!posted) return fail(std::string(kShortcutDispatchFailedPrefix) + posted.error());

  std::unique_lock lock(pending->mutex);
  auto done = [&] { return pending->result.has_value(); };
  if (!pending->finished.wait_for(lock, main_thread_reply_limit(), done)) {
    // Not begun: it never will. Begun: a grab may be made right now, so its outcome
    // must not be lost.
    if (!pending->started) {
      pending->abandoned = true;
      return fail(std::string(kShortcutDispatchTimeoutMessage));
    }
    pending->finished.wait(lock, done);
  }
  return std::move(*pending->result);
}

}  // namespace nimbra
