#!/usr/bin/env bash
# Tests of the JavaScript package as its users get it: builds it (scripts/build-wasm.sh),
# installs build-wasm/plenq-VERSION.tgz with npm, offline, into a scratch folder, and runs
# js/tests/ with Node's test runner against that installation, beside the native tool of
# BUILD (default build/, as scripts/test.sh makes it). The browser test needs chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$(cd "${1:-build}" && pwd)"
[ -x "$build/cli/plenq-zorvik" ] || { echo "wasm-tests.sh: no tool in $build (build it first)" >&2; exit 1; }

bash scripts/build-wasm.sh
version="$(sed -n 's/^project(plenq_zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

app="$(mktemp -d /tmp/plenq-js-app.XXXXXX)"
trap 'rm -rf "$app"' EXIT
# A cache of its own, empty: the install must need nothing from the registry.
(cd "$app" && npm install --offline --no-audit --no-fund --silent --cache "$app/.npm" \
  "$root/build-wasm/plenq-$version.tgz")
size="$(stat -c %s "build-wasm/plenq-$version.tgz")"
echo "wasm-tests.sh: installed plenq-$version.tgz ($size bytes) into $app"

PLENQ_JS_APP="$app" PLENQ_TOOL="$build/cli/plenq-zorvik" node --test js/tests/
