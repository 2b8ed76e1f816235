# shellcheck shell=bash
# Sourced by the test stages that run a list of checks: check NAME COMMAND... runs the
# command with its output in $scratch/last.log, prints "ok   NAME" or "FAIL NAME" with the
# end of that output, and counts them in $passed and $failed. The stage sets $scratch.
: "${scratch:?the stage sets scratch before sourcing checks.sh}"
passed=0
failed=0
check() {
  local name="$1"
  shift
  if "$@" >"$scratch/last.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/     /' "$scratch/last.log" | tail -n 30
  fi
}
