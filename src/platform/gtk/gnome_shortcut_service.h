#pragma once
// The global shortcut on GNOME, which offers programs no global-shortcut service (its
// portal has none before GNOME 48): a custom keyboard shortcut in GNOME's own settings
// (org.gnome.settings-daemon.plugins.media-keys), whose command is Nimbra's program with
// kToggleWindowOption. That launch hands the toggle to the running instance over the
// session bus (the application's kToggleWindowAction), or starts Nimbra when none runs.
//
// - The settings are written only with the user's leave (set_desktop_consent). Until
//   then, and after it is withdrawn, the service grabs keys through X11 like the
//   keybinder service, which under Wayland sees them only while a Nimbra window has the
//   focus, and its mechanism note says so.
// - The shortcut entry names the latest registered combination; it is rewritten when
//   registrations change and removed when leave is withdrawn. It outlives the process on
//   purpose: pressing it with no Nimbra running starts Nimbra.
// - Work runs on the main thread: calls from elsewhere are posted there and waited for.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "platform/shortcut_service.h"

namespace nimbra {

// The program's option, and the application's action it triggers.
inline constexpr std::string_view kToggleWindowOption = "--toggle-window";
inline constexpr std::string_view kToggleWindowAction = "toggle-window";

// Where Nimbra's entry lives among GNOME's custom shortcuts.
inline constexpr std::string_view kGnomeShortcutPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/nimbra/";

inline constexpr std::string_view kGnomeConsentNeededNote =
    "在设置中允许 Nimbra 添加 GNOME 自定义快捷键后，快捷键在任何窗口中都有效";
inline constexpr std::string_view kGnomeSettingsUnwritableMessage = "无法写入 GNOME 的键盘快捷键设置";
inline constexpr std::string_view kGnomeDispatchFailedPrefix = "调度 GNOME 快捷键设置失败：";
inline constexpr std::string_view kGnomeDispatchTimeoutMessage = "等待 GNOME 快捷键设置超时";

class KeybinderShortcutService;

class GnomeShortcutService final : public GlobalShortcutService {
 public:
  // Whether GNOME's shortcut settings are installed (gnome-settings-daemon's schemas).
  static bool available();

  // `program`: the installed program the shortcut's command starts. Call on the main
  // thread once the shell (and its application) exists; `shell` must outlive the service.
  GnomeShortcutService(Shell& shell, std::string program);
  ~GnomeShortcutService() override;

  GnomeShortcutService(const GnomeShortcutService&) = delete;
  GnomeShortcutService& operator=(const GnomeShortcutService&) = delete;

  Status register_shortcut(std::string_view combination, std::function<void()> on_press) override;
  Status unregister_shortcut(std::string_view combination) override;
  Status unregister_all() override;
  ShortcutMechanism mechanism() const override;
  std::optional<bool> desktop_consent() const override { return consent_.load(); }
  Status set_desktop_consent(bool allowed) override;

  // The command the entry runs: the program and the option, each quoted.
  std::string command() const;

 private:
  struct Registration {
    std::string text;
    std::function<void()> on_press;
  };
  Status run_on_main(std::function<Status()> operation);
  // Writes the entry for the latest registration, or removes it when there is none.
  Status write_entry();
  void on_toggle_action();

  Shell& shell_;
  const std::string program_;
  std::unique_ptr<KeybinderShortcutService> focus_keys_;
  std::atomic<bool> consent_{false};
  // Main thread only.
  std::vector<Registration> registrations_;
  struct Action;
  std::unique_ptr<Action> action_;
};

}  // namespace nimbra
