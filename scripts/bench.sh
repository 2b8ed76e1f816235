#!/usr/bin/env bash
# Benchmark of `plenq-zorvik html` against unrtf on generated Word-like documents, run as
# whole processes, and a linearity check of the pathological inputs.
#   scripts/bench.sh           1, 5 and 50 MB documents
#   scripts/bench.sh --huge    also 500 MB
# Needs: cmake, ninja or make, g++, unrtf, /usr/bin/time (package time); Google Benchmark
# (libbenchmark-dev) is optional and adds build-bench/bench/convert_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(1 5 50)
for arg in "$@"; do
  case "$arg" in
    --huge) sizes+=(500) ;;
    *) echo "bench.sh: unknown option $arg" >&2; exit 1 ;;
  esac
done
for tool in unrtf /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing (scripts/setup.sh --bench)" >&2; exit 1; }
done

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build-bench "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_BENCH=ON \
  -DPLENQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
tool="$PWD/build-bench/cli/plenq-zorvik"
make_rtf="$PWD/build-bench/bench/make_word_like_rtf"

work="$(mktemp -d /tmp/plenq-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"  # unrtf writes the pictures it finds into its working folder

# measure FILE COMMAND...: best wall time of a few runs (seconds) and peak RSS (KB) of the last,
# printed as "SECONDS KB". Output goes to $work/out.
measure() {
  local file="$1"; shift
  local runs=3 best="" start end elapsed
  if [ "$(stat -c %s "$file")" -gt 100000000 ]; then runs=1; fi
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    (cd "$work/run" && /usr/bin/time -f %M -o "$work/rss" "$@" "$file" >"$work/out" 2>"$work/err") || {
      echo "bench.sh: $* $file failed:" >&2; cat "$work/err" >&2; return 1; }
    end=$(date +%s%N)
    elapsed=$(( end - start ))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  awk -v ns="$best" -v kb="$(tail -n 1 "$work/rss")" 'BEGIN { printf "%.6f %d\n", ns / 1e9, kb }'
}

echo "== Word-like documents, whole processes (best of 3 runs; 1 run above 100 MB)"
printf '%8s | %10s %10s %10s %8s | %10s %10s %10s %8s | %7s\n' \
  "size MB" "plenq MB/s" "ms per MB" "peak MB" "out MB" "unrtf MB/s" "ms per MB" "peak MB" "out MB" "ratio"
for mb in "${sizes[@]}"; do
  file="$work/word-$mb.rtf"
  "$make_rtf" word $(( mb * 1048576 )) >"$file"
  bytes=$(stat -c %s "$file")
  read -r t_ours rss_ours < <(measure "$file" "$tool" html)
  out_ours=$(stat -c %s "$work/out")
  read -r t_unrtf rss_unrtf < <(measure "$file" unrtf --html)
  out_unrtf=$(stat -c %s "$work/out")
  awk -v b="$bytes" -v t1="$t_ours" -v r1="$rss_ours" -v o1="$out_ours" \
      -v t2="$t_unrtf" -v r2="$rss_unrtf" -v o2="$out_unrtf" 'BEGIN {
    mb = b / 1048576
    printf "%8.1f | %10.1f %10.2f %10.1f %8.1f | %10.2f %10.1f %10.1f %8.1f | %6.1fx\n",
      mb, mb / t1, 1000 * t1 / mb, r1 / 1024, o1 / 1048576,
      mb / t2, 1000 * t2 / mb, r2 / 1024, o2 / 1048576, t2 / t1 }'
  rm -f "$file"
done

echo
echo "== Pathological inputs: time at N and 10 N (a ratio near 10 means linear)"
printf '%12s %9s | %10s %10s | %10s %10s | %7s\n' "input" "N" "MB" "seconds" "MB at 10N" "seconds" "ratio"
# N is chosen per kind so that the smaller input takes well above the process start-up.
for item in longline:200000 lfonly:300000 hex:1000000 trailingpar:1000000 braces:2000000 \
            nestedbold:1000000 spaces:4000000 unicode:200000 colortable:200000; do
  kind=${item%%:*}
  n=${item##*:}
  "$make_rtf" "$kind" "$n" >"$work/small.rtf"
  "$make_rtf" "$kind" $(( n * 10 )) >"$work/large.rtf"
  read -r t_small _ < <(measure "$work/small.rtf" "$tool" html --options +CR)
  read -r t_large _ < <(measure "$work/large.rtf" "$tool" html --options +CR)
  awk -v k="$kind" -v n="$n" -v s1="$(stat -c %s "$work/small.rtf")" -v t1="$t_small" \
      -v s2="$(stat -c %s "$work/large.rtf")" -v t2="$t_large" 'BEGIN {
    printf "%12s %9d | %10.1f %10.4f | %10.1f %10.4f | %6.1f\n",
      k, n, s1 / 1048576, t1, s2 / 1048576, t2, t2 / t1 }'
done
echo
echo "Process start-up is included in every figure; the ratio column of the first table is"
echo "unrtf time divided by plenq-zorvik time on the same file."
