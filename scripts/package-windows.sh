#!/usr/bin/env bash
# Builds the DLLs of both bitnesses (Release, MinGW-w64) and makes the Windows release:
#   dist/plenq_zorvik-VERSION-windows/
#     x86/, x64/                      plenq_zorvik.dll, zorvikRes.dll and their assembly manifests
#     plenq_zorvik-VERSION-x86.msi    the 32-bit DLLs
#     plenq_zorvik-VERSION-x64.msi    both bitnesses, for 64-bit Windows
#     install.cmd, uninstall.cmd      regsvr32 of the right bitness, per machine or with /user
#     check.vbs                       smoke test of an installation
#     example-app.exe.manifest        application manifest for registration-free use
#     README-windows.txt, SHA256SUMS
#   dist/plenq_zorvik-VERSION-windows.zip
# VERSION is the project's version (CMakeLists.txt). Needs MinGW-w64, widl, wixl and msitools,
# zip (scripts/setup.sh --windows).
#   scripts/package-windows.sh                    everything above
#   scripts/package-windows.sh --msi VERSION DIR  only the two packages, labelled VERSION, from
#                                                 the DLLs built before (to try upgrades)
# PLENQ_WINE_BUILD_PREFIX (default build-win) names the build folders, as in wine-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
builds="${PLENQ_WINE_BUILD_PREFIX:-build-win}"
wxs="$root/packaging/windows/plenq_zorvik.wxs"
servers=(main_library/plenq_zorvik file_writer_library/zorvikRes)
declare -A folder_of=([i686]=x86 [x86_64]=x64)

# make_msi ARCH VERSION RELEASE OUT: the package of ARCH (x86 or x64) from the DLLs in RELEASE.
make_msi() {
  local arch="$1" version="$2" release="$3" out="$4" includes code
  includes="$(mktemp -d)"
  for build in i686 x86_64; do
    for server in "${servers[@]}"; do
      cp "$root/$builds-$build/$server.wxi" "$includes/$(basename "$server")-${folder_of[$build]}.wxi"
    done
  done
  # wixl takes the sources relative to the working folder.
  (cd "$release" && wixl -a "$arch" -D Version="$version" -D Arch="$arch" -I "$includes" \
    -o "$out" "$wxs")
  rm -rf "$includes"
  # wixl cannot mark the upgrade of an older version as including the same version; without
  # it a rebuilt package of one version would install beside the first instead of over it.
  code="$(msiinfo export "$out" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" {print $2}')"
  msibuild "$out" -q "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'" \
    -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('$code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
}

# Text files keep Windows line ends in the release.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }

if [ "${1:-}" = "--msi" ]; then
  version="$2"
  out="$(mkdir -p "$3" && cd "$3" && pwd)"
  stage="$(mktemp -d)"
  for build in i686 x86_64; do
    mkdir -p "$stage/${folder_of[$build]}"
    for server in "${servers[@]}"; do
      cp "$root/$builds-$build/$server.dll" "$root/$builds-$build/$server.manifest" \
        "$stage/${folder_of[$build]}/"
    done
  done
  for arch in x86 x64; do make_msi "$arch" "$version" "$stage" "$out/plenq_zorvik-$version-$arch.msi"; done
  rm -rf "$stage"
  exit 0
fi

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
for build in x86_64 i686; do
  cmake -S . -B "$builds-$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$build.cmake" >/dev/null
  cmake --build "$builds-$build" -j"$(nproc)" --target plenq_zorvik_dll zorvikRes_dll
done

version="$(tr -d '\r\n' <"$builds-x86_64/component/product-version.txt")"
name="plenq_zorvik-$version-windows"
release="$root/dist/$name"
rm -rf "$release" "$root/dist/$name.zip"
mkdir -p "$release"
for build in i686 x86_64; do
  mkdir -p "$release/${folder_of[$build]}"
  for server in "${servers[@]}"; do
    cp "$builds-$build/$server.dll" "$builds-$build/$server.manifest" "$release/${folder_of[$build]}/"
  done
done
for file in install.cmd uninstall.cmd check.vbs example-app.exe.manifest; do
  crlf "packaging/windows/$file" "$release/$file"
done
sed "s/@VERSION@/$version/g" packaging/windows/README-windows.txt >"$release/README-windows.tmp"
crlf "$release/README-windows.tmp" "$release/README-windows.txt"
rm "$release/README-windows.tmp"
for arch in x86 x64; do make_msi "$arch" "$version" "$release" "$release/plenq_zorvik-$version-$arch.msi"; done

# shellcheck disable=SC2094 # the list leaves SHA256SUMS out
(cd "$release" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)
(cd "$root/dist" && zip -q -r -X "$name.zip" "$name")
echo "package-windows.sh: dist/$name/ and dist/$name.zip"
