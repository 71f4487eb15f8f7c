#!/usr/bin/env bash
# Runs a command inside GNOME's compositor, headless: mutter (43) on a virtual 1920x1080
# monitor with XWayland, in a private session bus with xdg-desktop-portal and its GNOME
# back end. This is mutter alone: no GNOME Shell, no gnome-settings-daemon (so none of
# GNOME's own keyboard shortcuts run). The command sees WAYLAND_DISPLAY, DISPLAY,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME and a private XDG_RUNTIME_DIR, and
# its exit status is the script's. Nothing it started is left running.
#   tests/desktops/run-in-mutter.sh <command> [arguments...]
# NIMBRA_DESKTOP_LOGS=<dir> keeps the compositor's and the portals' logs there.
set -euo pipefail
DESKTOP_NAME=mutter
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop-session.sh
. "$here/desktop-session.sh"
session_enter_own_bus "$0" "$@"

session_require mutter Xwayland xdpyinfo python3 gdbus dbus-update-activation-environment \
  /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome

session_make_private
export XDG_CURRENT_DESKTOP=GNOME
# mutter runs its session program once Wayland and XWayland are up, and ends with it.
setsid mutter --headless --wayland --virtual-monitor 1920x1080 --wayland-display "$WAYLAND_DISPLAY" \
  -- "$(session_reporter)" >"$SESSION_DIR/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
session_wait_for_servers
session_start_portals /usr/libexec/xdg-desktop-portal-gnome org.freedesktop.impl.portal.desktop.gnome gnome.portal gtk.portal

session_run "$@"
