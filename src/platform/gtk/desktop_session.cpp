/*
 * Answers two yes-or-no questions about the desktop session by reading the environment afresh on
 * each call.
 */
#include "platform/gtk/desktop_session.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace nimbra {

bool is_wayland_session() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (type && std::string(type) == "wayland");
}

bool is_gnome_desktop() {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  // A list such as "ubuntu:GNOME".
  std::string_view list = desktops;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    // With no colon left, substr takes the whole rest, so the last name is compared before the
    // loop ends.
    if (list.substr(0, colon) == "GNOME") return true;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace nimbra
