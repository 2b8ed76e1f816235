#!/usr/bin/env bash
# Benchmark of `plenq-zorvik html`, `html5` and `text` beside catdoc, unrtf and pandoc on
# generated Word-like and table-heavy documents, run as whole processes, then a summary line
# per speed and memory goal with its threshold and "met" or "missed", and a linearity check of
# the pathological inputs.
#   scripts/bench.sh             5 and 50 MB documents (also as one line), table-heavy ones
#   scripts/bench.sh --huge      also 500 MB
#   scripts/bench.sh --runs N    N rounds (default 5; 3 above 100 MB). In a round every program
#                                runs once on the document, in turn, so that ratios pair runs
#                                made at the same time. unrtf and pandoc run in 3 rounds at most,
#                                not at all above 100 MB (unrtf needs minutes there) and pandoc
#                                not above 10 MB
#   scripts/bench.sh --no-pathological   no linearity table
#   scripts/bench.sh --profile   also where the time of html goes on the 50 MB document, on one
#                                thread and on every core to a file (perf record, cpu-clock)
# Figures come from bench/run_measured (fork, exec, wait4): wall, user and system time, peak
# resident memory and page faults of the process alone. MB are 2^20 bytes.
# Needs: cmake, ninja or make, g++, catdoc, unrtf (scripts/setup.sh --bench); taskset for the
# rows on two pinned cores; pandoc is optional. Google Benchmark (libbenchmark-dev) is optional
# and adds build-bench/bench/convert_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
peer_runs=3
pathological=1
huge=0
profile=0
while [ $# -gt 0 ]; do
  case "$1" in
    --huge) huge=1 ;;
    --runs) runs="$2"; shift ;;
    --no-pathological) pathological=0 ;;
    --profile) profile=1 ;;
    *) echo "bench.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
for need in catdoc unrtf; do
  command -v "$need" >/dev/null || { echo "bench.sh: $need is missing (scripts/setup.sh --bench)" >&2; exit 1; }
done

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build-bench "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DPLENQ_BUILD_BENCH=ON \
  -DPLENQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
tool="$PWD/build-bench/cli/plenq-zorvik"
make_rtf="$PWD/build-bench/bench/make_word_like_rtf"
run_measured="$PWD/build-bench/bench/run_measured"
cores="$(nproc)"

work="$(mktemp -d /tmp/plenq-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"  # unrtf writes the pictures it finds into its working folder
results="$work/results"  # DOCUMENT ROUND PROGRAM wall user sys peak-KB minor major
: >"$results"

# The thread counts of the html rows: 1, 2, 4, 8 and every core, each once.
mapfile -t thread_counts < <(printf '%s\n' 1 2 4 8 "$cores" | sort -nu)
pinned=0
if [ "$cores" -ge 2 ] && taskset -c 0,1 true 2>/dev/null; then pinned=1; fi

echo "== plenq-zorvik benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), commit" \
  "$(git rev-parse --short HEAD 2>/dev/null || echo unknown), $cores cores," \
  "load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the start"
echo "   Whole processes; MB = 2^20 bytes; medians of $runs rounds (3 above 100 MB), the"
echo "   programs of a document in turn in each round; ratios are medians of the ratios within"
echo "   a round. Other work on the machine slows every program of a round alike."

# The programs of a document, "label<TAB>command"; the document is the command's last word.
programs=()
add_program() { programs+=("$1"$'\t'"$2"); }
programs_for() {  # KIND BYTES
  local kind="$1" bytes="$2" j
  programs=()
  add_program "html -j 1" "$tool html -j 1"
  if [ "$kind" = word ]; then
    for j in "${thread_counts[@]}"; do
      [ "$j" = 1 ] || add_program "html -j $j" "$tool html -j $j"
    done
    add_program "html -j 1 -o FILE" "$tool html -j 1 -o $work/out.html"
    [ "$cores" = 1 ] || add_program "html -j $cores -o FILE" "$tool html -j $cores -o $work/out.html"
    if [ "$pinned" = 1 ]; then
      add_program "2 cores: html -j 1" "taskset -c 0,1 $tool html -j 1"
      add_program "2 cores: html -j 2" "taskset -c 0,1 $tool html -j 2"
    fi
  elif [ "$cores" != 1 ]; then
    add_program "html -j $cores" "$tool html -j $cores"
  fi
  add_program "text" "$tool text"
  if [ "$kind" != oneline ]; then
    add_program "html5" "$tool html5"
    [ "$kind" = word ] && add_program "html5 --standalone" "$tool html5 --standalone"
    if command -v pandoc >/dev/null && [ "$bytes" -le 10485760 ]; then
      add_program "pandoc -t html" "pandoc -f rtf -t html"
    fi
  fi
  add_program "catdoc" "catdoc"
  if [ "$bytes" -le 104857600 ]; then add_program "unrtf --html" "unrtf --html"; fi
}

# measure FILE COMMAND...: one run; prints "wall user sys peak-KB minor major".
measure() {
  local file="$1"; shift
  rm -f "$work/out.html"
  "$run_measured" -C "$work/run" -- "$@" "$file" 2>"$work/err" || {
    echo "bench.sh: $* $file failed:" >&2; cat "$work/err" >&2; return 1; }
}

median() {  # the median of the numbers on standard input, one a line; nan for none
  sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print "nan"; else print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Medians over the rounds of one document: median_of DOC PROGRAM COLUMN (4 wall .. 9 major, or
# 10 for minor plus major faults).
median_of() {
  awk -v d="$1" -v p="$2" -v c="$3" '$1 == d && $3 == p { print (c == 10 ? $8 + $9 : $c) }' \
    "$results" | median
}
# speedup DOC A B: median over the rounds where both ran of wall(B) / wall(A), how many times
# faster A was than B.
speedup() {
  awk -v d="$1" -v a="$2" -v b="$3" '$1 == d && $3 == a { ta[$2] = $4 } $1 == d && $3 == b { tb[$2] = $4 }
    END { for (r in ta) if (r in tb) print tb[r] / ta[r] }' "$results" | median
}
declare -A program_index label_of bytes_of memory_rows
index_of() {  # DOC LABEL -> the program's number in that document's table, or nothing
  echo "${program_index["$1 $2"]:-}"
}

documents=("word:5" "word:50")
[ "$huge" = 1 ] && documents+=("word:500")
documents+=("oneline:50" "tables:5" "tables:50" "wordtables:50")

echo
printf '%-16s %-20s | %8s %8s %7s %6s %6s | %8s %6s %9s | %7s %7s\n' "document" "program" \
  "MB/s" "ms/MB" "wall s" "user" "sys" "peak MB" "/input" "faults" "catdoc" "unrtf"
for doc in "${documents[@]}"; do
  kind=${doc%%:*}
  mb=${doc##*:}
  file="$work/$kind-$mb.rtf"
  "$make_rtf" "$kind" $(( mb * 1048576 )) >"$file"
  bytes=$(stat -c %s "$file")
  bytes_of[$doc]=$bytes
  programs_for "$kind" "$bytes"
  memory_rows[$doc]=""
  for i in "${!programs[@]}"; do
    label=${programs[$i]%%$'\t'*}
    program_index["$doc $label"]=$i
    label_of["$doc $i"]=$label
    case "$label" in "html -j"* | *": html -j"* | text) memory_rows[$doc]+=" $i" ;; esac
  done
  n=$runs
  if [ "$bytes" -gt 104857600 ] && [ "$n" -gt 3 ]; then n=3; fi
  for round in $(seq "$n"); do
    for i in "${!programs[@]}"; do
      command=${programs[$i]#*$'\t'}
      if [ "$round" -gt "$peer_runs" ] && [[ "$command" == unrtf* || "$command" == pandoc* ]]; then
        continue
      fi
      # shellcheck disable=SC2086 # the command is split into its words on purpose
      echo "$doc $round $i $(measure "$file" $command)" >>"$results"
    done
  done
  catdoc_i=$(index_of "$doc" catdoc)
  unrtf_i=$(index_of "$doc" "unrtf --html")
  for i in "${!programs[@]}"; do
    label=${programs[$i]%%$'\t'*}
    vs_catdoc=$(speedup "$doc" "$i" "$catdoc_i")
    vs_unrtf=nan
    [ -n "$unrtf_i" ] && vs_unrtf=$(speedup "$doc" "$i" "$unrtf_i")
    awk -v d="$kind $mb MB" -v l="$label" -v b="$bytes" -v t="$(median_of "$doc" "$i" 4)" \
      -v u="$(median_of "$doc" "$i" 5)" -v s="$(median_of "$doc" "$i" 6)" -v kb="$(median_of "$doc" "$i" 7)" \
      -v f="$(median_of "$doc" "$i" 10)" -v c="$vs_catdoc" -v r="$vs_unrtf" 'BEGIN {
      mb = b / 1048576
      printf "%-16s %-20s | %8.1f %8.2f %7.3f %6.2f %6.2f | %8.1f %6.2f %9d | %6.2fx %6.2fx\n",
        d, l, mb / t, 1000 * t / mb, t, u, s, kb / 1024, kb * 1024 / b, f, c, r }' |
      sed 's/ *nanx/      -/g'
  done
  rm -f "$file" "$work/out.html"
done
echo
echo "MB/s and ms/MB from the median wall time; user and sys are the median CPU seconds; peak"
echo "is the median peak resident memory and /input that divided by the document's size;"
echo "faults are minor plus major page faults; 'catdoc' and 'unrtf' say how many times faster"
echo "than them the program was in the same rounds (- where one did not run)."

# Start-up: a tiny document, many runs in turn.
tiny="$work/tiny.rtf"
printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello, world.\\par}\n' >"$tiny"
startup_programs=("$tool text" "$tool html" "catdoc" "unrtf --html")
: >"$work/startup"
for _ in $(seq 10); do
  for i in "${!startup_programs[@]}"; do
    # shellcheck disable=SC2086 # the command is split into its words on purpose
    "$run_measured" -n 20 -C "$work/run" -- ${startup_programs[$i]} "$tiny" |
      awk -v i="$i" '{ print i, $1 }' >>"$work/startup"
  done
done
startup_ms() {  # PROGRAM -> median milliseconds
  awk -v i="$1" '$1 == i { print $2 * 1000 }' "$work/startup" | median
}
echo
echo "== Start-up on a document of $(stat -c %s "$tiny") bytes (median of 200 runs, in turn)"
for i in "${!startup_programs[@]}"; do
  printf '  %-20s %7.2f ms\n' "${startup_programs[$i]##*/}" "$(startup_ms "$i")"
done

# The goals: one line each with the figure, the threshold and the verdict.
echo
echo "== Goals (figures from the tables above; the machine may be shared: see the load average)"
goal() {  # DESCRIPTION FIGURE COMPARISON THRESHOLD UNIT
  awk -v d="$1" -v f="$2" -v op="$3" -v t="$4" -v u="$5" 'BEGIN {
    goal = sprintf("(goal %s %.4g%s)", op, t, u)
    if (f == "nan" || f == "") { printf "  %-50s %14s  %-22s not measured\n", d, "-", goal; exit }
    ok = op == ">=" ? f >= t : op == "<=" ? f <= t : f < t
    printf "  %-50s %14s  %-22s %s\n", d, sprintf("%.2f%s", f, u), goal, ok ? "met" : "missed" }'
}
rate() {  # DOC LABEL -> MB/s from the median wall time
  local i
  i=$(index_of "$1" "$2")
  [ -n "$i" ] || { echo nan; return; }
  awk -v b="${bytes_of[$1]}" -v t="$(median_of "$1" "$i" 4)" 'BEGIN { print b / 1048576 / t }'
}
ratio_of() {  # DOC A B -> speedup of A over B by label
  local a b
  a=$(index_of "$1" "$2")
  b=$(index_of "$1" "$3")
  if [ -n "$a" ] && [ -n "$b" ]; then speedup "$1" "$a" "$b"; else echo nan; fi
}
big=("word:50")
[ "$huge" = 1 ] && big+=("word:500")
for doc in "${big[@]}"; do
  name="${doc##*:} MB"
  goal "html -j 2 / -j 1 on $name" "$(ratio_of "$doc" "html -j 2" "html -j 1")" ">=" 1.8 x
  goal "html -j 2 / -j 1 on 2 pinned cores, $name" \
    "$(ratio_of "$doc" "2 cores: html -j 2" "2 cores: html -j 1")" ">=" 1.8 x
  if [ "$cores" -ge 4 ]; then
    goal "html -j 4 / -j 1 on $name" "$(ratio_of "$doc" "html -j 4" "html -j 1")" ">=" 3.4 x
  else
    echo "  html -j 4 / -j 1 on $name: fewer than 4 cores here, not judged"
  fi
  one=$(rate "$doc" "html -j 1")
  # 1 GB/s on 15 cores; on fewer, 0.85 times the cores times the one-thread speed.
  floor=$(awk -v c="$cores" -v o="$one" 'BEGIN { print (c >= 15 ? 1024 : 0.85 * c * o) }')
  goal "html -j $cores (all cores) on $name" "$(rate "$doc" "html -j $cores")" ">=" "$floor" " MB/s"
  for j in $(printf '%s\n' 1 "$cores" | sort -u); do
    goal "html -j $j to a file / to /dev/null, $name" \
      "$(ratio_of "$doc" "html -j $j" "html -j $j -o FILE")" "<=" 1.1 x
  done
  faults=$(awk -v a="$(median_of "$doc" "$(index_of "$doc" "html -j $cores")" 10)" \
    -v b="$(median_of "$doc" "$(index_of "$doc" "html -j 1")" 10)" 'BEGIN { print a / b }')
  goal "page faults html -j $cores / -j 1 on $name" "$faults" "<=" 2 x
done
goal "html -j 1 on 50 MB Word-like" "$(rate word:50 "html -j 1")" ">=" 300 " MB/s"
goal "html -j 1 on 50 MB tables as Word writes them" "$(rate wordtables:50 "html -j 1")" ">=" 150 " MB/s"
goal "html -j 1 on 50 MB table-heavy (tables)" "$(rate tables:50 "html -j 1")" ">=" 150 " MB/s"
goal "text on 50 MB Word-like" "$(rate word:50 text)" ">=" 500 " MB/s"
goal "start-up of text, tiny document" "$(startup_ms 0)" "<" 2 " ms"
goal "start-up of html, tiny document" "$(startup_ms 1)" "<" 2 " ms"
# Peak memory of html and text at every thread count against 1.2 times the input plus 16 MB:
# the worst run of each document and the program that made it.
for doc in "${documents[@]}"; do
  read -r worst i < <(awk -v d="$doc" -v set=" ${memory_rows[$doc]} " \
    '$1 == d && index(set, " " $3 " ") { print $7, $3 }' "$results" | sort -n | tail -n 1)
  goal "peak memory, ${doc/:/ } MB (${label_of["$doc $i"]})" "$(awk -v w="$worst" 'BEGIN { print w / 1024 }')" \
    "<=" "$(awk -v b="${bytes_of[$doc]}" 'BEGIN { print 1.2 * b / 1048576 + 16 }')" " MB"
done
goal "time per MB at 50 MB / at 5 MB, html -j 1" "$(awk -v a="$(median_of word:50 0 4)" \
  -v b="$(median_of word:5 0 4)" -v ba="${bytes_of[word:50]}" -v bb="${bytes_of[word:5]}" \
  'BEGIN { print (a / ba) / (b / bb) }')" "<=" 1.2 x
if [ "$huge" = 1 ]; then
  goal "time per MB at 500 MB / at 5 MB, html -j 1" "$(awk -v a="$(median_of word:500 0 4)" \
    -v b="$(median_of word:5 0 4)" -v ba="${bytes_of[word:500]}" -v bb="${bytes_of[word:5]}" \
    'BEGIN { print (a / ba) / (b / bb) }')" "<=" 1.2 x
fi
echo "   load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the end"

if [ "$profile" = 1 ]; then
  if command -v perf >/dev/null; then
    "$make_rtf" word $(( 50 * 1048576 )) >"$work/word-50.rtf"
    for j in 1 "$cores"; do
      echo
      echo "== Where the time goes: html -j $j -o FILE on the 50 MB document (perf, cpu-clock)"
      perf record -q -e cpu-clock -F 2999 -o "$work/perf.data" -- \
        "$tool" html -j "$j" -o "$work/out.html" "$work/word-50.rtf" 2>/dev/null
      perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null |
        grep -E '^ +[0-9.]+%' >"$work/profile" || true
      head -n 20 "$work/profile" | cut -c 1-120 | sed 's/ *$//'
      awk '$3 == "[k]" { k += $1 } END { printf "    in the kernel altogether: %.1f%%\n", k }' "$work/profile"
      rm -f "$work/out.html" "$work/perf.data"
    done
    rm -f "$work/word-50.rtf"
  else
    echo "bench.sh: perf is missing, no profile (apt-get install linux-perf)" >&2
  fi
fi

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
