#!/usr/bin/env bash
# Proves the embedded page builds without Node.js, npm or the network: configures a tree
# with node and npm absent from PATH, builds only the page and its embedded form, and
# checks the script and style sheet are compiled in. Then shows that without esbuild the
# configure stops with its message instead of building a program with a blank page.
set -euo pipefail
cd "$(dirname "$0")/.."
root=build-pkg/offline-page
rm -rf "$root" && mkdir -p "$root/bin"

# A PATH with every program of the usual directories except Node.js and npm: those live
# in /usr/bin beside the compilers, so the directory itself cannot be left out.
hidden='^(node|nodejs|npm|npx|corepack)$'
make_path() {  # <dir> <extra names to hide>
  local dir=$1 extra=$2 d f name
  local -A seen=()
  local links=()
  for d in /usr/local/bin /usr/bin /bin; do
    for f in "$d"/*; do
      name=${f##*/}
      [[ -n ${seen[$name]:-} || $name =~ $hidden || ( -n $extra && $name =~ $extra ) ]] && continue
      seen[$name]=1
      links+=("$f")
    done
  done
  ln -s -t "$dir" "${links[@]}"
}
make_path "$root/bin" ''
offline=(env "PATH=$PWD/$root/bin")
# CMake's find_program also looks in the system's own directories: skip them, so CMake
# finds programs through the PATH above only, as on a machine without Node.js.
no_system_bin=(-DCMAKE_IGNORE_PATH='/usr/local/bin;/usr/bin;/bin;/usr/local/sbin;/usr/sbin;/sbin')
if "${offline[@]}" sh -c 'command -v node || command -v npm'; then
  echo "node or npm is still on the offline PATH" >&2; exit 1
fi

"${offline[@]}" cmake -S . -B "$root/tree" -DNIMBRA_TESTS=OFF "${no_system_bin[@]}" >"$root/configure.log"
if grep -Eq ':FILEPATH=.*/(node|nodejs|npm)$' "$root/tree/CMakeCache.txt"; then
  echo "the offline configure still found Node.js" >&2; exit 1
fi
"${offline[@]}" cmake --build "$root/tree" --target nimbra_page_check

mkdir -p "$root/bin-no-esbuild"
make_path "$root/bin-no-esbuild" '^esbuild$'
if env "PATH=$PWD/$root/bin-no-esbuild" cmake -S . -B "$root/no-esbuild" -DNIMBRA_TESTS=OFF \
    "${no_system_bin[@]}" >"$root/no-esbuild.log" 2>&1; then
  echo "configuring without esbuild succeeded; it must stop" >&2; exit 1
fi
grep -q 'esbuild was not found' "$root/no-esbuild.log" || {
  echo "configuring without esbuild failed without saying why:" >&2; cat "$root/no-esbuild.log" >&2; exit 1; }
echo "Offline page build: passed (no node/npm on PATH; without esbuild the configure stops)."
