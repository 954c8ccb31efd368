#!/usr/bin/env bash
# Benchmark of the window, run on demand: how long a real click on Generate
# Speech takes to reach the page's generate_speech call after real keys typed
# into Studio's text box, with every key in, with keys still on their way, and
# with the focus elsewhere. Prints the figures; it passes or fails nothing.
# VONTA_BENCH_RUNS sets the number of runs (5), VONTA_BENCH_PAUSE_MS the pause
# between the last key and the click (500).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VONTA_BUILD_DIR:-$root/build}"
if [ ! -x "$build/vonta-desktop" ]; then
  echo "bench-click: $build/vonta-desktop is missing; build it first (scripts/build.sh)" >&2
  exit 1
fi
cd "$root"
VONTA_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" node tests/e2e/bench/click.mjs
