#!/usr/bin/env bash
# The folders of src/ depend one way: the shell and the back end meet only in
# bridge/, which needs neither, and only app/ (start-up) names both. An
# include against that direction fails the run and is named.
set -euo pipefail
# Paths are split at "/" below; no pattern in them may expand.
set -f
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

# The folders that a folder of src/ must not include. app/ is left out of
# every folder but its own (checked below).
declare -A forbidden=(
  [bridge]="lib shell"
  [lib]="shell"
  [shell]="lib"
)

# The folder of src/ that a path lies in ("shell" for src/shell/gtk/x.h),
# in $folder; empty for a path outside src/.
top_folder() {
  folder=""
  if [[ "$1" == src/*/* ]]; then
    folder="${1#src/}"
    folder="${folder%%/*}"
  fi
}

# The path with "." and ".." segments taken out, in $normal.
normalize() {
  local IFS=/ part
  local -a kept=()
  for part in $1; do
    case "$part" in
      "" | .) ;;
      ..) if ((${#kept[@]})); then unset 'kept[-1]'; else kept+=(".."); fi ;;
      *) kept+=("$part") ;;
    esac
  done
  normal="${kept[*]}"
}

# Where the compiler finds an include, in $target: a quoted one beside the
# including file first, then (both forms) under src/. Empty when neither
# holds it (a system or library header).
resolve() {
  local file="$1" form="$2" name="$3"
  target=""
  if [ "$form" = '"' ] && [ -e "${file%/*}/$name" ]; then
    normalize "${file%/*}/$name"
  elif [ -e "src/$name" ]; then
    normalize "src/$name"
  else
    return 0
  fi
  target="$normal"
}

passed=0
wrong=()
mapfile -d '' -t files < <(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) -print0 | sort -z)
# One line per include: FILE:LINE:TEXT.
while IFS= read -r match; do
  file="${match%%:*}"
  rest="${match#*:}"
  number="${rest%%:*}"
  text="${rest#*:}"
  [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
  name="${BASH_REMATCH[2]}"
  resolve "$file" "${BASH_REMATCH[1]}" "$name"
  [ -n "$target" ] || continue
  top_folder "$file"
  from="$folder"
  top_folder "$target"
  to="$folder"
  bad=""
  if [ "$to" = app ] && [ "$from" != app ]; then
    bad="only src/app includes app/"
  else
    for banned in ${forbidden[$from]:-}; do
      [ "$to" = "$banned" ] && bad="src/$from must not include $banned/"
    done
  fi
  if [ -n "$bad" ]; then
    wrong+=("$file:$number includes $name: $bad")
  else
    passed=$((passed + 1))
  fi
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' "${files[@]}" || true)

if ((${#wrong[@]})); then
  printf 'includes: against the direction: %s\n' "${wrong[@]}"
  echo "includes: $passed passed, ${#wrong[@]} failed"
  exit 1
fi
echo "includes: $passed passed, 0 failed"
