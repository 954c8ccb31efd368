#!/usr/bin/env bash
# Benchmark of the window, run on demand: from a press on Generate Speech to a
# playable recording, against the same generate_speech through the bridge, for
# a 5-minute recording of a 5000-character text. Prints the figures; it passes
# or fails nothing. VONTA_BENCH_RUNS sets the number of runs (3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VONTA_BUILD_DIR:-$root/build}"
if [ ! -x "$build/vonta-desktop" ]; then
  echo "bench-page: $build/vonta-desktop is missing; build it first (scripts/build.sh)" >&2
  exit 1
fi
cd "$root"
VONTA_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" node tests/e2e/bench/playable.mjs
