#!/usr/bin/env bash
# Builds the Windows DLLs and test programs for both bitnesses with MinGW-w64 and tests them
# under a fresh, headless Wine prefix, one bitness after the other:
#   1. regsvr32 registers plenq_zorvik.dll and zorvikRes.dll; the registry entries are checked.
#   2. Every build-win-<arch>/**/*_wintest.exe runs under the Wine of its bitness with these
#      environment variables (Windows paths), those that need no registered server through
#      ctest (plenq_add_wine_test in CMakeLists.txt), with the C API's test:
#        PLENQ_CORPUS_DIR  the shared corpus folder     PLENQ_TEMP_DIR  an empty scratch folder
#        PLENQ_BUILD_DIR   the build folder of the program's bitness
#      A program passes when it exits with 0.
#   3. The script suites of wintests/scripts run through cscript of that bitness.
#   4. regsvr32 /u unregisters both DLLs; the entries must be gone from both registry views.
# Then both bitnesses are registered together and removed one at a time: the other keeps
# working. Last, with nothing registered, the release folder of scripts/package-windows.sh is
# installed every other way (registration-free, regsvr32 per user, install.cmd, both MSIs with
# an upgrade), each followed by a client or the script suites, each removal by a search for
# anything left (wintests/install/install_checks.sh).
# Prints "wine: N passed, N failed" and fails on any failure.
# --soak SECONDS runs the soak program (wintests/stress) for SECONDS per threading model
# instead of its default 30.
# PLENQ_WINE_BUILD_PREFIX (default build-win) names the build folders: <prefix>-x86_64, ...
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="$(nproc)"
builds="${PLENQ_WINE_BUILD_PREFIX:-build-win}"
soak_seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --soak)
      soak_seconds="${2:-}"
      shift 2 || true
      ;;
    *)
      echo "usage: $0 [--soak SECONDS]" >&2
      exit 2
      ;;
  esac
done
case "$soak_seconds" in
  '' | *[!0-9]*)
    echo "--soak needs a whole number of seconds" >&2
    exit 2
    ;;
esac
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi

for arch in x86_64 i686; do
  cmake -S . -B "$builds-$arch" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" >/dev/null
  cmake --build "$builds-$arch" -j"$jobs"
done
# The release folder, from the same builds: its installers are tried at the end.
bash scripts/package-windows.sh >/dev/null
release="$root/dist/plenq_zorvik-$(tr -d '\r\n' <"$builds-x86_64/component/product-version.txt")-windows"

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
# shellcheck disable=SC1003 # the literal prefix \\?\ of long Windows paths
long_prefix='\\?\'

# Registry checks, answered by registry_lookup.exe of each bitness in one process (each reg.exe
# under Wine takes a third of a second): queue them with want_value, want_absent and
# want_present, then check_wanted compares every answer (without regard to case) and sets
# `problems` to the number that differ. VIEW is 64 or 32: the registry as a program of that
# bitness sees it.
wanted_specs=()
wanted_answers=()
want_value() {  # want_value VIEW KEY NAME EXPECTED (an empty NAME is the default value)
  wanted_specs+=("$1:$2::$3")
  wanted_answers+=("=$4")
}
want_absent() {  # want_absent VIEW KEY
  wanted_specs+=("$1:$2")
  wanted_answers+=("-")
}
want_present() {  # want_present VIEW KEY
  wanted_specs+=("$1:$2")
  wanted_answers+=("+")
}
check_wanted() {
  local answers=() view arch i got part spec_index
  for view in 64 32; do
    arch=x86_64
    [ "$view" = 32 ] && arch=i686
    part=()
    for i in "${!wanted_specs[@]}"; do
      [ "${wanted_specs[$i]%%:*}" = "$view" ] && part+=("${wanted_specs[$i]#*:}")
    done
    [ "${#part[@]}" -gt 0 ] || continue
    mapfile -t -O "${#answers[@]}" answers < <("$(loader_of "$arch")" \
      "$root/$builds-$arch/wintests/install/registry_lookup.exe" "${part[@]}" </dev/null |
      tr -d '\r')
  done
  problems=0
  i=0
  for view in 64 32; do
    for spec_index in "${!wanted_specs[@]}"; do
      [ "${wanted_specs[$spec_index]%%:*}" = "$view" ] || continue
      got="${answers[$i]:-(no answer)}"
      i=$((i + 1))
      # Wine may store library paths with a \\?\ prefix.
      if [[ "$got" == "=$long_prefix"* ]]; then got="=${got:${#long_prefix}+1}"; fi
      if [ "${got,,}" != "${wanted_answers[$spec_index],,}" ]; then
        echo "    ${wanted_specs[$spec_index]}: $got, expected ${wanted_answers[$spec_index]}"
        problems=$((problems + 1))
      fi
    done
  done
  wanted_specs=()
  wanted_answers=()
}
view_of() { if [ "$1" = x86_64 ]; then echo 64; else echo 32; fi; }

# check_registered ARCH SERVER [ROOT [PATH [LABEL]]]: the entries DllRegisterServer writes, in
# ARCH's view, under ROOT (default HKCR; HKCU\Software\Classes for a per-user registration),
# naming the DLL at PATH (default the build folder's); LABEL starts the test's name.
check_registered() {
  local arch="$1" root_key="${3:-HKCR}" view dll progid clsid iid libid version path platform
  IFS='|' read -r dll progid clsid iid libid version <<<"$2"
  view="$(view_of "$arch")"
  path="${4:-$(winepath -w "$root/$builds-$arch/$dll" 2>/dev/null)}"
  if [ "$arch" = x86_64 ]; then platform=win64; else platform=win32; fi
  want_value "$view" "$root_key\\$progid\\CLSID" "" "$clsid"
  want_value "$view" "$root_key\\CLSID\\$clsid" "" "$progid"
  want_value "$view" "$root_key\\CLSID\\$clsid\\InprocServer32" "" "$path"
  want_value "$view" "$root_key\\CLSID\\$clsid\\InprocServer32" ThreadingModel Apartment
  want_value "$view" "$root_key\\CLSID\\$clsid\\ProgID" "" "$progid"
  want_value "$view" "$root_key\\CLSID\\$clsid\\VERSION" "" "1.0"
  want_value "$view" "$root_key\\CLSID\\$clsid\\TypeLib" "" "$libid"
  want_value "$view" "$root_key\\Interface\\$iid\\ProxyStubClsid32" "" "$marshaller"
  want_value "$view" "$root_key\\Interface\\$iid\\TypeLib" "" "$libid"
  want_value "$view" "$root_key\\Interface\\$iid\\TypeLib" Version "$version"
  want_value "$view" "$root_key\\TypeLib\\$libid\\$version\\0\\$platform" "" "$path"
  want_absent "$view" "$root_key\\TypeLib\\$libid\\$version\\HELPDIR"
  check_wanted
  record "$arch/${5:-}registry after registering $(basename "$dll")" "$problems"
}

# check_unregistered ARCH SERVER [KEEP]: nothing of SERVER left in either view; with KEEP,
# the other bitness is still registered, so only ARCH's own class and type library entries
# must be gone and the other bitness's entries must be intact.
check_unregistered() {
  local arch="$1" keep="${3:-}" dll progid clsid iid libid version platform view
  IFS='|' read -r dll progid clsid iid libid version <<<"$2"
  if [ -n "$keep" ]; then
    if [ "$arch" = x86_64 ]; then platform=win64; else platform=win32; fi
    want_absent "$(view_of "$arch")" "HKCR\\CLSID\\$clsid"
    want_absent "$(view_of "$arch")" "HKCR\\TypeLib\\$libid\\$version\\0\\$platform"
  else
    for view in 64 32; do
      want_absent "$view" "HKCR\\$progid"
      want_absent "$view" "HKCR\\CLSID\\$clsid"
      want_absent "$view" "HKCR\\Interface\\$iid"
      want_absent "$view" "HKCR\\TypeLib\\$libid"
    done
  fi
  check_wanted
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

  # The programs that need no registered server run through ctest, as a developer runs them
  # (ctest --test-dir build-win-ARCH, under Wine); the others one by one below.
  # (Besides the *_wintest programs ctest has the C API's test; the *_scratch steps make the
  # empty scratch folders.)
  mapfile -t by_ctest < <(ctest --test-dir "$build" -N |
    sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p' | grep -v '_scratch$')
  ctest --test-dir "$build" -j4 --output-on-failure </dev/null >"$work/ctest.txt" 2>&1 ||
    sed 's/^/    /' "$work/ctest.txt" | tail -n 80
  for program in "${by_ctest[@]}"; do
    status=1
    grep -Eq "Test +#[0-9]+: $program \.+ +Passed" "$work/ctest.txt" && status=0
    record "$arch/$program" "$status"
  done

  while IFS= read -r exe; do
    name="$arch/$(basename "$exe" .exe)"
    if [[ " ${by_ctest[*]} " == *" $(basename "$exe" .exe) "* ]]; then continue; fi
    scratch="$work/tmp-$(basename "$exe" .exe)-$arch"
    mkdir -p "$scratch"
    status=0
    PLENQ_CORPUS_DIR="$corpus_w" PLENQ_BUILD_DIR="$build_w" \
      PLENQ_TEMP_DIR="$(winepath -w "$scratch" 2>/dev/null)" PLENQ_SOAK_SECONDS="$soak_seconds" \
      timeout $((900 + 2 * soak_seconds)) "$loader" "$exe" </dev/null >"$work/out.txt" 2>&1 ||
      status=$?
    # The stress programs' figures (calls per second, growth per thread) go to the log.
    case "$exe" in
      */stress/*) sed 's/^/    /' "$work/out.txt" | tail -n 60 ;;
      *) if [ "$status" -ne 0 ]; then sed 's/^/    /' "$work/out.txt" | tail -n 60; fi ;;
    esac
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

# Every other way of installing, from the release folder, now that nothing is registered.
# shellcheck source=../wintests/install/install_checks.sh
source "$root/wintests/install/install_checks.sh"
run_install_checks "$release" "$work"

wineserver -w
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
