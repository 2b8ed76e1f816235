#!/usr/bin/env bash
# The JavaScript package against the native tool and against @iarna/rtf-to-html, in one run,
# on generated Word-like documents of 5 and 50 MB (bench/js_bench.mjs prints the table).
#   bash bench/js-bench.sh [--runs N]
# Needs what `scripts/setup.sh --wasm --bench` installs; fetches @iarna/rtf-to-html from the npm
# registry into a scratch folder, beside the package installed from its tarball (the package
# itself never depends on it).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    *) echo "js-bench.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
jobs="$(nproc)"
if [ "$jobs" -gt 8 ]; then jobs=8; fi
cmake -S . -B build-bench "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_BENCH=ON \
  -DPLENQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$jobs" --target plenq-zorvik make_word_like_rtf >/dev/null
bash scripts/build-wasm.sh >/dev/null
version="$(sed -n 's/^project(plenq_zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

work="$(mktemp -d /tmp/plenq-js-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null &&
  npm install --no-audit --no-fund --silent "$root/build-wasm/plenq-$version.tgz" @iarna/rtf-to-html)
# The documents of scripts/bench.sh, with the symbol font read as Windows-1252:
# @iarna/rtf-to-html stops at the first character of a font in the symbol character set.
for mb in 5 50; do
  build-bench/bench/make_word_like_rtf word $(( mb * 1048576 )) |
    sed 's/\\fcharset2 Symbol/\\fcharset0 Symbol/' >"$work/word-$mb.rtf"
done
cp bench/js_bench.mjs "$work/"
cd "$work" && node js_bench.mjs --runs "$runs" --tool "$root/build-bench/cli/plenq-zorvik" \
  word-5.rtf word-50.rtf
