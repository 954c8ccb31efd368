#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on
# its seed corpus (a copy, so the committed seeds stay as they are).
set -euo pipefail
root="${VONTA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
seconds="${VONTA_FUZZ_SECONDS:-30}"
build="$root/build-fuzz"
compgen -G "$root/fuzz/fuzz_*.cpp" >/dev/null || { echo "fuzz: no targets"; exit 0; }
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVONTA_FUZZ=ON \
  -DVONTA_BUILD_TESTS=OFF -DVONTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
passed=0
for src in "$root"/fuzz/fuzz_*.cpp; do
  name="$(basename "$src" .cpp)"
  work="$(mktemp -d)"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/"
  echo "fuzz: $name for ${seconds}s"
  (cd "$work" && "$build/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 . >"$work.log" 2>&1) || {
    tail -n 60 "$work.log"; echo "fuzz: $name failed"; exit 1; }
  passed=$((passed + 1))
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, 0 failed"
