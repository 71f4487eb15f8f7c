#!/usr/bin/env bash
# Runs one GUI test program on a private X server (Xvfb) with a window manager (openbox)
# and its own session bus, so keep-above, sticky and single-instance behave for real.
#   tests/gui/run-gui-test.sh <program> [arguments...]
set -euo pipefail

if [ -z "${NIMBRA_GUI_TEST_INNER:-}" ]; then
  for tool in xvfb-run dbus-run-session openbox; do
    command -v "$tool" >/dev/null || { echo "run-gui-test.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  export NIMBRA_GUI_TEST_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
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
