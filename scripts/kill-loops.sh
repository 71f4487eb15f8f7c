#!/usr/bin/env bash
# The crash-safety runs at length: each store's child is killed at random moments the
# given number of times (default 1000; the unit tests do 100) and the file it leaves is
# checked after every kill. Builds the window unit tests in build-rel17 (no GUI).
#
# Usage: scripts/kill-loops.sh [kills-per-store]
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
dir=build-rel17
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRA_GUI=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target unit_window window_state_crash_child >/dev/null
NIMBRA_KILL_LOOPS=$kills "$dir/tests/unit_window" --gtest_filter='*CrashSafety*'
