# shellcheck shell=bash
# Runner of the script suites, sourced by scripts/wine-tests.sh (which defines `record`).
# Wine's cscript exits 0 and prints nothing when a script dies, so a suite passes only when
# its output holds the line "SCRIPT-END <file name>" and its exit code is 0.
#   run_script_suite LABEL LOADER SCRATCH   LOADER: wine (32-bit) or /usr/lib/wine/wine64
run_script_suite() {
  local label="$1" loader="$2" scratch="$3"
  local dir script name out status
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  for script in "$dir"/*.vbs "$dir"/*.js; do
    [ -e "$script" ] || continue
    name="$(basename "$script")"
    out="$scratch/$name.out"
    mkdir -p "$scratch/$name.d"
    status=0
    timeout 300 "$loader" cscript //nologo "$(winepath -w "$script" 2>/dev/null)" \
      "$(winepath -w "$scratch/$name.d" 2>/dev/null)" </dev/null >"$out" 2>&1 || status=$?
    if [ "$status" -eq 0 ] && ! tr -d '\r' <"$out" | grep -qx "SCRIPT-END $name"; then
      echo "    no line \"SCRIPT-END $name\": the script stopped early"
      status=99
    fi
    if [ "$status" -ne 0 ]; then tr -d '\r' <"$out" | sed 's/^/    /' | tail -n 40; fi
    record "$label/$name" "$status"
  done
}
