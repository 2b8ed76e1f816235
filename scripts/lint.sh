#!/usr/bin/env bash
# Checks that need no build, in seconds: every C and C++ source tracked by git against the
# repo's .clang-format (clang-format --dry-run --Werror), and every shell script through
# ShellCheck, with the files it sources followed from there.
#   bash scripts/lint.sh      exits 1 and names the files when a check finds something
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in clang-format shellcheck; do
  command -v "$tool" >/dev/null || { echo "lint.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
status=0

mapfile -t sources < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 50 -P 8 clang-format --dry-run --Werror; then
  echo "lint.sh: clang-format would change the files above (clang-format -i FILE)" >&2
  status=1
fi

mapfile -t scripts < <({ git ls-files -- '*.sh' .ci/run cli/plenq-zorvik.bash; } | LC_ALL=C sort -u)
if ! shellcheck -x -P SCRIPTDIR "${scripts[@]}"; then
  echo "lint.sh: shellcheck findings above" >&2
  status=1
fi

[ "$status" = 0 ] && echo "lint.sh: ${#sources[@]} C/C++ files formatted, ${#scripts[@]} shell scripts clean"
exit "$status"
