#!/usr/bin/env bash
# Every C++ file that git tracks is in the committed clang-format style; a file
# that is not fails the run and is named, with the command that mends it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp')
unformatted=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  printf 'format: not in the clang-format style: %s\n' "${unformatted[@]}"
  echo "format: mend with: clang-format -i ${unformatted[*]}"
  echo "format: 0 passed, ${#unformatted[@]} failed"
  exit 1
fi
echo "format: ${#files[@]} passed, 0 failed"
