#!/usr/bin/env bash
# Uses the library as programs outside the project do, in each of the ways it is installed:
#   1. the static library alone (the default build, made here in a scratch folder): cmake
#      --install, the C test program through a plain `pkg-config --cflags --libs`, and
#      examples/consumer through find_package;
#   2. the shared library, from a build folder configured with -DBUILD_SHARED_LIBS=ON
#      -DCMAKE_INSTALL_PREFIX=/usr (scripts/test.sh makes build/ so): the public headers only,
#      libplenq.so.1 exporting only the public interface, the same two programs;
#   3. examples/consumer built with the project's sources through add_subdirectory;
#   4. the Debian packages (scripts/package-debian.sh): lintian, then all four installed with
#      dpkg -i, the tool, the C program (pkg-config), the consumer (find_package) and the
#      Python module used from them, and dpkg -r leaving nothing behind.
# The packages are installed into a scratch root (dpkg --root) so that runs beside each other
# and the machine's own /usr stay apart; with CI=true as root they are installed for real and
# removed again. Ends with "library: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$(cd "${1:-build}" && pwd)"
jobs="$(nproc)"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
scratch="$(mktemp -d /tmp/plenq-library.XXXXXX)"
system_packages=()
cleanup() {
  if [ "${#system_packages[@]}" -gt 0 ]; then dpkg -r "${system_packages[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

source "$root/scripts/checks.sh"

sample="$root/samples/sample.rtf"
version="$(sed -n 's/^project(plenq_zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
# The library gives the conversion's bytes; the tool ends them with a line end.
"$build/cli/plenq-zorvik" html "$sample" | perl -0777 -pe 's/\r?\n\z//' >"$scratch/expected.html"
"$build/cli/plenq-zorvik" html --options +CR "$sample" | perl -0777 -pe 's/\r?\n\z//' \
  >"$scratch/expected-cr.html"

# consumer_works DIR: the consumer built in DIR converts the sample as the tool does.
consumer_works() {
  "$1/rtf2html" "$sample" >"$scratch/got.html" && cmp "$scratch/expected.html" "$scratch/got.html" &&
    "$1/rtf2html" "$sample" +CR >"$scratch/got.html" &&
    cmp "$scratch/expected-cr.html" "$scratch/got.html" &&
    { "$1/rtf2html" "$sample" +F=40000 2>"$scratch/err.txt"; [ $? = 3 ]; } &&
    grep -qx 'rtf2html: error 6: Overflow' "$scratch/err.txt"
}

# The list of exported symbols: the C functions of plenq.h, the plenq C++ API, nothing else.
exports_are_public() {
  local extra c_functions
  c_functions="$(grep -oE '\bplenq_[a-z0-9_]+ *\(' "$root/include/plenq/plenq.h" | tr -d ' (' |
    sort -u | paste -sd'|')"
  extra="$(nm -D --defined-only "$1" | c++filt | awk '{ $1 = ""; $2 = ""; print }' |
    sed 's/^ *//; s/@@PLENQ_1$//' |
    grep -Ev "^PLENQ_1\$|^($c_functions)\$|^plenq::|^(typeinfo|typeinfo name|vtable) for plenq::[A-Za-z]+Error\$" ||
    true)"
  [ -z "$extra" ] || { echo "unexpected exports:"; echo "$extra"; return 1; }
  nm -D --defined-only "$1" | grep -q ' T plenq_rtf_to_html@@PLENQ_1$'
}

configure_consumer() {  # configure_consumer BUILD_DIR CMAKE_ARGS...
  local dir="$1"
  shift
  cmake -S "$root/examples/consumer" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release "$@" &&
    cmake --build "$dir" -j"$jobs"
}

# c_program_works PKG_CONFIG_ENV...: the C test program built with the flags of a plain
# `pkg-config --cflags --libs plenq_zorvik` (pkg-config run in the environment given), then run.
c_program_works() {
  local flags
  # shellcheck disable=SC2086 # the flags are words
  flags="$(env "$@" pkg-config --cflags --libs plenq_zorvik)" &&
    echo "flags: $flags" &&
    cc -std=c11 -Wall -Wextra -Werror "$root/library/tests/c_api_test.c" -o "$scratch/c_api_test" \
      $flags &&
    env LD_LIBRARY_PATH="$(echo "$flags" | sed -n 's/.*-L\([^ ]*\).*/\1/p')" \
      "$scratch/c_api_test" "$sample"
}

echo "== the static library alone (the default build)"
static="$scratch/static"
check "static build" bash -c "cmake -S '$root' -B '$scratch/static-build' ${gen[*]} \
    -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_TESTS=OFF -DPLENQ_BUILD_PYTHON=OFF >/dev/null &&
  cmake --build '$scratch/static-build' -j$jobs >/dev/null &&
  cmake --install '$scratch/static-build' --prefix '$static' >/dev/null"
static_lib="$(dirname "$(find "$static" -name 'libplenq.a' | head -n 1)")"
check "only libplenq.a installed" bash -c "[ -f '$static_lib/libplenq.a' ] &&
  [ -z \"\$(find '$static' -name 'libplenq.so*')\" ]"
check "C program builds and runs (pkg-config, static)" c_program_works \
  PKG_CONFIG_PATH="$static_lib/pkgconfig"
check "consumer builds (find_package, static)" configure_consumer "$scratch/consumer-static" \
  -DCMAKE_PREFIX_PATH="$static"
check "consumer converts (find_package, static)" consumer_works "$scratch/consumer-static"

echo "== the shared library"
prefix="$scratch/prefix"
check "cmake --install" cmake --install "$build" --prefix "$prefix"
libdir="$(cd "$prefix" && dirname "$(find . -name 'libplenq.so.1' | head -n 1)")"
libdir="$prefix/${libdir#./}"
check "installed files" test -f "$libdir/libplenq.so.1" -a -L "$libdir/libplenq.so" \
  -a -f "$prefix/include/plenq/converter.h" -a -f "$prefix/include/plenq/plenq.h" \
  -a -f "$prefix/include/plenq/version.h" -a -f "$libdir/pkgconfig/plenq_zorvik.pc" \
  -a -f "$libdir/cmake/plenq_zorvik/plenq_zorvikConfig.cmake" \
  -a -f "$libdir/cmake/plenq_zorvik/plenq_zorvikConfigVersion.cmake"
check "only public headers installed" \
  bash -c "[ -z \"\$(find '$prefix/include' -type f ! -path '*/include/plenq/*.h')\" ] &&
           ! grep -rlE '#include \"(common|converter|plaintext|barcode|settings)/' '$prefix/include'"
check "each header compiles on its own (C++17; plenq.h also as C99)" bash -c "
  for h in '$prefix'/include/plenq/*.h; do
    echo \"#include <plenq/\$(basename \$h)>\" |
      c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -I'$prefix/include' -x c++ -fsyntax-only - ||
      exit 1
  done
  echo '#include <plenq/plenq.h>' |
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I'$prefix/include' -x c -fsyntax-only -"
check "libplenq.so exports only the public interface" exports_are_public "$libdir/libplenq.so.1"

echo "== examples/consumer through find_package"
check "consumer builds (find_package)" configure_consumer "$scratch/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix"
check "consumer converts (find_package)" consumer_works "$scratch/consumer"

echo "== C program through pkg-config"
check "pkg-config knows the package" \
  bash -c "PKG_CONFIG_PATH='$libdir/pkgconfig' pkg-config --modversion plenq_zorvik |
    grep -qx '$version'"
check "C program builds and runs (pkg-config, shared)" c_program_works \
  PKG_CONFIG_PATH="$libdir/pkgconfig"

echo "== examples/consumer through add_subdirectory"
check "consumer builds (add_subdirectory)" configure_consumer "$scratch/subdir" \
  -DPLENQ_SOURCE_DIR="$root"
check "consumer converts (add_subdirectory)" consumer_works "$scratch/subdir"
check "no tests or tool built for the consumer" \
  bash -c "! find '$scratch/subdir' -name 'converter_tests' -o -name 'plenq-zorvik' | grep -q ."

echo "== Debian packages"
packages="$scratch/packages"
check "scripts/package-debian.sh" env PLENQ_DEB_BUILD="$scratch/deb-build" \
  bash "$root/scripts/package-debian.sh" "$packages"
names=(libplenq1 libplenq-dev plenq-zorvik python3-plenq)
debs=()
for name in "${names[@]}"; do debs+=("$(find "$packages" -name "${name}_*.deb" | head -n 1)"); done
check "four packages" bash -c "[ \$(ls '$packages'/*.deb | wc -l) = 4 ] && ls ${debs[*]} >/dev/null"
check "package contents" bash -c "
  has() { dpkg-deb -c \"\$1\" | awk '{ print \$6 }' | grep -qE \"\$2\" || { echo \"\$1: no \$2\"; exit 1; }; }
  has ${debs[0]} '^\./usr/lib/[a-z0-9_]+-linux-gnu[a-z]*/libplenq\.so\.1\.'
  has ${debs[1]} '^\./usr/lib/[a-z0-9_]+-linux-gnu[a-z]*/libplenq\.a\$'
  has ${debs[1]} '^\./usr/include/plenq/converter\.h\$'
  has ${debs[1]} '/pkgconfig/plenq_zorvik\.pc\$'
  has ${debs[1]} '/cmake/plenq_zorvik/plenq_zorvikConfig\.cmake\$'
  has ${debs[2]} '^\./usr/bin/plenq-zorvik\$'
  has ${debs[2]} '^\./usr/share/man/man1/plenq-zorvik\.1\.gz\$'
  has ${debs[3]} '/dist-packages/plenq/_plenq\.'
  has ${debs[3]} '/dist-packages/plenq/__init__\.pyi\$'
  for deb in ${debs[*]}; do
    name=\$(dpkg-deb -f \$deb Package)
    has \$deb \"^\\./usr/share/doc/\$name/copyright\\\$\"
    has \$deb \"^\\./usr/share/doc/\$name/changelog\\.Debian\\.gz\\\$\"
  done
  dpkg-deb -f ${debs[1]} Depends | grep -qx 'libplenq1 (= [0-9.]*-[0-9]*)'"
if command -v lintian >/dev/null; then
  # The one warning left: a package never uploaded to Debian closes no ITP bug.
  check "lintian: no error, no warning" lintian --fail-on error,warning \
    --suppress-tags initial-upload-closes-no-bugs "${debs[@]}"
fi
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  dest=""
  check "dpkg -i" dpkg -i "${debs[@]}"
  system_packages=("${names[@]}")
  dpkg_root=()
else
  dest="$scratch/root"
  mkdir -p "$dest/var/lib/dpkg/info" "$dest/var/lib/dpkg/updates"
  touch "$dest/var/lib/dpkg/status"
  # The scratch root has no record of the system's packages, so dependencies cannot be met.
  dpkg_root=(--root="$dest" --force-depends --force-not-root --force-script-chrootless
             --log=/dev/null)
  check "dpkg -i (scratch root)" dpkg "${dpkg_root[@]}" -i "${debs[@]}"
fi
installed_files="$(dpkg "${dpkg_root[@]}" -L "${names[@]}" 2>/dev/null | sort -u)"
installed_lib="$(dirname "$(find "$dest/usr/lib" -name 'libplenq.so.1' | head -n 1)")"
run_installed() { env LD_LIBRARY_PATH="$installed_lib" "$@"; }
check "installed plenq-zorvik --version" bash -c \
  "LD_LIBRARY_PATH='$installed_lib' '$dest/usr/bin/plenq-zorvik' --version | grep -q '$version'"
check "installed plenq-zorvik converts" bash -c \
  "'$dest/usr/bin/plenq-zorvik' html '$sample' | cmp - <(cat '$scratch/expected.html'; echo)"
check "C program builds and runs (pkg-config, packages)" c_program_works \
  PKG_CONFIG_PATH="$installed_lib/pkgconfig" ${dest:+PKG_CONFIG_SYSROOT_DIR="$dest"}
check "consumer builds (packages)" configure_consumer "$scratch/consumer-deb" \
  -DCMAKE_PREFIX_PATH="${dest:-/}/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
check "consumer converts (packages)" run_installed bash -c "$(declare -f consumer_works);
  sample='$sample' scratch='$scratch' consumer_works '$scratch/consumer-deb'"
check "Python module (packages)" env \
  PYTHONPATH="$(dirname "$(find "$dest/usr/lib" -path '*dist-packages/plenq' | head -n 1)")" \
  /usr/bin/python3 -c "import plenq, sys
html = plenq.rtf_to_html(open('$sample', 'rb').read())
sys.exit(html != open('$scratch/expected.html', encoding='utf-8').read())"
check "dpkg -r leaves nothing behind" bash -c "dpkg ${dpkg_root[*]} -r ${names[*]} >/dev/null &&
  left=\$(echo '$installed_files' | while read -r f; do
    [ -n \"\$f\" ] && [ -e \"$dest\$f\" ] && [ ! -d \"$dest\$f\" ] && echo \"\$f\"; done)
  [ -z \"\$left\" ] || { echo \"left behind: \$left\"; exit 1; }"
system_packages=()

echo "library: $passed passed, $failed failed"
[ "$failed" = 0 ]
