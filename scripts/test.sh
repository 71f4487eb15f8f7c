#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit, page-logic and GUI
# tests (GUI under Xvfb, then inside headless kwin_wayland and mutter), the unit tests
# again under AddressSanitizer + UBSan, and the concurrency tests under ThreadSanitizer;
# then the offline page build and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

./scripts/build.sh build
(cd build && ctest --output-on-failure -j 2 -LE 'gui|desktop')
if [ -n "$(cd build && ctest -N -L gui | grep 'Test #' || true)" ]; then
  # A GUI program that fails is run once more: real windows, focus and timing on a
  # shared machine can fail a step once; a real fault fails both runs.
  (cd build && ctest --output-on-failure -L gui --repeat until-pass:2)
fi
# Then inside the real desktops' compositors (kwin_wayland, mutter), one after the other,
# with the same second chance.
if [ -n "$(cd build && ctest -N -L desktop | grep 'Test #' || true)" ]; then
  (cd build && ctest --output-on-failure -L desktop --repeat until-pass:2)
fi

./scripts/build.sh build-asan -DNIMBRA_GUI=OFF -DNIMBRA_SANITIZE=address,undefined
(cd build-asan && ctest --output-on-failure -j 2 -L unit)

./scripts/build.sh build-tsan -DNIMBRA_GUI=OFF -DNIMBRA_SANITIZE=thread
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j 2 -R 'Concurrency')
# The fuzz targets build and get through their corpora and a short run (about 3 minutes
# with the build; scripts/fuzz.sh N runs them longer).
./scripts/fuzz.sh 10
# The page builds without Node.js or npm; the Debian package builds and installs where
# the desktop looks (a whole program build of its own: a few minutes).
./scripts/check-page-build.sh
./scripts/check-package.sh
echo "All tests passed."
