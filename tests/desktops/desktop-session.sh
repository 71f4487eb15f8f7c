# Shared by run-in-kwin.sh and run-in-mutter.sh (sourced, not run): a private session
# directory, the compositor started with a reporter child that tells us its DISPLAY,
# waits until the Wayland socket and XWayland answer, the desktop portals, and a clean-up
# that leaves no process behind.
#
# The caller sets DESKTOP_NAME (for messages) and calls session_enter_own_bus first.

# Runs the calling script again inside a session bus of its own, once: `session_enter_own_bus
# "$0" "$@"` at the top of the script.
session_enter_own_bus() {
  [ $# -gt 1 ] || { echo "usage: $1 <command> [arguments...]" >&2; exit 2; }
  if [ -z "${NIMBRA_DESKTOP_INNER:-}" ]; then
    command -v dbus-run-session >/dev/null || session_fail "dbus-run-session is missing (scripts/install-deps.sh)"
    export NIMBRA_DESKTOP_INNER=1
    exec dbus-run-session -- "$@"
  fi
  unset NIMBRA_DESKTOP_INNER
}

session_fail() {
  echo "${DESKTOP_NAME}: $*" >&2
  exit 1
}

session_require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "$tool" ] ||
      session_fail "$tool is missing (scripts/install-deps.sh)"
  done
}

# A private runtime directory, and private settings and data, so that nothing of the
# user's desktop is read or written (GNOME's and KDE's settings among them).
session_make_private() {
  SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/nimbra-${DESKTOP_NAME}.XXXXXX")
  chmod 700 "$SESSION_DIR"
  mkdir -p "$SESSION_DIR/runtime" "$SESSION_DIR/config" "$SESSION_DIR/data" "$SESSION_DIR/cache" "$SESSION_DIR/state"
  chmod 700 "$SESSION_DIR/runtime"
  export XDG_RUNTIME_DIR="$SESSION_DIR/runtime"
  export XDG_CONFIG_HOME="$SESSION_DIR/config" XDG_DATA_HOME="$SESSION_DIR/data"
  export XDG_CACHE_HOME="$SESSION_DIR/cache" XDG_STATE_HOME="$SESSION_DIR/state"
  export XDG_SESSION_TYPE=wayland
  export WAYLAND_DISPLAY="wayland-nimbra"
  unset DISPLAY XAUTHORITY
  # XWayland's sockets live there; on a machine that never ran an X server it is missing
  # and kwin starts without XWayland.
  [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
  SESSION_PIDS=()
  REPORTER_PID=""
  COMPOSITOR_PID=""
  trap session_clean_up EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# The program the compositor starts once its Wayland and X servers are up: it writes the
# session's environment (and its own pid) and then waits, keeping the compositor alive
# (both compositors end with it).
session_reporter() {
  local report="$SESSION_DIR/session.env"
  cat >"$SESSION_DIR/reporter.sh" <<REPORTER
#!/bin/sh
{ echo "REPORTER_PID=\$\$"
  echo "DISPLAY=\$DISPLAY"
  echo "XAUTHORITY=\${XAUTHORITY:-}"; } > "$report.tmp"
mv "$report.tmp" "$report"
exec sleep 2147483647
REPORTER
  chmod +x "$SESSION_DIR/reporter.sh"
  echo "$SESSION_DIR/reporter.sh"
}

# Whether the Wayland socket answers a round trip (wl_display.sync gets its done event).
session_wayland_answers() {
  python3 - "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(2)
try:
    s.connect(sys.argv[1])
    # wl_display (object 1) request 0 "sync", new wl_callback with id 2.
    s.sendall(struct.pack("<IHHI", 1, 0, 12, 2))
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            sys.exit(1)
        data += chunk
        while len(data) >= 8:
            obj, opcode, size = struct.unpack("<IHH", data[:8])
            if obj == 2 and opcode == 0:
                sys.exit(0)
            data = data[size:]
except OSError:
    sys.exit(1)
PY
}

# Waits (up to about 20 s) for the reporter's file and for both servers to answer, then
# exports DISPLAY and XAUTHORITY.
session_wait_for_servers() {
  local report="$SESSION_DIR/session.env"
  for _ in $(seq 1 400); do
    [ -s "$report" ] && break
    kill -0 "$COMPOSITOR_PID" 2>/dev/null || session_fail "the compositor ended at start (log: $SESSION_DIR/compositor.log)
$(tail -20 "$SESSION_DIR/compositor.log")"
    sleep 0.05
  done
  [ -s "$report" ] || session_fail "the compositor never started its session program"
  REPORTER_PID=$(sed -n 's/^REPORTER_PID=//p' "$report")
  DISPLAY=$(sed -n 's/^DISPLAY=//p' "$report")
  XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' "$report")
  [ -n "$DISPLAY" ] || session_fail "the compositor started no XWayland"
  export DISPLAY
  if [ -n "$XAUTHORITY" ]; then export XAUTHORITY; else unset XAUTHORITY; fi
  for _ in $(seq 1 200); do
    if session_wayland_answers && xdpyinfo >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  session_fail "Wayland ($WAYLAND_DISPLAY) or XWayland ($DISPLAY) does not answer"
}

# Starts `program` in the background with the session's environment; remembered for the
# clean-up.
session_start() {
  local log="$1"
  shift
  setsid "$@" >>"$SESSION_DIR/$log" 2>&1 &
  SESSION_PIDS+=("$!")
}

# The portal front end and the desktop's back end (`backend_name` on the bus), started
# now rather than on demand, so the first portal call does not pay for their start-up.
# The front end sees only the desktop's own back ends (the `portal_files` of
# /usr/share/xdg-desktop-portal/portals): with every desktop's back end installed on one
# machine, it would otherwise route an interface the desktop lacks to another desktop's
# back end (GNOME's session would offer KDE's shortcut portal, which then fails).
# Services the bus starts later get the session's environment too.
session_start_portals() {
  local backend="$1" backend_name="$2" file
  shift 2
  mkdir -p "$SESSION_DIR/portals"
  for file in "$@"; do
    [ -f "/usr/share/xdg-desktop-portal/portals/$file" ] || session_fail "no portal description $file"
    ln -s "/usr/share/xdg-desktop-portal/portals/$file" "$SESSION_DIR/portals/$file"
  done
  export XDG_DESKTOP_PORTAL_DIR="$SESSION_DIR/portals"
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_RUNTIME_DIR \
    XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
    XDG_DESKTOP_PORTAL_DIR ${KWIN_WAYLAND_NO_PERMISSION_CHECKS:+KWIN_WAYLAND_NO_PERMISSION_CHECKS} >/dev/null 2>&1 || true
  session_start portal-backend.log "$backend"
  gdbus wait --session --timeout 15 "$backend_name" ||
    session_fail "the portal back end $backend_name did not start (log: $SESSION_DIR/portal-backend.log)"
  session_start portal.log /usr/libexec/xdg-desktop-portal
  gdbus wait --session --timeout 15 org.freedesktop.portal.Desktop ||
    session_fail "xdg-desktop-portal did not start (log: $SESSION_DIR/portal.log)"
}

# Ends what this session started: the helpers, then the reporter (the compositor ends
# with it), then the compositor if it is still there; keeps the logs when asked to.
session_clean_up() {
  local status=$?
  local pid
  set +e  # a helper that ends by our signal is no failure of the run
  for pid in "${SESSION_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$REPORTER_PID" ] && kill "$REPORTER_PID" 2>/dev/null
  if [ -n "$COMPOSITOR_PID" ]; then
    for _ in $(seq 1 50); do
      kill -0 "$COMPOSITOR_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$COMPOSITOR_PID" 2>/dev/null && sleep 0.3
    kill -9 "$COMPOSITOR_PID" 2>/dev/null || true
  fi
  for pid in "${SESSION_PIDS[@]}"; do
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -n "$COMPOSITOR_PID" ] && wait "$COMPOSITOR_PID" 2>/dev/null
  session_end_the_rest
  if [ -n "${NIMBRA_DESKTOP_LOGS:-}" ]; then
    mkdir -p "$NIMBRA_DESKTOP_LOGS"
    cp "$SESSION_DIR"/*.log "$NIMBRA_DESKTOP_LOGS"/ 2>/dev/null || true
  fi
  rm -rf "$SESSION_DIR"
  exit "$status"
}

# Ends what the session bus started for this session (portal helpers, the document
# portal) and whatever the command left: every process of ours whose environment names
# this session's runtime directory.
session_end_the_rest() {
  local environ pid round
  for round in 1 2; do
    for environ in /proc/[0-9]*/environ; do
      pid=${environ#/proc/}
      pid=${pid%/environ}
      [ "$pid" = "$$" ] && continue
      if grep -qz "^XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR\$" "$environ" 2>/dev/null; then
        if [ "$round" = 1 ]; then kill "$pid" 2>/dev/null; else kill -9 "$pid" 2>/dev/null; fi
      fi
    done
    [ "$round" = 1 ] && sleep 0.3
  done
  # The document portal's fuse mount, should it still be there.
  fusermount3 -u -z "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
  return 0
}

# Runs the caller's command in the session and answers its exit status.
session_run() {
  local status
  set +e
  "$@"
  status=$?
  set -e
  return "$status"
}
