#pragma once
// What kind of desktop session the program runs in, from the environment the session
// gives it.
namespace nimbra {

// A Wayland session: WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says so.
bool is_wayland_session();
// XDG_CURRENT_DESKTOP names GNOME among its desktops.
bool is_gnome_desktop();

}  // namespace nimbra
