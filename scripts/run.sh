#!/usr/bin/env bash
# Installs what is missing, builds Nimbra and starts it on the desktop's display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if [ -f ui/package-lock.json ]; then (cd ui && npm ci --no-audit --no-fund); fi
./scripts/build.sh build -DNIMBRA_TESTS=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: Nimbra is a desktop application and needs a graphical session (DISPLAY)." >&2
  exit 1
fi
if [ ! -x build/src/platform/gtk/nimbra ]; then
  echo "Built the core; the application window arrives with the GTK shell." >&2
  exit 0
fi
exec build/src/platform/gtk/nimbra
