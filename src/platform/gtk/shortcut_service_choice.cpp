#include "platform/gtk/shortcut_service_choice.h"

#include <string>

#include "platform/gtk/desktop_session.h"
#include "platform/gtk/gnome_shortcut_service.h"
#include "platform/gtk/keybinder_shortcut_service.h"
#include "platform/gtk/kglobalaccel_shortcut_service.h"
#include "platform/gtk/portal_shortcut_service.h"
#include "support/diagnostics.h"
#include "support/own_program.h"

namespace nimbra {

std::unique_ptr<GlobalShortcutService> shortcut_service_for_session(Shell& shell) {
  // KDE's own service, where it runs, on Wayland and X11 alike: Plasma's portal binds
  // nothing asked of it after the session is made.
  auto kde = KGlobalAccelShortcutService::connect(shell);
  if (kde) return std::move(*kde);
  if (!is_wayland_session()) return std::make_unique<KeybinderShortcutService>(shell);
  auto portal = PortalShortcutService::connect(shell);
  if (portal) return std::move(*portal);
  report_diagnostic("GLOBAL_SHORTCUT_PORTAL_UNAVAILABLE", portal.error());
  // GNOME's way: a custom shortcut in its own settings, once the user agrees.
  if (is_gnome_desktop() && GnomeShortcutService::available()) {
    Result<OwnProgram> program = read_own_program();
    return std::make_unique<GnomeShortcutService>(shell, program ? program->path.string() : "nimbra");
  }
  return std::make_unique<KeybinderShortcutService>(
      shell, std::string(kShortcutFocusOnlyPrefix) + std::string(kPortalMissingNote));
}

}  // namespace nimbra
