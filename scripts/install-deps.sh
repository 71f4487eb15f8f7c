#!/usr/bin/env bash
# Installs the Debian 12 packages Nimbra needs to build, run and test.
# The one list of packages; both README commands and CI use it.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libicu-dev libasio-dev
  libkeybinder-3.0-dev libayatana-appindicator3-dev
  libcurl4-openssl-dev libsodium-dev ca-certificates
  openssl python3  # the update tests run a loopback HTTPS server
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-common  # the SVG application icon
  fonts-noto-cjk  # the page's text is Chinese: without a CJK font it draws nothing
  # Common web video: H.264/AAC (libav) and the rest of what sites send; WebKit only
  # recommends them, and an installed WebKit does not bring them later.
  gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-gl
  gstreamer1.0-tools  # gst-launch-1.0 makes the fullscreen-video test's clip
  xvfb xauth openbox dbus dbus-x11 xdotool x11-utils
  gnome-settings-daemon-common  # GNOME's custom-shortcut schema: the GNOME shortcut and its test
  xcompmgr  # screenshots: a compositor, so see-through windows show what lies behind them
  clang-16 libclang-rt-16-dev  # libFuzzer (clang 14 cannot compile libstdc++ 12's <expected>)
  esbuild  # bundles the embedded page at build time, without npm or the network
  debhelper lintian desktop-file-utils appstream librsvg2-bin  # the Debian package and its checks
)
# Only for the desktop tests (tests/desktops): Nimbra inside the compositors of KDE
# Plasma and GNOME, headless, with the desktop portals and the tools that drive them.
desktop_test_packages=(
  kwin-wayland xdg-desktop-portal-kde qtwayland5  # KDE Plasma's compositor and portal (Qt on Wayland)
  mutter xdg-desktop-portal-gnome  # GNOME's compositor and portal
  xdg-desktop-portal xwayland libgl1-mesa-dri  # the portal front end; X clients; software rendering
  plasma-wayland-protocols libwayland-dev  # kwin's fake-input protocol, for desktop_input
  util-linux  # setsid
)
packages+=("${desktop_test_packages[@]}")
# Node.js runs the page's logic tests; keep a Node.js that is already there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All packages are installed."
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
