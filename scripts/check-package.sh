#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, unpacks it into a temporary root and
# checks that each file is where the desktop looks for it and says what the desktop reads,
# then runs lintian, desktop-file-validate and appstreamcli on what was installed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/package.sh

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=dist/nimbra_${version}_${arch}.deb
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

failures=0
fail() { echo "package check: $*" >&2; failures=$((failures + 1)); }

app=com.tovrel.nimbra
desktop=usr/share/applications/$app.desktop
metainfo=usr/share/metainfo/$app.metainfo.xml
for f in usr/bin/nimbra "$desktop" "$metainfo" usr/share/icons/hicolor/scalable/apps/$app.svg \
    usr/share/man/man1/nimbra.1.gz usr/share/doc/nimbra/copyright; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
[ -x "$root/usr/bin/nimbra" ] || fail "/usr/bin/nimbra is not executable"

# Each bitmap icon is a PNG of its directory's size (width and height from the header).
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png
  if [ ! -f "$png" ]; then fail "missing the ${size}x${size} icon"; continue; fi
  read -r width height < <(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print(*struct.unpack(">II",d[16:24])) if d[:8]==b"\x89PNG\r\n\x1a\n" else print(0,0)' "$png")
  [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

# The menu's icon is the artwork the program gives its own windows and tray entry.
python3 -c 'import re,sys
svg=re.search(r"R\"svg\((.*?)\)svg\"",open(sys.argv[1]).read(),re.S)
sys.exit(0 if svg and svg.group(1)==open(sys.argv[2]).read() else 1)' \
  src/platform/gtk/app_icon.cpp "$root/usr/share/icons/hicolor/scalable/apps/$app.svg" ||
  fail "the installed icon differs from the one in src/platform/gtk/app_icon.cpp"

# The menu entry starts the installed program, shows the installed icon, and names the
# window class GTK gives the program's windows (its name with a capital first letter), so
# docks group the windows under the entry.
entry_value() { sed -n "s/^$1=//p" "$root/$desktop" | head -n 1; }
exec_line=$(entry_value Exec)
exec_name=${exec_line%% *}
# Links from other programs arrive as URL arguments.
[ "$exec_line" = "$exec_name %U" ] || fail "Exec= does not take URLs (%U): $exec_line"
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not a program in /usr/bin"
[ "$(entry_value Icon)" = "$app" ] || fail "Icon= is not $app"
[ "$(entry_value StartupWMClass)" = "${exec_name^}" ] || fail "StartupWMClass= is not ${exec_name^}"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$root/$metainfo" || fail "metainfo launches another entry"
grep -q "<release version=\"$version\"" "$root/$metainfo" || fail "metainfo has no release $version"

# The page is compiled into the program, script and style sheet included.
for asset in index.html assets/nimbra.js assets/nimbra.css; do
  grep -qaF "$asset" "$root/usr/bin/nimbra" || fail "the program does not embed $asset"
done

depends=$(dpkg-deb -f "$deb" Depends)
for package in librsvg2-common fonts-noto-cjk libwebkit2gtk-4.1-0; do
  [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done

desktop-file-validate "$root/$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/$metainfo" || fail "appstreamcli validate"
echo "lintian $deb:"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

echo "Files of $deb:"
dpkg-deb -c "$deb" | awk '{print $6}'
if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failed" >&2
  exit 1
fi
echo "Package check: passed."
