#pragma once
// The global shortcut through KDE's own global-shortcut service (org.kde.kglobalaccel on
// the session bus, hosted by kwin_wayland on Plasma's Wayland session and by its own
// process on X11), the way KDE programs register theirs.
//
// - Each combination is an action of Nimbra's component, named after the combination, so
//   a new combination is registered before the old one is let go. Several registrations
//   of one combination (under any spelling) share its action.
// - A combination another action holds is refused by the service (it answers no keys):
//   the registration fails, naming the holder, and leaves no action behind.
// - Presses are the component's globalShortcutPressed signals, taken only from the
//   service's owner at connection; the service repeats a held combination as presses
//   until its release, and the service's press handler runs once for the hold.
// - A combination let go (and every one at unregister_all) is removed from the service
//   and from KDE's stored shortcut settings.
// - All work runs on the main thread: calls from elsewhere are posted there and waited
//   for (at most the main-thread reply limit); presses arrive there.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "platform/shortcut_service.h"

namespace nimbra {

// Followed by the reason.
inline constexpr std::string_view kKdeShortcutsMissingPrefix = "KDE 全局快捷键服务不可用：";
// Followed by the combination text.
inline constexpr std::string_view kKdeShortcutsNoAnswerPrefix = "KDE 全局快捷键服务没有响应：";
inline constexpr std::string_view kKdeShortcutsDispatchFailedPrefix = "调度 KDE 全局快捷键操作失败：";
inline constexpr std::string_view kKdeShortcutsDispatchTimeoutMessage = "等待 KDE 全局快捷键操作超时";

// Nimbra's component in KDE's shortcut settings.
inline constexpr std::string_view kKdeComponentName = "com.tovrel.nimbra";

class KGlobalAccelShortcutService final : public GlobalShortcutService {
 public:
  // Fails with kKdeShortcutsMissingPrefix and the reason when no program owns the
  // service now (it is never started for this). Call on the main thread; `shell` must
  // outlive the service.
  static Result<std::unique_ptr<KGlobalAccelShortcutService>> connect(Shell& shell);
  ~KGlobalAccelShortcutService() override;

  KGlobalAccelShortcutService(const KGlobalAccelShortcutService&) = delete;
  KGlobalAccelShortcutService& operator=(const KGlobalAccelShortcutService&) = delete;

  Status register_shortcut(std::string_view combination, std::function<void()> on_press) override;
  Status unregister_shortcut(std::string_view combination) override;
  Status unregister_all() override;
  ShortcutMechanism mechanism() const override { return {"kde", {}}; }

  // The bus side and one action of the component (defined with the implementation).
  struct Bus;
  struct Action;

 private:
  KGlobalAccelShortcutService(Shell& shell, std::unique_ptr<Bus> bus);
  Status register_on_main(const std::string& text, std::function<void()> on_press);
  Status unregister_on_main(const std::string& text);
  Status unregister_all_on_main();
  void on_signal(const std::string& member, const std::string& action_name);

  Shell& shell_;
  std::unique_ptr<Bus> bus_;
  // By action name; main thread only.
  std::map<std::string, std::unique_ptr<Action>> actions_;
};

}  // namespace nimbra
