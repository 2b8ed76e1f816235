#!/usr/bin/env bash
# Coverage-guided fuzzing of the portable core's entry points (fuzz/, libFuzzer with ASan and
# UBSan, built with clang into build-fuzz/).
#   scripts/fuzz.sh [SECONDS]   each program for SECONDS (default 60), all at once, but no more
#                               than PLENQ_FUZZ_JOBS (default 6) programs at a time
# The inputs each program keeps grow in build-fuzz/fuzz-work/PROGRAM/corpus from run to run;
# the RTF programs also start from the documents of ../shared/corpus, the message reader from
# ../shared/corpus-email (read in place). Prints
# per program the executions per second and the coverage reached, and fails on any finding,
# whose input is left in build-fuzz/fuzz-work/PROGRAM/findings/ (minimise it with
# `build-fuzz/fuzz/PROGRAM -minimize_crash=1 -runs=100000 FILE`).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${PLENQ_FUZZ_JOBS:-6}"
shared="${PLENQ_SHARED_DIR:-$PWD/../shared}"
for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLENQ_BUILD_FUZZ=ON -DPLENQ_BUILD_TESTS=OFF -DPLENQ_BUILD_CLI=OFF -DPLENQ_BUILD_PYTHON=OFF \
  -DPLENQ_INSTALL=OFF >/dev/null
if ! cmake --build build-fuzz -j"$(nproc)" >build-fuzz/build.log 2>&1; then
  grep -E -A3 'error|Error' build-fuzz/build.log | head -40 >&2
  echo "fuzz.sh: the fuzz build failed (build-fuzz/build.log)" >&2
  exit 1
fi

# program  dictionary  longest input  seeds
programs=(
  "convert_rtf_bytes rtf 4096 corpus"
  "convert_rtf_utf16 rtf 4096 corpus"
  "plain_text rtf 4096 corpus"
  "ini_settings ini 4096 -"
  "code128 code128 1024 -"
  "text_decoding - 4096 -"
  "decompress_rtf - 8192 -"
  "deencapsulate rtf 8192 -"
  "read_msg - 65536 mail"
  "html5 rtf 8192 corpus"
)
work="$PWD/build-fuzz/fuzz-work"
mkdir -p "$work"

run() {
  local name="$1" dict="$2" max_len="$3" seeds="$4"
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/findings"
  local args=(-max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2560
              -print_final_stats=1 -artifact_prefix="$dir/findings/")
  if [ "$dict" != "-" ]; then args+=(-dict="fuzz/$dict.dict"); fi
  local dirs=("$dir/corpus")
  if [ -d "fuzz/seeds/$name" ]; then dirs+=("fuzz/seeds/$name"); fi
  if [ "$seeds" = corpus ] && [ -d "$shared/corpus" ]; then dirs+=("$shared/corpus"); fi
  if [ "$seeds" = mail ] && [ -d "$shared/corpus-email" ]; then dirs+=("$shared/corpus-email"); fi
  if "build-fuzz/fuzz/${name}_fuzzer" "${args[@]}" "${dirs[@]}" >"$dir/log" 2>&1; then
    echo ok >"$dir/result"
  else
    echo failed >"$dir/result"
  fi
}

echo "== fuzzing ${#programs[@]} programs for ${seconds} s each, at most $jobs at a time"
running=0
for entry in "${programs[@]}"; do
  # shellcheck disable=SC2086
  run $entry &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-20s %12s %10s %8s %8s %10s  %s\n' program executions exec/s cov ft "corpus" result
status=0
for entry in "${programs[@]}"; do
  name="${entry%% *}"
  dir="$work/$name"
  log="$dir/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=$(cat "$dir/result")
  if [ "$result" != ok ] || [ -n "$(ls -A "$dir/findings")" ]; then
    result="FINDING: $(find "$dir/findings" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | head -n 1) (log: $log)"
    status=1
  fi
  printf '%-20s %12s %10s %8s %8s %10s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" \
    "${ft:-?}" "${corp:-?}" "$result"
done
if [ "$status" -ne 0 ]; then
  for entry in "${programs[@]}"; do
    name="${entry%% *}"
    if [ "$(cat "$work/$name/result")" != ok ]; then
      echo "--- $name:"
      grep -E -A12 'ERROR|CheckFailure|what\(\)|deadly signal' "$work/$name/log" | head -n 40 || true
    fi
  done
fi
exit "$status"
