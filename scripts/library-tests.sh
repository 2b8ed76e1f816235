#!/usr/bin/env bash
# Uses the library as programs outside the project do, from a build folder configured with
# -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr (scripts/test.sh makes build/ so):
#   1. cmake --install into a scratch prefix: the public headers only, libplenq.so.1 exporting
#      only the public interface, the CMake package and the pkg-config file;
#   2. examples/consumer built against it through find_package, and the C test program
#      through pkg-config;
#   3. examples/consumer built with the project's sources through add_subdirectory;
#   4. the Debian package made by CPack, installed with dpkg -i, then the tool's --version,
#      the consumer, the C test program and the Python module against the installed package.
# The package is installed into a scratch root (dpkg --root) so that runs beside each other
# and the machine's own /usr stay apart; with CI=true as root it is installed for real and
# removed again. Ends with "library: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$(cd "${1:-build}" && pwd)"
jobs="$(nproc)"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
scratch="$(mktemp -d /tmp/plenq-library.XXXXXX)"
system_package=""
cleanup() {
  if [ -n "$system_package" ]; then dpkg -r plenq-zorvik >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, counts and reports the outcome
  local name="$1"
  shift
  if "$@" >"$scratch/last.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/     /' "$scratch/last.log" | tail -n 30
  fi
}

sample="$root/samples/sample.rtf"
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

# The list of exported symbols: the C functions, the plenq C++ API, nothing else.
exports_are_public() {
  local extra
  extra="$(nm -D --defined-only "$1" | c++filt | awk '{ $1 = ""; $2 = ""; print }' |
    sed 's/^ *//; s/@@PLENQ_1$//' |
    grep -Ev '^PLENQ_1$|^plenq_(rtf_to_html|rtf_to_html5|rtf_to_text|code128|decompress_rtf|compress_rtf|deencapsulate|read_msg|free_message|free|version)$|^plenq::|^(typeinfo|typeinfo name|vtable) for plenq::(RunTimeError|FormatError)$' || true)"
  [ -z "$extra" ] || { echo "unexpected exports:"; echo "$extra"; return 1; }
  nm -D --defined-only "$1" | grep -q ' T plenq_rtf_to_html@@PLENQ_1$'
}

configure_consumer() {  # configure_consumer BUILD_DIR CMAKE_ARGS...
  local dir="$1"
  shift
  cmake -S "$root/examples/consumer" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release "$@" &&
    cmake --build "$dir" -j"$jobs"
}

echo "== install tree"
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
export PKG_CONFIG_PATH="$libdir/pkgconfig"
check "pkg-config knows the package" \
  bash -c "pkg-config --modversion plenq_zorvik | grep -qx '$(sed -n 's/^project(plenq_zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)'"
check "C program builds (pkg-config)" bash -c \
  "cc -std=c11 -Wall -Wextra -Werror '$root/library/tests/c_api_test.c' -o '$scratch/c_api_test' \
     \$(pkg-config --cflags --libs plenq_zorvik)"
check "C program runs (pkg-config)" env LD_LIBRARY_PATH="$libdir" "$scratch/c_api_test" "$sample"
unset PKG_CONFIG_PATH

echo "== examples/consumer through add_subdirectory"
check "consumer builds (add_subdirectory)" configure_consumer "$scratch/subdir" \
  -DPLENQ_SOURCE_DIR="$root"
check "consumer converts (add_subdirectory)" consumer_works "$scratch/subdir"
check "no tests or tool built for the consumer" \
  bash -c "! find '$scratch/subdir' -name 'converter_tests' -o -name 'plenq-zorvik' | grep -q ."

echo "== Debian package"
check "cpack -G DEB" bash -c "cd '$build' && cpack -G DEB -B '$scratch/package'"
deb="$(find "$scratch/package" -maxdepth 1 -name 'plenq-zorvik_*.deb' | head -n 1)"
check "package contents" bash -c "dpkg-deb -c '$deb' > '$scratch/contents.txt' &&
  grep -q './usr/bin/plenq-zorvik\$' '$scratch/contents.txt' &&
  grep -q '/libplenq.so.1 ' '$scratch/contents.txt' &&
  grep -q './usr/include/plenq/converter.h\$' '$scratch/contents.txt' &&
  grep -q '/pkgconfig/plenq_zorvik.pc\$' '$scratch/contents.txt' &&
  grep -q '/cmake/plenq_zorvik/plenq_zorvikConfig.cmake\$' '$scratch/contents.txt' &&
  grep -q '/dist-packages/plenq/_plenq\.' '$scratch/contents.txt' &&
  grep -q '/dist-packages/plenq/__init__\.pyi\$' '$scratch/contents.txt' &&
  grep -q './usr/share/doc/plenq-zorvik/copyright\$' '$scratch/contents.txt' &&
  { ! grep -q '/man/' '$scratch/contents.txt' || grep -q '/man1/plenq-zorvik.1' '$scratch/contents.txt'; }"
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  dest=""
  check "dpkg -i" dpkg -i "$deb"
  system_package=1
else
  dest="$scratch/root"
  mkdir -p "$dest/var/lib/dpkg/info" "$dest/var/lib/dpkg/updates"
  touch "$dest/var/lib/dpkg/status"
  # The scratch root has no record of the system's packages, so dependencies cannot be met.
  check "dpkg -i (scratch root)" dpkg --root="$dest" --force-depends --force-not-root \
    --force-script-chrootless --log=/dev/null -i "$deb"
fi
installed_lib="$(dirname "$(find "$dest/usr/lib" -name 'libplenq.so.1' | head -n 1)")"
run_installed() { env LD_LIBRARY_PATH="$installed_lib" "$@"; }
check "installed plenq-zorvik --version" bash -c \
  "LD_LIBRARY_PATH='$installed_lib' '$dest/usr/bin/plenq-zorvik' --version | grep -q '$(sed -n 's/^project(plenq_zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)'"
check "installed plenq-zorvik converts" bash -c \
  "'$dest/usr/bin/plenq-zorvik' html '$sample' | cmp - <(cat '$scratch/expected.html'; echo)"
check "consumer builds (package)" configure_consumer "$scratch/consumer-deb" \
  -DCMAKE_PREFIX_PATH="${dest:-/}/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
check "consumer converts (package)" run_installed bash -c "$(declare -f consumer_works);
  sample='$sample' scratch='$scratch' consumer_works '$scratch/consumer-deb'"
check "Python module (package)" run_installed env \
  PYTHONPATH="$(dirname "$(find "$dest/usr/lib" -path '*dist-packages/plenq' | head -n 1)")" \
  /usr/bin/python3 -c "import plenq, sys
html = plenq.rtf_to_html(open('$sample', 'rb').read())
sys.exit(html != open('$scratch/expected.html', encoding='utf-8').read())"

echo "library: $passed passed, $failed failed"
[ "$failed" = 0 ]
