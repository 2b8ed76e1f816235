#!/usr/bin/env bash
# Builds and runs every test: native (Release), native under ASan/UBSan, a short run of each
# fuzz program, the Windows DLLs of both bitnesses under Wine and the JavaScript package.
# `--native` skips the fuzz programs, the Windows part and the JavaScript package.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi

echo "== native build and tests"
# The shared library too, laid out for /usr: the library stage installs and packages it.
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== the library installed, packaged and used from other projects"
bash scripts/library-tests.sh build

echo "== the Python package built, installed and tested with every CPython 3.9+ here"
bash scripts/wheel-tests.sh

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENQ_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j"$jobs" --output-on-failure

if [ "${1:-}" != "--native" ]; then
  echo "== fuzz programs (libFuzzer, ASan, UBSan), a minute each, side by side"
  bash scripts/fuzz.sh "${PLENQ_FUZZ_SECONDS:-60}"

  echo "== Windows DLLs under Wine"
  bash scripts/wine-tests.sh

  echo "== the JavaScript package (WebAssembly) in Node.js and Chromium, beside the native tool"
  bash scripts/wasm-tests.sh build
fi
