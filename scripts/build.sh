#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh <dir> [cmake options...]
# NIMBRA_BUILD_TARGETS="a b" builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for target in ${NIMBRA_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
