#!/usr/bin/env bash
# Runs one of the window's benchmarks under a virtual X server, once the
# programs it needs are built. Usage: run.sh BENCH.mjs [PROGRAM...], each
# PROGRAM relative to the build folder (vonta-desktop when none is named).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${VONTA_BUILD_DIR:-$root/build}"
bench="$1"
shift
programs=("$@")
((${#programs[@]})) || programs=(vonta-desktop)
name="bench-$(basename "$bench" .mjs)"
for program in "${programs[@]}"; do
  if [ ! -x "$build/$program" ]; then
    echo "$name: $build/$program is missing; build it first (scripts/build.sh)" >&2
    exit 1
  fi
done
cd "$root"
VONTA_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" node "tests/e2e/bench/$bench"
