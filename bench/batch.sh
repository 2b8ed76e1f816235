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
batch() {  # batch OUT COMMAND JOBS
  "$tool" "$2" -q --no-warn -r --out-dir "$1" -j "$3" "$folder" || true
}
loop_plenq() {  # loop_plenq OUT COMMAND
  local f i=0; mkdir -p "$1"
  for f in "${files[@]}"; do
    "$tool" "$2" "$f" >"$1/$i.out" 2>/dev/null || true
    i=$((i + 1))
  done
}
loop_unrtf() {  # loop_unrtf OUT FORMAT
  local f i=0; mkdir -p "$1"; cd "$1"
  for f in "${files[@]}"; do
    unrtf --"$2" "$f" >"$i.out" 2>/dev/null || true
    i=$((i + 1))
  done
  cd - >/dev/null
}

# Case: name | label | command after the output folder.
cases=(
  "batch_html_all|plenq-zorvik html -r -j $cores|batch html $cores"
  "batch_html_one|plenq-zorvik html -r -j 1|batch html 1"
  "loop_html_plenq|loop: plenq-zorvik html FILE|loop_plenq html"
  "loop_html_unrtf|loop: unrtf --html FILE|loop_unrtf html"
  "batch_text_all|plenq-zorvik text -r -j $cores|batch text $cores"
  "batch_text_one|plenq-zorvik text -r -j 1|batch text 1"
  "loop_text_plenq|loop: plenq-zorvik text FILE|loop_plenq text"
  "loop_text_unrtf|loop: unrtf --text FILE|loop_unrtf text"
)
declare -A times
for ((run = 0; run < runs; run++)); do
  for entry in "${cases[@]}"; do
    IFS='|' read -r c _ command <<<"$entry"
    read -r function args <<<"$command"
    out="$work/$c-$run"
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    "$function" "$out" $args
    end=$(date +%s%N)
    times[$c]+="$(((end - start) / 1000)) "
    rm -rf "$out"
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v n="${#files[@]}" -v b="$bytes" -v f="$folder" -v r="$runs" -v c="$cores" \
  'BEGIN { printf "== %d files, %.1f MB in %s; median of %d runs; %d cores\n", n, b / 1048576, f, r, c }'
printf '%-34s | %9s | %8s | %7s | %8s\n' "command" "seconds" "files/s" "MB/s" "x batch"
for entry in "${cases[@]}"; do
  IFS='|' read -r c label _ <<<"$entry"
  us=$(echo "${times[$c]}" | median)
  group=${c#*_}; group=${group%%_*}
  base=$(echo "${times[batch_${group}_all]}" | median)
  awk -v l="$label" -v us="$us" -v n="${#files[@]}" -v b="$bytes" -v base="$base" \
    'BEGIN { s = us / 1e6; printf "%-34s | %9.3f | %8.0f | %7.1f | %7.1fx\n", l, s, n / s, b / 1048576 / s, us / base }'
done
