#!/usr/bin/env bash
# Checks that every include in src/ of the tree at ROOT (the project by
# default) keeps to the layers below: each folder names the folders it may
# include. The shell and the back end meet only in bridge/, which needs
# neither, and only app/ (start-up) names both. Every file the compiler can
# read is checked, whatever its name, and a path is judged by where it really
# lies: a symbolic link counts as an include of its target, and one that
# leaves src/ fails. An include against the table fails the run and is named.
#   check-includes.sh [ROOT]
set -euo pipefail
# Paths are split at "/" below; no pattern in them may expand.
set -f
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"
src="$(realpath -e src)"

# The folders that each folder of src/ may include besides itself. common/
# and platform/ serve every folder above them; tts/ hides ort/ and zip/ from
# the back end; the shell's core knows nothing of its toolkit back end.
declare -A may_include=(
  [common]=""
  [platform]="common"
  [ort]="platform common"
  [zip]="platform common"
  [tts]="ort zip platform common"
  [bridge]="platform common"
  [lib]="bridge tts platform common"
  [config]="platform common"
  [shell]="bridge config platform common"
  [shell/gtk]="shell bridge config platform common"
  [app]="shell/gtk shell lib config bridge tts zip ort platform common"
)

# The layer of a path relative to src/ ("shell/gtk" for shell/gtk/x.h,
# "tts" for tts/x.h), in $layer; empty for a file directly in src/.
layer_of() {
  layer=""
  case "$1" in
    shell/gtk/*) layer="shell/gtk" ;;
    */*) layer="${1%%/*}" ;;
  esac
}

# Whether layer $1 may include layer $2; the reason it may not in $why.
allowed() {
  why=""
  [ "$1" = "$2" ] && return 0
  if [ -z "$1" ] || [ -z "${may_include[$1]+set}" ]; then
    why="src/${1:-.} is no layer of the table"
    return 1
  fi
  local other
  for other in ${may_include[$1]}; do
    [ "$other" = "$2" ] && return 0
  done
  why="src/$1 may include only: ${may_include[$1]:-itself}"
  return 1
}

# Where the real file of a path lies, relative to src/, in $inside; fails
# when it lies outside src/.
inside_src() {
  local real
  real="$(realpath -e -- "$1")"
  inside=""
  [[ "$real" == "$src"/* ]] || return 1
  inside="${real#"$src"/}"
}

# The file that the compiler reads for an include, in $found: a quoted one
# beside the including file (as named, not where a link leads) first, then
# both forms under src/. Empty when neither holds it (a system or library
# header).
candidate() {
  local file="$1" form="$2" name="$3"
  found=""
  if [ "$form" = '"' ] && [ -e "${file%/*}/$name" ]; then
    found="${file%/*}/$name"
  elif [ -e "src/$name" ]; then
    found="src/$name"
  fi
}

passed=0
wrong=()
files=()
while IFS= read -r -d '' path; do
  if [ -L "$path" ]; then
    # A link is an include of what it names; a dangling one the compiler
    # cannot read.
    [ -e "$path" ] || continue
    layer_of "${path#src/}"
    from="$layer"
    if ! inside_src "$path"; then
      wrong+=("$path links out of src/ to $(realpath -e -- "$path")")
      continue
    fi
    layer_of "$inside"
    if allowed "$from" "$layer"; then
      passed=$((passed + 1))
    else
      wrong+=("$path links to src/$inside: $why")
    fi
    [ -f "$path" ] && files+=("$path")
  else
    files+=("$path")
  fi
done < <(find src \( -type f -o -type l \) ! -name CMakeLists.txt -print0 | sort -z)

# One line per include: FILE:LINE:TEXT. The includes that name a file of
# the tree are gathered first, so that one realpath resolves them all.
sites=()
names=()
found_paths=()
while IFS= read -r match; do
  file="${match%%:*}"
  rest="${match#*:}"
  number="${rest%%:*}"
  text="${rest#*:}"
  [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
  candidate "$file" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  [ -n "$found" ] || continue
  sites+=("$file:$number")
  names+=("${BASH_REMATCH[2]}")
  found_paths+=("$found")
done < <(((${#files[@]})) && grep -HnE '^[[:space:]]*#[[:space:]]*include' "${files[@]}" || true)

reals=()
((${#found_paths[@]})) && mapfile -d '' -t reals < <(realpath -z -e -- "${found_paths[@]}")
for i in "${!sites[@]}"; do
  site="${sites[$i]}"
  name="${names[$i]}"
  real="${reals[$i]}"
  if [[ "$real" != "$src"/* ]]; then
    wrong+=("$site includes $name, which leads out of src/")
    continue
  fi
  target="${real#"$src"/}"
  file="${site%:*}"
  layer_of "${file#src/}"
  from="$layer"
  layer_of "$target"
  if allowed "$from" "$layer"; then
    passed=$((passed + 1))
  else
    wrong+=("$site includes $name (src/$target): $why")
  fi
done

if ((${#wrong[@]})); then
  printf 'includes: against the layers: %s\n' "${wrong[@]}"
  echo "includes: $passed passed, ${#wrong[@]} failed"
  exit 1
fi
echo "includes: $passed passed, 0 failed"
