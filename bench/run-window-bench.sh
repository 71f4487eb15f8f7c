#!/usr/bin/env bash
# Runs the browser-window latency benchmarks on a private X server.
#   bench/run-window-bench.sh [build directory, default build]
# The build needs -DNIMBRA_BENCH=ON (scripts/build.sh build -DNIMBRA_BENCH=ON). Idle CPU,
# memory and start beside Chromium and surf: bench/compare.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/bench/window_bench" ] || { echo "build $build with -DNIMBRA_BENCH=ON first" >&2; exit 1; }
tests/gui/run-gui-test.sh "$build/bench/window_bench" 2>&1 | grep -v -e dbus-daemon -e SpiRegistry -e GLOBAL_SHORTCUT
