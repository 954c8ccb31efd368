#!/usr/bin/env bash
# Benchmark of the window, run on demand: from a press on Generate Speech to a
# playable recording, and the page's own generate_speech through the bridge,
# each against the same generate_speech answered by vonta-invoke, for a
# 5-minute recording of a 5000-character text, the three run in turn. Prints
# the figures; it passes or fails nothing. VONTA_BENCH_RUNS sets the number of
# runs (3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VONTA_BUILD_DIR:-$root/build}"
for program in vonta-desktop tests/lib/vonta-invoke; do
  if [ ! -x "$build/$program" ]; then
    echo "bench-page: $build/$program is missing; build it first (scripts/build.sh)" >&2
    exit 1
  fi
done
cd "$root"
VONTA_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" node tests/e2e/bench/playable.mjs
