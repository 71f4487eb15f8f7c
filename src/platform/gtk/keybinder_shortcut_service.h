#pragma once
// The global shortcut on X11: keybinder grabs the combination on the root window, so it
// reaches Nimbra whichever program has the focus.
//
// - Grabs and releases happen on the main thread; from another thread the call is posted
//   through the shell and waited for (at most the main-thread reply limit).
// - A press calls the registration's handler on the main thread, once per press: the
//   repeats of a held combination and the release do nothing.
// - Registering a combination that is registered already (under any spelling) keeps the
//   one grab and counts it; it is released with its last registration.
// - One service per process: keybinder's table of grabs is global.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "platform/shortcut_service.h"

namespace nimbra {

// Each followed by the combination text.
inline constexpr std::string_view kShortcutKeyMissingPrefix = "当前键盘布局中没有这个按键：";
inline constexpr std::string_view kShortcutModifierMissingPrefix = "当前键盘没有可用的修饰键：";

inline constexpr std::string_view kShortcutNeedsX11Message = "全局快捷键需要 X11 显示";
inline constexpr std::string_view kShortcutDispatchFailedPrefix = "调度全局快捷键操作失败：";
inline constexpr std::string_view kShortcutDispatchTimeoutMessage = "等待全局快捷键操作超时";

class KeybinderShortcutService final : public GlobalShortcutService {
 public:
  // `shell` must outlive the service. Create it on the main thread once GTK is up.
  // `note` says why key grabs serve a session that would want something else.
  explicit KeybinderShortcutService(Shell& shell, std::string note = {});
  ~KeybinderShortcutService() override;

  KeybinderShortcutService(const KeybinderShortcutService&) = delete;
  KeybinderShortcutService& operator=(const KeybinderShortcutService&) = delete;

  Status register_shortcut(std::string_view combination, std::function<void()> on_press) override;
  Status unregister_shortcut(std::string_view combination) override;
  Status unregister_all() override;
  ShortcutMechanism mechanism() const override { return {"x11", note_}; }

  // One grab of keybinder (defined with the implementation).
  struct Grab;

 private:
  Status run_on_main(std::function<Status()> operation);
  Status register_on_main(const std::string& text, std::function<void()> on_press);
  Status unregister_on_main(const std::string& text);
  void release_all_on_main();

  Shell& shell_;
  const std::string note_;
  // By keybinder accelerator; main thread only.
  std::map<std::string, std::shared_ptr<Grab>> grabs_;
};

}  // namespace nimbra
