#!/usr/bin/env bash
# The includes of src/ keep to the table of layers (scripts/check-includes.sh),
# and the check itself fails each way of breaking them: every case plants one
# wrong include into a copy of src/ and must fail, naming where it stands.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
checker="$root/scripts/check-includes.sh"

bash "$checker" "$root"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Appends an include line to a file of the copy; where it stands goes to
# $site ("src/tts/engine.h:42").
add_line() {
  printf '%s\n' "$2" >>"$1"
  site="$1:$(wc -l <"$1")"
}

# Each case: its name, then the plant, run in the copy's root. A plant sets
# $expect to what the failure must name.
plant_tts_includes_shell() { add_line src/tts/engine.h '#include "shell/plugin.h"'; expect="$site includes shell/plugin.h"; }
plant_common_includes_lib() { add_line src/common/result.h '#include "lib/dispatch.h"'; expect="$site includes lib/dispatch.h"; }
plant_config_includes_lib() { add_line src/config/capability.cpp '#include <lib/commands.h>'; expect="$site includes lib/commands.h"; }
plant_zip_includes_tts_beside() { add_line src/zip/source.cpp '#  include "../tts/engine.h"'; expect="$site includes ../tts/engine.h (src/tts/engine.h)"; }
plant_platform_includes_ort() { add_line src/platform/posix/platform_posix.cpp '#include "ort/ort.h"'; expect="$site includes ort/ort.h"; }
plant_shell_includes_gtk() { add_line src/shell/router.h '#include "shell/gtk/gtk_plugins.h"'; expect="$site includes shell/gtk/gtk_plugins.h"; }
plant_bridge_includes_shell() { add_line src/bridge/invocation.h '#include "shell/plugin.h"'; expect="$site includes shell/plugin.h"; }
plant_lib_includes_app() { add_line src/lib/dispatch.h '#include "app/run.h"'; expect="$site includes app/run.h"; }
plant_inc_file() {
  add_line src/tts/voices.inc '#include "shell/router.h"'
  expect="$site includes shell/router.h"
}
plant_file_link() {
  ln -s ../shell/plugin.h src/tts/plugin.h
  add_line src/tts/engine.cpp '#include "plugin.h"'
  expect="$site includes plugin.h (src/shell/plugin.h)"
}
plant_folder_link() {
  ln -s ../lib src/zip/back
  add_line src/zip/zip.h '#include "zip/back/commands.h"'
  expect="$site includes zip/back/commands.h (src/lib/commands.h)"
}
plant_link_out_of_src() {
  mkdir -p elsewhere
  printf '#pragma once\n' >elsewhere/outside.h
  ln -s ../../elsewhere/outside.h src/common/outside.h
  add_line src/common/unicode.h '#include "common/outside.h"'
  expect="$site includes common/outside.h, which leads out of src/"
}
plant_folder_outside_table() {
  mkdir src/extra
  add_line src/extra/extra.h '#include "common/result.h"'
  expect="$site includes common/result.h (src/common/result.h): src/extra is no layer of the table"
}

cases=(tts_includes_shell common_includes_lib config_includes_lib zip_includes_tts_beside platform_includes_ort
  shell_includes_gtk bridge_includes_shell lib_includes_app inc_file file_link folder_link link_out_of_src
  folder_outside_table)
failed=()
for name in "${cases[@]}"; do
  copy="$work/$name"
  mkdir "$copy"
  cp -a "$root/src" "$copy/"
  expect=""
  (cd "$copy" && "plant_$name" && printf '%s' "$expect" >"$copy/.expect")
  expect="$(cat "$copy/.expect")"
  if out="$(bash "$checker" "$copy" 2>&1)"; then
    failed+=("$name: the check passed")
  elif ! grep -qF -- "$expect" <<<"$out"; then
    failed+=("$name: the check did not name \"$expect\": $out")
  fi
  rm -rf "$copy"
done
if ((${#failed[@]})); then
  printf 'includes check: %s\n' "${failed[@]}"
  echo "includes check: $((${#cases[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
  exit 1
fi
echo "includes check: ${#cases[@]} passed, 0 failed"
