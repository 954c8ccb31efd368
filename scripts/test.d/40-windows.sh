#!/usr/bin/env bash
# The Windows suite: cross-builds the core, inspect.exe, vonta-invoke.exe and
# the tests with mingw-w64 in build-win64, runs the GoogleTest executables
# under Wine through ctest, then the end-to-end checks of the two programs
# with Microsoft's onnxruntime.dll and a stand-in eSpeak NG in the prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VONTA_WIN64_BUILD:-$root/build-win64}"
jobs="$(nproc)"

eval "$(bash "$root/scripts/setup-windows.sh")"
export VONTA_WIN64_PREFIX WINEPREFIX
export WINEDEBUG=-all

# One Wine server for the whole suite (the build runs the tests to list
# them), and Wine's own services started here with no pipe of ours: a service
# started by a test would inherit ctest's output pipe and hold it open.
wineserver -k >/dev/null 2>&1 || true
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DVONTA_WIN64_PREFIX="$VONTA_WIN64_PREFIX" -DCMAKE_BUILD_TYPE=Release \
  -DVONTA_BUILD_PROJECT_DIR="Z:$root/third_party/onnxruntime/win64" \
  -DVONTA_BUILD_BENCH=OFF -DVONTA_FUZZ=OFF -DVONTA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$jobs"


status=0
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=1
/usr/bin/python3 "$root/tests/windows/e2e_windows.py" "$build" || status=1
exit "$status"
