#!/usr/bin/env bash
# Batch conversion of a folder of real documents (default ../shared/corpus, read in place):
#   plenq-zorvik html -r --out-dir with all cores (-j N) and with one (-j 1),
#   a shell loop running plenq-zorvik once per file, and a shell loop running unrtf --html
#   once per file; the same for text beside a loop of unrtf --text.
# Each row is the median wall time of RUNS runs (default 5), the rows taken in turn so that
# the load of a shared machine falls on all of them alike; the last column is the row's time
# divided by that of the batch with all cores.
#   bash bench/batch.sh [FOLDER]        PLENQ_TOOL=path/to/plenq-zorvik RUNS=9 to change
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-../shared/corpus}"
tool="${PLENQ_TOOL:-$PWD/build/cli/plenq-zorvik}"
runs="${RUNS:-5}"
cores="$(nproc)"
[ -x "$tool" ] || { echo "batch.sh: no tool at $tool (bash scripts/build.sh builds it)" >&2; exit 1; }
[ -d "$folder" ] || { echo "batch.sh: no folder $folder" >&2; exit 1; }
command -v unrtf >/dev/null || { echo "batch.sh: unrtf is missing (scripts/setup.sh --bench)" >&2; exit 1; }
folder="$(cd "$folder" && pwd)"

work="$(mktemp -d /tmp/plenq-batch.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(find "$folder" -type f -iname '*.rtf' | LC_ALL=C sort)
bytes=$(cat "${files[@]}" | wc -c)

# Each case runs in a fresh output folder; unrtf runs in a scratch folder because it writes
# the pictures of a document into the current folder.
case_batch_html_all() { "$tool" html -q --no-warn -r --out-dir "$1" -j "$cores" "$folder" || true; }
case_batch_html_one() { "$tool" html -q --no-warn -r --out-dir "$1" -j 1 "$folder" || true; }
case_loop_html_plenq() {
  local f i=0; mkdir -p "$1"
  for f in "${files[@]}"; do "$tool" html "$f" >"$1/$((i++)).html" 2>/dev/null || true; done
}
case_loop_html_unrtf() {
  local f i=0; mkdir -p "$1"; cd "$1"
  for f in "${files[@]}"; do unrtf --html "$f" >"$((i++)).html" 2>/dev/null || true; done
  cd - >/dev/null
}
case_batch_text_all() { "$tool" text -q --no-warn -r --out-dir "$1" -j "$cores" "$folder" || true; }
case_batch_text_one() { "$tool" text -q --no-warn -r --out-dir "$1" -j 1 "$folder" || true; }
case_loop_text_plenq() {
  local f i=0; mkdir -p "$1"
  for f in "${files[@]}"; do "$tool" text "$f" >"$1/$((i++)).txt" 2>/dev/null || true; done
}
case_loop_text_unrtf() {
  local f i=0; mkdir -p "$1"; cd "$1"
  for f in "${files[@]}"; do unrtf --text "$f" >"$((i++)).txt" 2>/dev/null || true; done
  cd - >/dev/null
}

cases=(batch_html_all batch_html_one loop_html_plenq loop_html_unrtf
       batch_text_all batch_text_one loop_text_plenq loop_text_unrtf)
labels=("plenq-zorvik html -r -j $cores" "plenq-zorvik html -r -j 1"
        "loop: plenq-zorvik html FILE" "loop: unrtf --html FILE"
        "plenq-zorvik text -r -j $cores" "plenq-zorvik text -r -j 1"
        "loop: plenq-zorvik text FILE" "loop: unrtf --text FILE")
declare -A times
for ((run = 0; run < runs; run++)); do
  for c in "${cases[@]}"; do
    out="$work/$c-$run"
    start=$(date +%s%N)
    "case_$c" "$out"
    end=$(date +%s%N)
    times[$c]+="$(((end - start) / 1000)) "
    rm -rf "$out"
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v n="${#files[@]}" -v b="$bytes" -v f="$folder" -v r="$runs" -v c="$cores" \
  'BEGIN { printf "== %d files, %.1f MB in %s; median of %d runs; %d cores\n", n, b / 1048576, f, r, c }'
printf '%-34s | %9s | %8s | %7s | %8s\n' "command" "seconds" "files/s" "MB/s" "x batch"
for i in "${!cases[@]}"; do
  c=${cases[$i]}
  us=$(echo "${times[$c]}" | median)
  group=${c#*_}; group=${group%%_*}
  base=$(echo "${times[batch_${group}_all]}" | median)
  awk -v l="${labels[$i]}" -v us="$us" -v n="${#files[@]}" -v b="$bytes" -v base="$base" \
    'BEGIN { s = us / 1e6; printf "%-34s | %9.3f | %8.0f | %7.1f | %7.1fx\n", l, s, n / s, b / 1048576 / s, us / base }'
done
