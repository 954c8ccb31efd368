#!/usr/bin/env bash
# Benchmark of the window, run on demand: from a press on Generate Speech to a
# playable recording, and the page's own generate_speech through the bridge,
# each against the same generate_speech answered by vonta-invoke, for a
# 5-minute recording of a 5000-character text, the three run in turn. Prints
# the figures; it passes or fails nothing. VONTA_BENCH_RUNS sets the number of
# runs (3).
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/bench/run.sh" playable.mjs vonta-desktop tests/lib/vonta-invoke
