#!/usr/bin/env bash
# Builds the native tool, library and tests into build/ (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j"$(nproc)"
