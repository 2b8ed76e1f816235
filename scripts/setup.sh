#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Run as root or with sudo available.
#   scripts/setup.sh            native build and tests (compiler, CMake, GoogleTest, clang and
#                               libFuzzer for the fuzz programs)
#   scripts/setup.sh --windows  also MinGW-w64, widl and 32/64-bit Wine for the DLLs, wixl,
#                               msitools and zip for their release
#   scripts/setup.sh --bench    also unrtf, catdoc, pandoc and Google Benchmark for the benchmark
#   scripts/setup.sh --wasm     also emscripten, Node.js and npm for the JavaScript package and
#                               chromium for its browser test (--windows includes it: the
#                               full test command runs those tests too)
set -euo pipefail

want_windows=0
want_bench=0
want_wasm=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1; want_wasm=1 ;;
    --bench) want_bench=1 ;;
    --wasm) want_wasm=1 ;;
    --all) want_windows=1; want_bench=1; want_wasm=1 ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 1 ;;
  esac
done

SUDO=""
APT=()
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; APT=(sudo); fi
APT+=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)

packages=(g++ cmake ninja-build make libgtest-dev googletest pkg-config
          python3-dev pybind11-dev python3-pytest dpkg-dev file)
# The tool: CLI11 (argument parsing), scdoc (man page), html5lib (its tests).
packages+=(libcli11-dev scdoc python3 python3-html5lib)
# The mail tests: an independent compound-file reader to check ours against.
packages+=(python3-olefile)
# The lint step (scripts/lint.sh): the format check and the shell check.
packages+=(clang-format shellcheck)
# plenq.dask and its tests: Dask with its distributed scheduler (an optional dependency).
packages+=(python3-dask python3-distributed)
# The html5 pages opened in a browser: Debian's chromium, headless.
packages+=(chromium)
# The packages: lintian checks the Debian ones; the Python package is built with
# python3-build and tried in virtual environments (python3-venv).
packages+=(lintian python3-build python3-venv)
# The fuzz programs: clang with libFuzzer.
packages+=(clang libclang-rt-dev)
if [ "$want_bench" = 1 ]; then
  packages+=(libbenchmark-dev unrtf catdoc time python3 pandoc)
fi
if [ "$want_wasm" = 1 ]; then
  # Emscripten's optimiser needs acorn from node-acorn. A Node.js installed from elsewhere
  # (with its own npm) is kept; otherwise Debian's nodejs and npm.
  packages+=(emscripten node-acorn chromium)
  if ! command -v node >/dev/null; then packages+=(nodejs); fi
  if ! command -v npm >/dev/null; then packages+=(npm); fi
fi
if [ "$want_windows" = 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  packages+=(g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 mingw-w64-tools libwine-dev
             wine wine64 wine32:i386 wixl msitools zip)
fi

"${APT[@]}" update >/dev/null
"${APT[@]}" install "${packages[@]}" >/dev/null
echo "setup.sh: installed ${packages[*]}"
