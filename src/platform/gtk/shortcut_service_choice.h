#pragma once
// Which service carries the global shortcut in this desktop session: KDE's own
// global-shortcut service where it runs; else, on Wayland, the desktop's shortcut portal
// when it offers one, and on GNOME without it a custom shortcut of GNOME's settings
// (once the user agrees); else X11 key grabs (on Wayland they go through XWayland and
// only see keys while a Nimbra window has the focus, which the service's mechanism note
// says).
#include <memory>
#include <string_view>

#include "platform/shell.h"
#include "platform/shortcut_service.h"

namespace nimbra {

// Followed by why nothing better could be used.
inline constexpr std::string_view kShortcutFocusOnlyPrefix =
    "Wayland 会话中快捷键只在 Nimbra 窗口有焦点时有效：";
// Why, when the desktop has no shortcut portal (the bus's own words go to the log).
inline constexpr std::string_view kPortalMissingNote = "桌面没有提供全局快捷键门户";

// Call on the main thread once GTK is up; `shell` must outlive the service.
std::unique_ptr<GlobalShortcutService> shortcut_service_for_session(Shell& shell);

}  // namespace nimbra
