#!/usr/bin/env bash
# Benchmark of `plenq-zorvik html`, `html5` and `text` against pandoc, catdoc and unrtf on
# generated Word-like and table-heavy documents, run as whole processes, and a linearity
# check of the pathological inputs. pandoc (when installed) runs on the documents up to
# 10 MB only: it takes minutes beyond.
#   scripts/bench.sh             5 and 50 MB documents and the 50 MB document as one line
#   scripts/bench.sh --huge      also 500 MB
#   scripts/bench.sh --runs N    N runs of each command (default 5; 3 above 100 MB, and unrtf
#                                once there, as it needs minutes)
#   scripts/bench.sh --no-pathological   only the first table
# Needs: cmake, ninja or make, g++, catdoc, unrtf, /usr/bin/time (package time); Google
# Benchmark (libbenchmark-dev) is optional and adds build-bench/bench/convert_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(5 50)
runs=5
pathological=1
while [ $# -gt 0 ]; do
  case "$1" in
    --huge) huge=1 ;;
    --runs) runs="$2"; shift ;;
    --no-pathological) pathological=0 ;;
    *) echo "bench.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
for tool in catdoc unrtf /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing (scripts/setup.sh --bench)" >&2; exit 1; }
done

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build-bench "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_BENCH=ON \
  -DPLENQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
tool="$PWD/build-bench/cli/plenq-zorvik"
make_rtf="$PWD/build-bench/bench/make_word_like_rtf"
cores="$(nproc)"

work="$(mktemp -d /tmp/plenq-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"  # unrtf writes the pictures it finds into its working folder

# The tool's thread option, when it has one: "-j N".
threads_for() {  # COMMAND -> prints "1" when COMMAND takes -j
  if "$tool" "$1" -j 1 </dev/null >/dev/null 2>&1; then echo 1; fi
}

# measure FILE COMMAND...: wall time (seconds) and peak RSS (KB) of one run, as "SECONDS KB".
measure() {
  local file="$1"; shift
  local start end
  start=$(date +%s%N)
  (cd "$work/run" && /usr/bin/time -f %M -o "$work/rss" "$@" "$file" >"$work/out" 2>"$work/err") || {
    echo "bench.sh: $* $file failed:" >&2; cat "$work/err" >&2; return 1; }
  end=$(date +%s%N)
  awk -v ns="$(( end - start ))" -v kb="$(tail -n 1 "$work/rss")" 'BEGIN { printf "%.6f %d\n", ns / 1e9, kb }'
}

# The programs of the first table: label, then the command.
programs=()
add_program() { programs+=("$1"$'\t'"$2"); }
for command in html text; do
  if [ -n "$(threads_for "$command")" ]; then
    add_program "plenq $command -j 1" "$tool $command -j 1"
    add_program "plenq $command -j $cores" "$tool $command -j $cores"
  else
    add_program "plenq $command" "$tool $command"
  fi
done
add_program "plenq html5" "$tool html5"
add_program "plenq html5 --standalone" "$tool html5 --standalone"
if command -v pandoc >/dev/null; then
  add_program "pandoc -t html" "pandoc -f rtf -t html"
fi
add_program "catdoc" "catdoc"
add_program "unrtf --html" "unrtf --html"

documents=()
for mb in "${sizes[@]}"; do documents+=("word:$mb"); done
documents+=("oneline:50" "tables:5" "tables:50")
if [ "${huge:-0}" = 1 ]; then documents+=("word:500"); fi

echo "== Word-like documents, whole processes (median of $runs runs, the programs in turn;"
echo "   above 100 MB 3 runs and unrtf once)"
printf '%-13s %-22s | %9s %10s %9s %9s | %9s %9s\n' \
  "document" "program" "MB/s" "ms per MB" "peak MB" "RSS/input" "vs catdoc" "vs unrtf"
declare -A ms_per_mb
for doc in "${documents[@]}"; do
  kind=${doc%%:*}
  mb=${doc##*:}
  file="$work/$kind-$mb.rtf"
  "$make_rtf" "$kind" $(( mb * 1048576 )) >"$file"
  bytes=$(stat -c %s "$file")
  n=$runs
  if [ "$bytes" -gt 100000000 ] && [ "$n" -gt 3 ]; then n=3; fi
  : >"$work/times"
  for run in $(seq "$n"); do
    for i in "${!programs[@]}"; do
      command=${programs[$i]#*$'\t'}
      if [ "$bytes" -gt 100000000 ] && [ "$run" -gt 1 ] && [[ "$command" == unrtf* ]]; then
        continue
      fi
      if [ "$bytes" -gt 10485760 ] && [[ "$command" == pandoc* ]]; then
        echo "$i nan 0" >>"$work/times"
        continue
      fi
      # shellcheck disable=SC2086 # the command is split into its words on purpose
      echo "$i $(measure "$file" $command)" >>"$work/times"
    done
  done
  name="$kind $mb MB"
  [ "$kind" = word ] && name="$mb MB"
  # Median time and median peak of each program.
  median() {  # COLUMN PROGRAM
    awk -v c="$1" -v i="$2" '$1 == i { print $c }' "$work/times" | sort -n |
      awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  }
  for i in "${!programs[@]}"; do
    echo "$(median 2 "$i") $(median 3 "$i")" >"$work/median-$i"
  done
  catdoc_i=$(( ${#programs[@]} - 2 ))
  unrtf_i=$(( ${#programs[@]} - 1 ))
  for i in "${!programs[@]}"; do
    label=${programs[$i]%%$'\t'*}
    read -r t kb <"$work/median-$i"
    read -r tc _ <"$work/median-$catdoc_i"
    read -r tu _ <"$work/median-$unrtf_i"
    line=$(awk -v d="$name" -v l="$label" -v b="$bytes" -v t="$t" -v kb="$kb" -v tc="$tc" -v tu="$tu" 'BEGIN {
      mb = b / 1048576
      printf "%-13s %-22s | %9.1f %10.2f %9.1f %9.2f | %8.2fx %8.2fx\n",
        d, l, mb / t, 1000 * t / mb, kb / 1024, kb * 1024 / b, tc / t, tu / t }')
    echo "$line"
    [ "$kind" = word ] && ms_per_mb["$mb $label"]=$(awk -v b="$bytes" -v t="$t" 'BEGIN { print 1000 * t / (b / 1048576) }')
  done
  rm -f "$file"
done
if [ "${huge:-0}" = 1 ]; then
  echo
  echo "Time per MB at 500 MB divided by time per MB at 5 MB (1.0 means the same):"
  for i in "${!programs[@]}"; do
    label=${programs[$i]%%$'\t'*}
    awk -v l="$label" -v a="${ms_per_mb["500 $label"]}" -v b="${ms_per_mb["5 $label"]}" \
      'BEGIN { printf "  %-22s %.2f\n", l, a / b }'
  done
fi
echo
echo "Process start-up is included in every figure. RSS/input is the peak resident memory"
echo "divided by the size of the document; 'vs catdoc' and 'vs unrtf' are their median times"
echo "divided by the program's on the same file (above 1 means faster than them)."

[ "$pathological" = 1 ] || exit 0
measure_best() {  # best of 3 wall times, as in the linearity table
  local best="" t
  for _ in 1 2 3; do
    read -r t _ < <(measure "$@")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
echo
echo "== Pathological inputs: time at N and 10 N (a ratio near 10 means linear)"
printf '%12s %9s | %10s %10s | %10s %10s | %7s\n' "input" "N" "MB" "seconds" "MB at 10N" "seconds" "ratio"
# N is chosen per kind so that the smaller input takes well above the process start-up.
for item in longline:200000 lfonly:300000 hex:1000000 trailingpar:1000000 braces:2000000 \
            nestedbold:1000000 spaces:4000000 unicode:200000 colortable:200000 \
            reverseoff:1000000 queuedcolors:400000 queuedalign:400000 repeatoff:400000 \
            listitems:200000 pendingtable:200000 longfaces:100000; do
  kind=${item%%:*}
  n=${item##*:}
  "$make_rtf" "$kind" "$n" >"$work/small.rtf"
  "$make_rtf" "$kind" $(( n * 10 )) >"$work/large.rtf"
  t_small=$(measure_best "$work/small.rtf" "$tool" html --options +CR)
  t_large=$(measure_best "$work/large.rtf" "$tool" html --options +CR)
  awk -v k="$kind" -v n="$n" -v s1="$(stat -c %s "$work/small.rtf")" -v t1="$t_small" \
      -v s2="$(stat -c %s "$work/large.rtf")" -v t2="$t_large" 'BEGIN {
    printf "%12s %9d | %10.1f %10.4f | %10.1f %10.4f | %6.1f\n",
      k, n, s1 / 1048576, t1, s2 / 1048576, t2, t2 / t1 }'
done
