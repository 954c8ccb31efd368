#!/usr/bin/env bash
# The Windows suite: cross-builds the core, inspect.exe, vonta-invoke.exe and
# the tests with mingw-w64 in build-win64, runs the GoogleTest executables
# under Wine through ctest, then the end-to-end checks of the two programs
# with Microsoft's onnxruntime.dll and a stand-in eSpeak NG in the prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Wine maps Windows file names to Unix ones through the locale's character
# set: without a UTF-8 locale it can neither create nor open a file whose
# name is not ASCII, so the suite would depend on the caller's LANG.
export LC_ALL=C.UTF-8
# Debian's Wine starts without its preloader, and recent Linux kernels
# place the heap of Wine's loader (linked at 0x7d000000) anywhere in the
# gigabyte after it. When the heap covers 0x7ffe0000, the process cannot map the shared
# user data page there and exits with status 1 before printing anything,
# about once in 8000 starts. Without address randomisation the heap stays
# at the loader's end. Every Wine process of the suite descends from here
# and inherits the setting.
if [ -z "${VONTA_WINE_FIXED_LAYOUT:-}" ] && setarch -R true 2>/dev/null; then
  VONTA_WINE_FIXED_LAYOUT=1 exec setarch -R bash "${BASH_SOURCE[0]}" "$@"
fi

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
