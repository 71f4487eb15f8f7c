#pragma once
// The user's leave to put the global shortcut into the desktop's own settings (see
// GlobalShortcutService::desktop_consent), kept in "desktop-shortcut-consent.json" in the
// data directory ({"allowed":true}), apart from the application data.
#include <filesystem>
#include <string_view>

#include "platform/shortcut_service.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kDesktopConsentFileName = "desktop-shortcut-consent.json";

// Whether the file in `directory` gives leave. No file, or one that cannot be read as
// the format above, gives none: the desktop's settings are only written when asked.
bool read_desktop_consent(const std::filesystem::path& directory);

// Start-up: a service that asks for leave gets what the file says. Failures are logged.
void apply_stored_desktop_consent(GlobalShortcutService& service, const std::filesystem::path& directory);

// The set_desktop_shortcut_consent command: gives or withdraws leave in the service, then
// keeps it in the file. When the file cannot be written, the service goes back to what
// it had and the answer is the file's message.
Status set_desktop_consent(GlobalShortcutService& service, const std::filesystem::path& directory,
                           bool allowed);

// How presses reach the application, for the settings and the launcher:
// {"mechanism", "note" (or null), "desktopConsent" (null where leave is not asked)}.
Json shortcut_mechanism_json(const GlobalShortcutService& service);

}  // namespace nimbra
