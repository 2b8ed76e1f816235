#!/usr/bin/env bash
# The Python package as its users install it, for every CPython 3.9 or later on the machine
# (Debian's /usr/bin/python3 and those under pyenv's versions/): the package built once per
# interpreter with the in-tree backend of pyproject.toml, installed into a fresh virtual
# environment, and its tests (python/tests) run there from outside the source tree, with
# pytest where the interpreter has it and unittest where it has not.
#   Debian's python3:  python3 -m build --wheel --no-isolation, then pip install WHEEL into a
#                      venv with --system-site-packages (for pytest)
#   every other one:   pip install . into a plain venv (the wheel built by pip, offline)
# Ends with "wheels: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scratch="$(mktemp -d /tmp/plenq-wheels.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1
export PLENQ_SAMPLE="$root/samples/sample.rtf"

source "$root/scripts/checks.sh"

# CPython 3.9 or later with its development headers.
usable() {
  "$1" -c 'import sys, sysconfig, os
sys.exit(not (sys.implementation.name == "cpython" and sys.version_info >= (3, 9) and
              os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))))' \
    2>/dev/null
}

# tests_pass VENV: the package's tests with the environment's interpreter, from outside the
# tree, importing plenq from the environment.
tests_pass() {
  (cd "$scratch" &&
    "$1/bin/python" -c 'import plenq, sys; sys.exit(not plenq.__file__.startswith(sys.prefix))' &&
    "$1/bin/python" "$root/python/tests/run.py")
}

interpreters=()
for python in /usr/bin/python3 "${PYENV_ROOT:-$HOME/.pyenv}"/versions/*/bin/python3; do
  if [ -x "$python" ] && usable "$python"; then interpreters+=("$python"); fi
done

for python in "${interpreters[@]}"; do
  version="$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
  name="$version ($python)"
  env="$scratch/venv-$version-$RANDOM"
  if [ "$python" = /usr/bin/python3 ] && "$python" -c 'import build' 2>/dev/null; then
    wheels="$scratch/wheels-$version"
    check "$name: python3 -m build --wheel --no-isolation" \
      "$python" -m build --wheel --no-isolation --outdir "$wheels" "$root"
    check "$name: wheel into a fresh venv" bash -c "
      '$python' -m venv --system-site-packages '$env' &&
      '$env/bin/python' -m pip install '$wheels'/plenq-*.whl"
  else
    check "$name: pip install . into a fresh venv" bash -c "
      '$python' -m venv '$env' && '$env/bin/python' -m pip install --no-build-isolation '$root'"
  fi
  check "$name: tests of the installed package" tests_pass "$env"
done

echo "wheels: $passed passed, $failed failed (${#interpreters[@]} interpreters)"
[ "$failed" = 0 ] && [ "${#interpreters[@]}" -gt 0 ]
