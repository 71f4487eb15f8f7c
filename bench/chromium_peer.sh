#!/usr/bin/env bash
# The peer figure next to window_bench's memory: Chromium in app mode with 5 windows on
# the same small loopback page, PSS of its whole process tree. Needs a display (run it
# through tests/gui/run-gui-test.sh, as bench/run-window-bench.sh does) and chromium.
set -euo pipefail

command -v chromium >/dev/null || { echo "chromium_peer.sh: chromium is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; sleep 1; rm -rf "$work"' EXIT

cat >"$work/index.html" <<'HTML'
<!doctype html><html><head><meta charset=utf-8><title>Small page</title></head><body><h1>Small page</h1><p>A short paragraph of text on a small local page.</p></body></html>
HTML
python3 -m http.server 0 --bind 127.0.0.1 --directory "$work" >"$work/server.log" 2>&1 &
for _ in $(seq 1 50); do
  port=$(grep -o 'port [0-9]*' "$work/server.log" | grep -o '[0-9]*' || true)
  [ -n "$port" ] && break
  sleep 0.1
done

flags=(--user-data-dir="$work/profile" --no-first-run --no-default-browser-check --no-sandbox
       --disable-background-networking --disable-component-update)
chromium "${flags[@]}" --app="http://127.0.0.1:$port/index.html?1" >/dev/null 2>&1 &
root=$!
sleep 4
for i in 2 3 4 5; do
  chromium "${flags[@]}" --app="http://127.0.0.1:$port/index.html?$i" >/dev/null 2>&1 || true
  sleep 1
done
sleep 5

descendants() {
  local pid=$1
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid"); do descendants "$child"; done
}
total=0
count=0
for pid in $(descendants "$root"); do
  kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  total=$((total + ${kb:-0}))
  count=$((count + 1))
done
printf 'chromium app mode, 5 windows on a small local page: %d processes, %.1f MB PSS\n' \
  "$count" "$(echo "$total / 1024" | bc -l)"
