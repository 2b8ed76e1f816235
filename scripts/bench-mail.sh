#!/usr/bin/env bash
# Benchmark of the mail readers against the Node peers, all measured in this run:
#   1. decompression and de-encapsulation on one thread, in MB of RTF per second, on the
#      bodies of ../shared/corpus-email, against @kenjiuno/decompressrtf and rtf-stream-parser;
#   2. a folder of 10,000 messages (the corpus's messages, hard-linked over and over) through
#      `plenq-zorvik html5 -r` on all cores, against the pipeline of @kenjiuno/msgreader,
#      @kenjiuno/decompressrtf and rtf-stream-parser in Node.
#   scripts/bench-mail.sh [--messages N] [--seconds S]
# The Node packages are installed with npm into a scratch folder that is removed at the end;
# they are never dependencies of the project. Needs: cmake, g++, node and npm.
set -euo pipefail
cd "$(dirname "$0")/.."
messages=10000
seconds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --messages) messages="$2"; shift ;;
    --seconds) seconds="$2"; shift ;;
    *) echo "bench-mail.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
corpus="${PLENQ_SHARED_DIR:-$PWD/../shared}/corpus-email"
[ -d "$corpus" ] || { echo "bench-mail.sh: no mail corpus at $corpus" >&2; exit 1; }
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "bench-mail.sh: $tool is missing" >&2; exit 1; }
done

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build-bench "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_BENCH=ON \
  -DPLENQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j8 --target mail_bench plenq-zorvik >/dev/null
tool="$PWD/build-bench/cli/plenq-zorvik"

work="$(mktemp -d /tmp/plenq-bench-mail.XXXXXX)"
trap 'rm -rf "$work"' EXIT
echo "== installing the Node peers into a scratch folder"
(cd "$work" && npm install --silent --no-audit --no-fund --prefix "$work/peers" \
  @kenjiuno/msgreader @kenjiuno/decompressrtf rtf-stream-parser >/dev/null)
export NODE_PATH="$work/peers/node_modules"
peers() { node "$PWD/bench/mail_peers.js" "$@"; }

echo "== one thread, bodies of $corpus"
build-bench/bench/mail_bench "$corpus" "$work/data" "$seconds" | tee "$work/ours"
peers rates "$work/data" "$seconds" | sed 's/^/peer /' | tee "$work/theirs"
for what in decompression de-encapsulation; do
  ours=$(sed -n "s/^$what: \([0-9.]*\).*/\1/p" "$work/ours")
  theirs=$(sed -n "s/^peer $what: \([0-9.]*\).*/\1/p" "$work/theirs")
  awk -v w="$what" -v a="$ours" -v b="$theirs" 'BEGIN { printf "%s: %.1fx the peer\n", w, a / b }'
done

echo "== $messages messages through html5 -r ($(nproc) cores) and the Node pipeline"
mkdir -p "$work/folder"
mapfile -t files < <(find "$corpus" -maxdepth 1 -name '*.msg' | sort)
for ((i = 0; i < messages; i++)); do
  ln "${files[i % ${#files[@]}]}" "$work/folder/$(printf %05d "$i").msg" 2>/dev/null ||
    cp "${files[i % ${#files[@]}]}" "$work/folder/$(printf %05d "$i").msg"
done
cat "$work"/folder/* | wc -c | awk '{ printf "folder: %.0f MB\n", $1 / 1e6 }'
# Both read from the page cache.
timed() {  # LABEL COMMAND...: prints and returns the wall seconds
  local start end
  start=$(date +%s%N)
  "${@:2}" >/dev/null 2>"$work/err" || true
  end=$(date +%s%N)
  awk -v l="$1" -v ns="$(( end - start ))" 'BEGIN { printf "%s: %.2f s\n", l, ns / 1e9 }'
}
ours=$(timed "plenq-zorvik html5 -r" "$tool" html5 -r -q -f --out-dir "$work/ours-out" "$work/folder")
echo "$ours"
theirs=$(timed "Node pipeline" peers pipeline "$work/folder" "$work/peer-out")
echo "$theirs"
echo "outputs: $(find "$work/ours-out" -type f | wc -l) ours, $(find "$work/peer-out" -type f | wc -l) the pipeline's ($(cat "$work/err"))"
awk -v a="${ours##*: }" -v b="${theirs##*: }" 'BEGIN { printf "folder: %.1fx the Node pipeline\n", b / a }'
