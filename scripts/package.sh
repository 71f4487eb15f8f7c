#!/usr/bin/env bash
# Builds the Debian package the Debian way (dpkg-buildpackage over debian/) and puts it,
# with its debug symbols, .buildinfo and .changes, into dist/.
#   ./scripts/package.sh        then: sudo apt install ./dist/nimbra_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

version=$(dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^project(Nimbra VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
if [ "$version" != "$project_version" ]; then
  echo "debian/changelog is at $version but the program is $project_version: add a changelog entry." >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

# dpkg-buildpackage writes its results beside the source tree; collect them from there.
outputs=(nimbra_"$version"_"$arch".deb nimbra-dbgsym_"$version"_"$arch".deb
  nimbra_"$version"_"$arch".buildinfo nimbra_"$version"_"$arch".changes)
for f in "${outputs[@]}"; do rm -f "../$f"; done

# Two jobs: the machine's cores are shared.
DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc

mkdir -p dist
for f in "${outputs[@]}"; do
  if [ -e "../$f" ]; then mv -f "../$f" dist/; fi
done
echo "Built dist/nimbra_${version}_${arch}.deb"
