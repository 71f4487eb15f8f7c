#!/usr/bin/env bash
# Nimbra beside Chromium in app mode and surf, side by side in one run: idle CPU in the
# states a user lives in, memory with 5 windows, start to first window and to first
# paint, a real page's first load, CPU while a video plays (beside ffmpeg's own decode).
# Prints one table of medians with a Nimbra/Chromium ratio column.
#
#   bench/compare.sh [--rounds N] [--idle SECONDS] [--video SECONDS] [--only nimbra,chromium,surf]
#                    [--states start,idle,video,page] [--build DIR]
#                    [--before PROGRAM]   (another build of Nimbra beside this one)
#
# Installs what it needs from Debian with apt when missing (chromium, surf, xwd, python3, ffmpeg for
# the clip, python3-dev for the Python policy page it serves), builds
# Nimbra when the build has no program yet, and runs everything in a network namespace
# that has only the loopback interface, on a private X server with a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

if [ -z "${NIMBRA_COMPARE_INNER:-}" ]; then
  needed=(chromium surf x11-apps iproute2 python3 python3-dev ffmpeg)
  missing=()
  for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  program=$build/src/platform/gtk/nimbra
  [ -x "$program" ] || scripts/build.sh "$build"
  export NIMBRA_COMPARE_INNER=1 NIMBRA_COMPARE_PROGRAM_PATH=$PWD/$program
  # A new network namespace holds only a loopback interface, down until raised. As root a
  # plain one; otherwise inside a user namespace that maps the caller to root.
  netns=(unshare --net)
  [ "$(id -u)" -eq 0 ] || netns=(unshare --map-root-user --net)
  # shellcheck disable=SC2016  # $0 and $@ belong to the inner shell
  exec "${netns[@]}" -- bash -c 'ip link set lo up && exec "$0" "$@"' \
    tests/gui/run-gui-test.sh "$0" "${args[@]}"
fi

# Inside: loopback only, X server, window manager and session bus.
if ip -o link show | grep -v ': lo:' | grep -q .; then
  echo "compare.sh: not in a loopback-only network namespace" >&2
  exit 1
fi
exec python3 bench/compare.py --nimbra "$NIMBRA_COMPARE_PROGRAM_PATH" "${args[@]}"
