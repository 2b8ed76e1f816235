#!/usr/bin/env bash
# Builds the Windows DLLs and test programs for both bitnesses with MinGW-w64 and runs the
# test programs under a fresh, headless Wine prefix. Every build-win-*/**/*_wintest.exe is run
# once under the Wine of its bitness with these environment variables (Windows paths):
#   PLENQ_CORPUS_DIR  the shared corpus folder     PLENQ_TEMP_DIR  an empty scratch folder
#   PLENQ_BUILD_DIR   the build folder of the program's bitness
# A program passes when it exits with 0. Prints "wine: N passed, N failed" and fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="$(nproc)"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi

for arch in x86_64 i686; do
  cmake -S . -B "build-win-$arch" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" >/dev/null
  cmake --build "build-win-$arch" -j"$jobs"
done

work="$(mktemp -d /tmp/plenq-wine.XXXXXX)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
unset DISPLAY
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w

passed=0
failed=0
record() {  # record NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "PASS $1"
  else failed=$((failed + 1)); echo "FAIL $1 (status $2)"; fi
}

for arch in x86_64 i686; do
  if [ "$arch" = x86_64 ]; then loader=/usr/lib/wine/wine64; else loader=wine; fi
  build="$root/build-win-$arch"
  corpus_w="$(winepath -w "$root/../shared/corpus" 2>/dev/null)"
  build_w="$(winepath -w "$build" 2>/dev/null)"
  while IFS= read -r exe; do
    name="$arch/$(basename "$exe" .exe)"
    scratch="$work/tmp-$(basename "$exe" .exe)-$arch"
    mkdir -p "$scratch"
    status=0
    PLENQ_CORPUS_DIR="$corpus_w" PLENQ_BUILD_DIR="$build_w" \
      PLENQ_TEMP_DIR="$(winepath -w "$scratch" 2>/dev/null)" \
      timeout 900 "$loader" "$exe" </dev/null >"$work/out.txt" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then sed 's/^/    /' "$work/out.txt" | tail -n 60; fi
    record "$name" "$status"
  done < <(find "$build" -name '*_wintest.exe' | sort)
done

wineserver -w
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
