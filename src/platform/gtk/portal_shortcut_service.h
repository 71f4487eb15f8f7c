#pragma once
// The global shortcut through the desktop's shortcut portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), for Wayland sessions, where
// X11 key grabs only see keys while a Nimbra window has the focus.
//
// - Each combination is bound in a portal session of its own, so a new combination is
//   bound before the old one is let go and a refused one leaves the others as they were.
//   Several registrations of one combination (under any spelling) share its session.
// - The D-Bus traffic runs on a thread of the service with its own main context and its
//   own connection to the bus; closing that connection ends every session with it.
// - register_shortcut waits at most kPortalAnswerLimit for the desktop's answer. A desktop
//   that asks the user first may answer later: the call then succeeds and the outcome goes
//   to the outcome listener when it comes (at most kPortalDecisionLimit later).
// - A press (the portal's Activated signal) runs the combination's latest handler on the
//   main thread; the portal reports a hold as one activation.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "platform/shortcut_service.h"

namespace nimbra {

inline constexpr std::chrono::milliseconds kPortalAnswerLimit{2000};
inline constexpr std::chrono::seconds kPortalDecisionLimit{120};

// Followed by what the bus said.
inline constexpr std::string_view kPortalMissingPrefix = "桌面没有提供全局快捷键门户：";
// Each followed by the combination text.
inline constexpr std::string_view kPortalSessionRefusedPrefix = "桌面快捷键门户无法建立会话：";
inline constexpr std::string_view kPortalCancelledPrefix = "已在桌面的提示中取消全局快捷键：";
inline constexpr std::string_view kPortalBindRefusedPrefix = "桌面没有接受全局快捷键：";
inline constexpr std::string_view kPortalDecisionTimeoutPrefix = "等待桌面确认全局快捷键超时：";
inline constexpr std::string_view kPortalGoneMessage = "桌面快捷键门户已停止工作";

class PortalShortcutService final : public GlobalShortcutService {
 public:
  // Opens a connection to the session bus and asks whether the portal offers global
  // shortcuts; fails with kPortalMissingPrefix and the reason when it does not.
  // `shell` must outlive the service.
  static Result<std::unique_ptr<PortalShortcutService>> connect(Shell& shell);
  ~PortalShortcutService() override;

  PortalShortcutService(const PortalShortcutService&) = delete;
  PortalShortcutService& operator=(const PortalShortcutService&) = delete;

  Status register_shortcut(std::string_view combination, std::function<void()> on_press) override;
  Status unregister_shortcut(std::string_view combination) override;
  Status unregister_all() override;
  ShortcutMechanism mechanism() const override { return {"portal", {}}; }
  void set_outcome_listener(OutcomeListener listener) override;

  // The bus side, defined with the implementation; it lives on the service's thread.
  class Link;

 private:
  explicit PortalShortcutService(std::shared_ptr<Link> link);
  std::shared_ptr<Link> link_;
};

}  // namespace nimbra
