#pragma once
// The platform's global-shortcut service: system-wide key combinations, written as the
// settings view writes them ("Command+Option+B"), delivered as presses.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// Each followed by the combination text.
inline constexpr std::string_view kShortcutNotRegisteredPrefix = "快捷键未注册：";
inline constexpr std::string_view kShortcutTakenPrefix = "快捷键已被其他程序占用：";

inline constexpr std::string_view kDesktopConsentNotOfferedMessage = "当前桌面不需要把快捷键添加到系统设置中";

// What a desktop shows beside the shortcut in its own settings.
inline constexpr std::string_view kShortcutDescription = "显示或隐藏 Nimbra 的浮动窗口";

// How presses reach the application, as the launcher's status line reports it.
struct ShortcutMechanism {
  // "x11" (key grabs on the X server), "portal" (the desktop's shortcut portal), "kde"
  // (KDE's global-shortcut service), "gnome" (a custom shortcut of GNOME's settings) or
  // "none".
  std::string name;
  // Why this one, when it is not the one the session would want; else empty.
  std::string note;
};

// Threads: every method may be called from any thread; a backend that must touch its
// toolkit on the main thread hops there itself (waiting at most the main-thread reply
// limit). Presses and outcomes are delivered on the main thread.
class GlobalShortcutService {
 public:
  // Called on the main thread with a combination as it was registered and, when the
  // desktop refused it, the reason.
  using OutcomeListener = std::function<void(const std::string& combination,
                                             const std::optional<std::string>& error)>;

  virtual ~GlobalShortcutService() = default;
  // Registers `combination`; `on_press` runs on the main thread at each press. Releases
  // and the repeats of a held key are not presses: a hold is one call, however long.
  virtual Status register_shortcut(std::string_view combination,
                                    std::function<void()> on_press) = 0;
  virtual Status unregister_shortcut(std::string_view combination) = 0;
  // Removes every registration of the application.
  virtual Status unregister_all() = 0;

  virtual ShortcutMechanism mechanism() const { return {"none", {}}; }
  // A service whose desktop may settle a registration after register_shortcut has
  // answered (it may ask the user first) reports the outcome here. Others never call it.
  virtual void set_outcome_listener(OutcomeListener) {}

  // A service that can carry the shortcut only by writing it into the desktop's own
  // settings (GNOME) does so only with the user's leave: whether it has it. Others
  // answer nothing.
  virtual std::optional<bool> desktop_consent() const { return std::nullopt; }
  // Gives or withdraws that leave; the registered combinations move into the desktop's
  // settings or out of them. Others fail with kDesktopConsentNotOfferedMessage.
  virtual Status set_desktop_consent(bool) { return fail(std::string(kDesktopConsentNotOfferedMessage)); }
};

// The default while a platform supplies no shortcut service: nothing can be registered.
class UnavailableShortcutService final : public GlobalShortcutService {
 public:
  Status register_shortcut(std::string_view, std::function<void()>) override {
    return fail("全局快捷键服务不可用");
  }
  Status unregister_shortcut(std::string_view) override { return {}; }
  Status unregister_all() override { return {}; }
};

}  // namespace nimbra
