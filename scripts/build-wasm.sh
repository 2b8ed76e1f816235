#!/usr/bin/env bash
# Builds the JavaScript package plenq: the portable core for WebAssembly with emscripten
# (cmake/toolchain-wasm.cmake; the tool, the tests and the Python module off) into
# build-wasm/, the package assembled in js/, and build-wasm/plenq-VERSION.tgz made by npm pack.
# Needs what `scripts/setup.sh --wasm` installs; downloads nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
jobs="${PLENQ_JOBS:-$(nproc)}"
if [ "$jobs" -gt 8 ]; then jobs=8; fi

command -v emcc >/dev/null || { echo "build-wasm.sh: emcc is missing (scripts/setup.sh --wasm)" >&2; exit 1; }
# Emscripten's JavaScript optimiser needs acorn, which Debian installs below /usr/share/nodejs
# where a node installed elsewhere does not look; and Debian's emcc runs the first python3.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if [ -x /usr/bin/python3 ]; then export EMSDK_PYTHON="${EMSDK_PYTHON:-/usr/bin/python3}"; fi

version="$(sed -n 's/^project(plenq_zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "build-wasm.sh: no version in CMakeLists.txt" >&2; exit 1; }

cmake -S . -B build-wasm "${gen[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-wasm.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_TESTS=OFF -DPLENQ_BUILD_CLI=OFF \
  -DPLENQ_BUILD_PYTHON=OFF -DPLENQ_INSTALL=OFF >/dev/null
cmake --build build-wasm -j"$jobs" --target plenq_wasm

# The package: one module read by both entries, whose body is shared.
cp build-wasm/js/plenq.wasm js/plenq.wasm
cp LICENSE js/LICENSE
body="$(sed "s/@PLENQ_VERSION@/$version/" js/src/plenq.js)"
{ echo "'use strict';"; echo "$body"; cat js/src/entry.cjs; } >js/index.cjs
{ echo "$body"; cat js/src/entry.mjs; } >js/index.mjs
# The package's version is the project's.
# shellcheck disable=SC2016 # JavaScript, not shell
node -e '
  const fs = require("fs");
  const file = process.argv[1];
  const text = fs.readFileSync(file, "utf8");
  const updated = text.replace(/"version": "[^"]*"/, `"version": "${process.argv[2]}"`);
  if (updated !== text) fs.writeFileSync(file, updated);
' js/package.json "$version"

rm -f build-wasm/plenq-*.tgz
(cd js && npm pack --silent --pack-destination "$root/build-wasm" >/dev/null)
tarball="build-wasm/plenq-$version.tgz"
[ -f "$tarball" ] || { echo "build-wasm.sh: npm pack made no $tarball" >&2; exit 1; }
echo "build-wasm.sh: $tarball ($(stat -c %s "$tarball") bytes; plenq.wasm $(stat -c %s js/plenq.wasm) bytes)"
