#!/usr/bin/env bash
# Benchmark of the window, run on demand: how long 40 real keys typed 10 ms
# apart take to show in Studio's text box, against History's search field.
# Prints the figures; it passes or fails nothing. VONTA_BENCH_RUNS sets the
# number of runs (5), VONTA_BENCH_KEY_DELAY_MS the time between keys (10) and
# VONTA_BENCH_VIEWPORT the page's size (1280x820).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VONTA_BUILD_DIR:-$root/build}"
if [ ! -x "$build/vonta-desktop" ]; then
  echo "bench-typing: $build/vonta-desktop is missing; build it first (scripts/build.sh)" >&2
  exit 1
fi
cd "$root"
VONTA_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" node tests/e2e/bench/typing.mjs
