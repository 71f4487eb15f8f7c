#!/usr/bin/env bash
# Runs one GUI test program on a private X server (Xvfb) with a window manager (openbox)
# and its own session bus, so keep-above, sticky and single-instance behave for real.
#   tests/gui/run-gui-test.sh <program> [arguments...]
set -euo pipefail

if [ -z "${NIMBRA_GUI_TEST_INNER:-}" ]; then
  for tool in xvfb-run dbus-run-session openbox; do
    command -v "$tool" >/dev/null || { echo "run-gui-test.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  # The bus starts on demand every service installed here except the desktop portals:
  # with xdg-desktop-portal installed (the desktop tests need it) the first portal call
  # would start it and every desktop's back end, KDE's shortcut portal among them, and a
  # test of a session without a portal, or with a stand-in one, would mean something
  # else. The portals of real desktops are the desktop tests' business (tests/desktops).
  bus_dir=$(mktemp -d "${TMPDIR:-/tmp}/nimbra-gui-bus.XXXXXX")
  trap 'rm -rf "$bus_dir"' EXIT
  mkdir "$bus_dir/services"
  for service in /usr/share/dbus-1/services/*.service /usr/local/share/dbus-1/services/*.service; do
    [ -e "$service" ] || continue
    case "$(basename "$service")" in
      org.freedesktop.portal.*|org.freedesktop.impl.portal.*) ;;
      *) ln -sf "$service" "$bus_dir/services/" ;;
    esac
  done
  cat >"$bus_dir/session.conf" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=${TMPDIR:-/tmp}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bus_dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
  export NIMBRA_GUI_TEST_INNER=1
  set +e
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session --config-file="$bus_dir/session.conf" -- "$0" "$@"
  exit $?
fi

# Inside: X server and bus are up. Start the window manager and wait until it runs.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  sleep 0.05
done
set +e
"$@"
status=$?
set -e
exit "$status"
