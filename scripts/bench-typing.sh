#!/usr/bin/env bash
# Benchmark of the window, run on demand: how long 40 real keys typed 10 ms
# apart take to show in Studio's text box, against History's search field.
# Prints the figures; it passes or fails nothing. VONTA_BENCH_RUNS sets the
# number of runs (5), VONTA_BENCH_KEY_DELAY_MS the time between keys (10) and
# VONTA_BENCH_VIEWPORT the page's size (1280x820).
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/bench/run.sh" typing.mjs
