#pragma once
// Which service carries the global shortcut in this desktop session: the desktop's
// shortcut portal on Wayland when it offers one, else X11 key grabs (on Wayland they go
// through XWayland and only see keys while a Nimbra window has the focus, which the
// service's mechanism note says).
#include <memory>
#include <string_view>

#include "platform/shell.h"
#include "platform/shortcut_service.h"

namespace nimbra {

// Followed by why the portal could not be used.
inline constexpr std::string_view kShortcutFocusOnlyPrefix =
    "Wayland 会话中快捷键只在 Nimbra 窗口有焦点时有效：";

// A Wayland session: WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says so.
bool is_wayland_session();

// Call on the main thread once GTK is up; `shell` must outlive the service.
std::unique_ptr<GlobalShortcutService> shortcut_service_for_session(Shell& shell);

}  // namespace nimbra
