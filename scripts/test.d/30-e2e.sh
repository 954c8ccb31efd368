#!/usr/bin/env bash
# End-to-end tests of the desktop program: build/vonta-desktop under a virtual
# X server, driven by WebKitWebDriver through Node's own test runner.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VONTA_BUILD_DIR:-$root/build}"
if [ ! -x "$build/vonta-desktop" ]; then
  echo "e2e: $build/vonta-desktop is missing; build it first (scripts/build.sh)"
  echo "e2e: 0 passed, 1 failed"
  exit 1
fi
# The stand-in models that the "models present" runs put beside the program.
cmake --build "$build" --target vonta_test_models >/dev/null

# One test file at a time: a window that another program's window covers on
# the shared display draws nothing, and the driver's screenshot of it waits
# for a frame that never comes.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
(cd "$root" && VONTA_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-concurrency=1 --test-reporter=tap tests/e2e/) >"$log" 2>&1 || status=$?
grep -vE '^ *(duration_ms|type|location|\.\.\.|---)' "$log" | grep -E '^ *(not ok|ok|#)|error|expected|actual' || true
passed="$(sed -n 's/^# pass //p' "$log" | tail -1)"
failed="$(sed -n 's/^# fail //p' "$log" | tail -1)"
passed="${passed:-0}"
failed="${failed:-0}"
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  cat "$log"
  failed=1
fi
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
