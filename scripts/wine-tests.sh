#!/usr/bin/env bash
# Builds the Windows DLLs and test programs for both bitnesses with MinGW-w64 and tests them
# under a fresh, headless Wine prefix, one bitness after the other:
#   1. regsvr32 registers plenq_zorvik.dll and zorvikRes.dll; the registry entries are checked.
#   2. Every build-win-<arch>/**/*_wintest.exe runs under the Wine of its bitness with these
#      environment variables (Windows paths):
#        PLENQ_CORPUS_DIR  the shared corpus folder     PLENQ_TEMP_DIR  an empty scratch folder
#        PLENQ_BUILD_DIR   the build folder of the program's bitness
#      A program passes when it exits with 0.
#   3. The script suites of wintests/scripts run through cscript of that bitness.
#   4. regsvr32 /u unregisters both DLLs; the entries must be gone from both registry views.
# Then both bitnesses are registered together and removed one at a time: the other keeps
# working. Prints "wine: N passed, N failed" and fails on any failure.
# PLENQ_WINE_BUILD_PREFIX (default build-win) names the build folders: <prefix>-x86_64, ...
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="$(nproc)"
builds="${PLENQ_WINE_BUILD_PREFIX:-build-win}"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi

for arch in x86_64 i686; do
  cmake -S . -B "$builds-$arch" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" >/dev/null
  cmake --build "$builds-$arch" -j"$jobs"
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

# shellcheck source=../wintests/scripts/run.sh
source "$root/wintests/scripts/run.sh"

loader_of() { if [ "$1" = x86_64 ]; then echo /usr/lib/wine/wine64; else echo wine; fi; }

# Identities of the two servers: DLL | ProgID | CLSID | IID | LIBID | type library version.
servers=(
  "main_library/plenq_zorvik.dll|plenq_zorvik.funct|{5059083E-8F80-464B-878B-28A918AE03FF}|{FE053606-C1BB-4BF4-AAFA-03869E82256C}|{9CF54526-F301-445A-9A36-959E15136849}|1.0"
  "file_writer_library/zorvikRes.dll|zorvikRes.FileSysObj|{C66E508B-F9C8-407F-8FA6-76DB26203E5A}|{A093499C-B678-4424-9FB1-5FADFC41145C}|{B947C06F-AB6D-4CB6-A5BA-9B209ED7A845}|5.0"
)
marshaller="{00020424-0000-0000-C000-000000000046}"
long_prefix='\\?\'

# reg_value LOADER KEY [NAME]: prints a REG_SZ value (the default one without NAME) as the
# reg.exe of LOADER's bitness sees it; fails when the key or value is missing.
reg_value() {
  local out
  if [ -n "${3:-}" ]; then out="$("$1" reg query "$2" /v "$3" 2>/dev/null)" || return 1
  else out="$("$1" reg query "$2" /ve 2>/dev/null)" || return 1; fi
  printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^.*REG_SZ    //p' | head -n 1
}

problems=0
expect_value() {  # expect_value LOADER KEY NAME EXPECTED (compared without regard to case)
  local got
  if ! got="$(reg_value "$1" "$2" "$3")"; then
    echo "    missing: $2 ${3:-(default)}"; problems=$((problems + 1)); return
  fi
  got="${got#"$long_prefix"}"  # Wine may store library paths with a \\?\ prefix
  if [ "${got,,}" != "${4,,}" ]; then
    echo "    $2 ${3:-(default)}: \"$got\", expected \"$4\""; problems=$((problems + 1))
  fi
}
expect_absent() {  # expect_absent LOADER KEY
  if "$1" reg query "$2" >/dev/null 2>&1; then
    echo "    still present ($1): $2"; problems=$((problems + 1))
  fi
}

# check_registered ARCH SERVER: the entries DllRegisterServer writes, in ARCH's view.
check_registered() {
  local arch="$1" loader dll progid clsid iid libid version path platform
  IFS='|' read -r dll progid clsid iid libid version <<<"$2"
  loader="$(loader_of "$arch")"
  path="$(winepath -w "$root/$builds-$arch/$dll" 2>/dev/null)"
  if [ "$arch" = x86_64 ]; then platform=win64; else platform=win32; fi
  problems=0
  expect_value "$loader" "HKCR\\$progid\\CLSID" "" "$clsid"
  expect_value "$loader" "HKCR\\CLSID\\$clsid" "" "$progid"
  expect_value "$loader" "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$path"
  expect_value "$loader" "HKCR\\CLSID\\$clsid\\InprocServer32" ThreadingModel Apartment
  expect_value "$loader" "HKCR\\CLSID\\$clsid\\ProgID" "" "$progid"
  expect_value "$loader" "HKCR\\CLSID\\$clsid\\VERSION" "" "1.0"
  expect_value "$loader" "HKCR\\CLSID\\$clsid\\TypeLib" "" "$libid"
  expect_value "$loader" "HKCR\\Interface\\$iid\\ProxyStubClsid32" "" "$marshaller"
  expect_value "$loader" "HKCR\\Interface\\$iid\\TypeLib" "" "$libid"
  expect_value "$loader" "HKCR\\Interface\\$iid\\TypeLib" Version "$version"
  expect_value "$loader" "HKCR\\TypeLib\\$libid\\$version\\0\\$platform" "" "$path"
  expect_absent "$loader" "HKCR\\TypeLib\\$libid\\$version\\HELPDIR"
  record "$arch/registry after registering $(basename "$dll")" "$problems"
}

# check_unregistered ARCH SERVER [KEEP]: nothing of SERVER left in either view; with KEEP,
# the other bitness is still registered, so only ARCH's own class and type library entries
# must be gone and the other bitness's entries must be intact.
check_unregistered() {
  local arch="$1" keep="${3:-}" dll progid clsid iid libid version platform view
  IFS='|' read -r dll progid clsid iid libid version <<<"$2"
  problems=0
  if [ -n "$keep" ]; then
    if [ "$arch" = x86_64 ]; then platform=win64; else platform=win32; fi
    expect_absent "$(loader_of "$arch")" "HKCR\\CLSID\\$clsid"
    expect_absent "$(loader_of "$arch")" "HKCR\\TypeLib\\$libid\\$version\\0\\$platform"
  else
    for view in /usr/lib/wine/wine64 wine; do
      expect_absent "$view" "HKCR\\$progid"
      expect_absent "$view" "HKCR\\CLSID\\$clsid"
      expect_absent "$view" "HKCR\\Interface\\$iid"
      expect_absent "$view" "HKCR\\TypeLib\\$libid"
    done
  fi
  record "$arch/registry after unregistering $(basename "$dll")" "$problems"
}

# regsvr32_all ARCH [/u]: registers (or unregisters) both DLLs of ARCH.
regsvr32_all() {
  local arch="$1" undo="${2:-}" server dll status
  for server in "${servers[@]}"; do
    dll="${server%%|*}"
    status=0
    # shellcheck disable=SC2086
    timeout 120 "$(loader_of "$arch")" regsvr32 /s $undo \
      "$(winepath -w "$root/$builds-$arch/$dll" 2>/dev/null)" </dev/null >/dev/null 2>&1 ||
      status=$?
    record "$arch/regsvr32 ${undo:+$undo }$(basename "$dll")" "$status"
  done
}

corpus_w="$(winepath -w "$root/../shared/corpus" 2>/dev/null)"
for arch in x86_64 i686; do
  loader="$(loader_of "$arch")"
  build="$root/$builds-$arch"
  build_w="$(winepath -w "$build" 2>/dev/null)"

  regsvr32_all "$arch"
  for server in "${servers[@]}"; do check_registered "$arch" "$server"; done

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

  mkdir -p "$work/scripts-$arch"
  run_script_suite "$arch/scripts" "$loader" "$work/scripts-$arch"

  regsvr32_all "$arch" /u
  for server in "${servers[@]}"; do check_unregistered "$arch" "$server"; done
done

# Both bitnesses side by side: removing the 32-bit DLLs leaves the 64-bit ones working.
regsvr32_all i686
regsvr32_all x86_64
regsvr32_all i686 /u
for server in "${servers[@]}"; do
  check_unregistered i686 "$server" keep
  check_registered x86_64 "$server"
done
mkdir -p "$work/scripts-both"
run_script_suite "x86_64/scripts after removing the 32-bit DLLs" /usr/lib/wine/wine64 \
  "$work/scripts-both"
regsvr32_all x86_64 /u
for server in "${servers[@]}"; do check_unregistered x86_64 "$server"; done

wineserver -w
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
