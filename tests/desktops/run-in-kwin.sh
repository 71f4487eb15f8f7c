#!/usr/bin/env bash
# Runs a command inside KDE Plasma's compositor, headless: kwin_wayland (5.27) on a
# virtual 1920x1080 output with XWayland, in a private session bus with
# xdg-desktop-portal and its KDE back end. The command sees WAYLAND_DISPLAY, DISPLAY,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=KDE and a private XDG_RUNTIME_DIR, and
# its exit status is the script's. Nothing it started is left running.
#   tests/desktops/run-in-kwin.sh <command> [arguments...]
# NIMBRA_DESKTOP_LOGS=<dir> keeps the compositor's and the portals' logs there.
set -euo pipefail
DESKTOP_NAME=kwin
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop-session.sh
. "$here/desktop-session.sh"
session_enter_own_bus "$0" "$@"

portal_backend=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
[ -x "$portal_backend" ] || portal_backend=$(ls /usr/lib/*/libexec/xdg-desktop-portal-kde 2>/dev/null | head -1)
session_require kwin_wayland xdpyinfo python3 gdbus dbus-update-activation-environment \
  /usr/libexec/xdg-desktop-portal "$portal_backend"

session_make_private
export XDG_CURRENT_DESKTOP=KDE
# Without a logind seat or a polkit agent, kwin would refuse its privileged protocols
# (fake input, screenshots) to the test's own tools.
export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
# The installed binary carries a file capability (CAP_SYS_RESOURCE), which a container
# refuses to execute ("Operation not permitted"); a copy has none and needs none here.
cp "$(command -v kwin_wayland)" "$SESSION_DIR/kwin_wayland"
# Window decorations of KDE's Breeze theme are not installed: kwin falls back to its own.
setsid "$SESSION_DIR/kwin_wayland" --virtual --xwayland --width 1920 --height 1080 --socket "$WAYLAND_DISPLAY" \
  --no-lockscreen --no-kactivities --exit-with-session "$(session_reporter)" \
  >"$SESSION_DIR/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
session_wait_for_servers
session_start_portals "$portal_backend" org.freedesktop.impl.portal.desktop.kde kde.portal

session_run "$@"
