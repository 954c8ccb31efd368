#!/usr/bin/env bash
# Builds Vonta and runs every test: the unit and integration tests in a normal
# build and again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# each extra suite in scripts/test.d (format, includes, fuzzing, page,
# end-to-end, Windows).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VONTA_ROOT="$root"
jobs="$(nproc)"

bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVONTA_SANITIZE=ON -DVONTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

for suite in "$root"/scripts/test.d/*.sh; do
  [ -e "$suite" ] || continue
  echo "== $(basename "$suite")"
  bash "$suite"
done
echo "test: all suites passed"
