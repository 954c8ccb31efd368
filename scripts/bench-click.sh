#!/usr/bin/env bash
# Benchmark of the window, run on demand: how long a real click on Generate
# Speech takes to reach the page's generate_speech call after real keys typed
# into Studio's text box, with every key in, with keys still on their way, and
# with the focus elsewhere. Prints the figures; it passes or fails nothing.
# VONTA_BENCH_RUNS sets the number of runs (5), VONTA_BENCH_PAUSE_MS the pause
# between the last key and the click (500).
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/bench/run.sh" click.mjs
