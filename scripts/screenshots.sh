#!/usr/bin/env bash
# Writes the documentation screenshots (launcher and settings, light and dark, a
# floating window with its toolbar collapsed and expanded, and its overlay options:
# click-through, translucency by pointer, video fill) into docs/screenshots/ from
# the real application on a private X server, with a few windows, bookmarks and visits
# seeded. Usage: scripts/screenshots.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
# Chinese text without a font that covers it draws as nothing: no screenshot from such a
# machine.
if ! fc-list :lang=zh family | grep -q .; then
  echo "screenshots.sh: no font covers Chinese (fc-list :lang=zh is empty); run scripts/install-deps.sh" >&2
  exit 1
fi
cmake -S . -B "$dir" -DNIMBRA_GUI=ON >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target page_gui_test browser_window_gui_test overlay_options_gui_test
NIMBRA_SCREENSHOT_DIR="$PWD/docs/screenshots" \
  tests/gui/run-gui-test.sh "$dir/tests/gui/app/page_gui_test" --gtest_filter='PageScreenshots.*'
NIMBRA_SCREENSHOT_DIR="$PWD/docs/screenshots" \
  tests/gui/run-gui-test.sh "$dir/tests/gui/app/browser_window_gui_test" --gtest_filter='*Screenshots'
# The overlay options with a compositor (xcompmgr), so a see-through window shows the
# document behind it as on a desktop.
NIMBRA_SCREENSHOT_DIR="$PWD/docs/screenshots" \
  tests/gui/run-gui-test.sh bash -c \
  'xcompmgr >/dev/null 2>&1 & compositor=$!; sleep 0.5; "$@"; status=$?; kill $compositor; exit $status' \
  composited "$dir/tests/gui/app/overlay_options_gui_test"
ls -l docs/screenshots/launcher-light.png docs/screenshots/launcher-dark.png \
  docs/screenshots/launcher-history-light.png docs/screenshots/launcher-history-dark.png \
  docs/screenshots/settings-light.png docs/screenshots/settings-dark.png \
  docs/screenshots/browser-window-collapsed.png docs/screenshots/browser-window-expanded.png \
  docs/screenshots/browser-window-collapsed-dark.png docs/screenshots/browser-window-expanded-dark.png \
  docs/screenshots/overlay-click-through.png docs/screenshots/overlay-translucent-outside.png \
  docs/screenshots/overlay-video-fill.png
