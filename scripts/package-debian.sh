#!/usr/bin/env bash
# Builds the Debian packages into OUT (default dist/debian): libplenq1 (the shared library),
# libplenq-dev (headers, static library, CMake and pkg-config files), plenq-zorvik (the tool,
# its manual and completion) and python3-plenq (the module for Debian's python3), from a
# build of their own in build-deb/ (PLENQ_DEB_BUILD names another; Release, prefix /usr, both
# libraries, Debian's hardening flags from dpkg-buildflags).
# The maintainer is DEBFULLNAME and DEBEMAIL when set, else the git identity of the tree, or
# -DPLENQ_PACKAGE_MAINTAINER="Name <address>" among the extra CMake arguments.
#   scripts/package-debian.sh [OUT [CMAKE_ARGS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mkdir -p "${1:-dist/debian}" && cd "${1:-dist/debian}" && pwd)"
shift || true
build="${PLENQ_DEB_BUILD:-build-deb}"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_SHARED_LIBS=ON -DPLENQ_BOTH_LIBRARIES=ON -DPLENQ_DEBIAN_PACKAGES=ON \
  -DPLENQ_BUILD_TESTS=OFF -DPython3_EXECUTABLE=/usr/bin/python3 \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j"${PLENQ_JOBS:-$(nproc)}"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$PWD/packages" >/dev/null)

# The library package takes ldconfig through its trigger: CPack's maintainer scripts, which
# only call ldconfig, go.
for deb in "$build"/packages/libplenq[0-9]*_*.deb; do
  tree="$(mktemp -d)"
  dpkg-deb -R "$deb" "$tree"
  for script in postinst postrm; do
    # shellcheck disable=SC2016 # a pattern, not an expansion
    if [ -f "$tree/DEBIAN/$script" ] && ! grep -qvE \
      '^\s*(#!/bin/sh|set -e|ldconfig|if \[ "\$1" = "[a-z]+" \]; then|fi)?\s*$' "$tree/DEBIAN/$script"; then
      rm "$tree/DEBIAN/$script"
    fi
  done
  dpkg-deb --root-owner-group -b "$tree" "$deb" >/dev/null
  rm -rf "$tree"
done
rm -f "$out"/*.deb
cp "$build"/packages/*.deb "$out/"
ls "$out"/*.deb
