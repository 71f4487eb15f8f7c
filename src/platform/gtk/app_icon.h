#pragma once
// The application's icon, the brand mark: drawn once as SVG in the program and written
// out at start, so the panel (another process) and GTK's icon theme can find it by name
// without anything installed system-wide.
#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace nimbra::gtk {

inline constexpr const char* kAppIconName = "nimbra";

// The brand mark in the brand colour on a dark rounded tile, readable on light and dark
// panels alike.
std::string_view app_icon_svg();

// Where this user's running Nimbra keeps its icon: a private folder under the user's
// runtime directory (the cache directory when there is none).
std::filesystem::path default_app_icon_directory();

// Main thread. Writes `directory`/hicolor/scalable/apps/nimbra.svg, adds `directory` to
// GTK's icon theme search path (it is the icon theme path of the tray, too) and makes the
// icon every window's icon. Answers the file written.
Result<std::filesystem::path> install_app_icon(const std::filesystem::path& directory);

}  // namespace nimbra::gtk
