#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests under Wine need, and only
# what is missing: Debian's mingw-w64 and Wine; Windows builds of bzip2, xz
# (liblzma), zstd and brotli made from Debian's own source packages, and of
# GoogleTest from Debian's googletest sources; nlohmann-json's headers; and a
# Wine prefix made once. Prints the folders it prepared as shell assignments:
#   VONTA_WIN64_PREFIX=...   (the compression libraries)
#   WINEPREFIX=...           (the Wine prefix)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${VONTA_WIN64_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vonta-win64}"
prefix="$cache/prefix"
export WINEPREFIX="$cache/wineprefix"
export WINEDEBUG=-all
log="$cache/setup.log"
mkdir -p "$cache"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 dpkg-dev cmake pkg-config xz-utils googletest nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ((${#missing[@]})); then
  echo "setup-windows: installing ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Debian ships no mingw builds of these three: build them from Debian's source
# packages, fetched through a private source list so the system's is untouched.
sources=(bzip2 xz-utils libzstd)
stamp="$prefix/.stamp-bzip2-xz-zstd-1"
work="$cache/src"
toolchain="$root/cmake/toolchain-mingw64.cmake"
jobs="$(nproc)"
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
# Downloads and unpacks Debian source packages into $work.
fetch_sources() {
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  if [ ! -f "$work/apt/sources.list" ] || ! ls "$work/apt/lists/"*Sources* >/dev/null 2>&1; then
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "deb-src http://deb.debian.org/debian $codename main" >"$work/apt/sources.list"
    apt-get "${apt_opts[@]}" update -qq
  fi
  (
    cd "$work"
    apt-get "${apt_opts[@]}" source -qq --download-only "$@"
    for p in "$@"; do
      for dsc in "${p}"_*.dsc; do dpkg-source --no-check -x "$dsc" >/dev/null; done
    done
  )
}

if [ ! -f "$stamp" ]; then
  rm -rf "$work" "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  echo "setup-windows: building ${sources[*]} for Windows" >&2
  fetch_sources "${sources[@]}" >>"$log" 2>&1
  (
    set -e
    # bzip2: the library's seven files.
    cd "$work"/bzip2-1.0.8
    for f in blocksort huffman crctable randtable compress decompress bzlib; do
      x86_64-w64-mingw32-gcc-posix -O2 -D_FILE_OFFSET_BITS=64 -c "$f.c" -o "$f.o"
    done
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libbz2.a" blocksort.o huffman.o crctable.o randtable.o compress.o decompress.o bzlib.o
    cp bzlib.h "$prefix/include/"
    printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: bzip2\nDescription: bzip2\nVersion: 1.0.8\nLibs: -L${libdir} -lbz2\nCflags: -I${includedir}\n' "$prefix" >"$prefix/lib/pkgconfig/bzip2.pc"

    # liblzma from xz's own CMake build.
    cd "$work"/xz-utils-5.*/
    cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
    cmake --build build-win64 -j"$jobs" --target liblzma
    cmake --install build-win64 --component liblzma_Development || cmake --install build-win64
    [ -f "$prefix/lib/pkgconfig/liblzma.pc" ] ||
      printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: liblzma\nDescription: liblzma\nVersion: 5.4.1\nLibs: -L${libdir} -llzma\nCflags: -I${includedir} -DLZMA_API_STATIC\n' "$prefix" >"$prefix/lib/pkgconfig/liblzma.pc"

    # zstd from its CMake build, library only.
    cd "$work"/libzstd-1.*/
    cmake -S build/cmake -B build-win64 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
      -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
    cmake --build build-win64 -j"$jobs"
    cmake --install build-win64
  ) >>"$log" 2>&1 || { echo "setup-windows: building the libraries failed; see $log" >&2; exit 1; }
  touch "$stamp"
fi

# brotli: its decoder serves the page files, its encoder their tests. The
# library's C files, built like bzip2's.
brotli_stamp="$prefix/.stamp-brotli-1"
if [ ! -f "$brotli_stamp" ]; then
  echo "setup-windows: building brotli for Windows" >&2
  (
    set -e
    fetch_sources brotli
    cd "$work"/brotli-1.*/
    for part in common dec enc; do
      objects=()
      for f in c/"$part"/*.c; do
        o="$work/brotli-$part-$(basename "$f" .c).o"
        x86_64-w64-mingw32-gcc-posix -O2 -Ic/include -c "$f" -o "$o"
        objects+=("$o")
      done
      x86_64-w64-mingw32-ar rcs "$prefix/lib/libbrotli$part.a" "${objects[@]}"
    done
    mkdir -p "$prefix/include/brotli"
    cp c/include/brotli/*.h "$prefix/include/brotli/"
    for part in common dec enc; do
      requires=""
      [ "$part" = common ] || requires="Requires: libbrotlicommon"
      printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: libbrotli%s\nDescription: brotli\nVersion: 1.0.9\n%s\nLibs: -L${libdir} -lbrotli%s\nCflags: -I${includedir}\n' \
        "$prefix" "$part" "$requires" "$part" >"$prefix/lib/pkgconfig/libbrotli$part.pc"
    done
  ) >>"$log" 2>&1 || { echo "setup-windows: building brotli failed; see $log" >&2; exit 1; }
  touch "$brotli_stamp"
fi

# GoogleTest from Debian's sources, built with the cross compiler.
gtest_stamp="$prefix/.stamp-googletest-$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo none)"
if [ ! -f "$gtest_stamp" ]; then
  echo "setup-windows: building GoogleTest for Windows" >&2
  rm -rf "$cache/googletest-build"
  (
    cmake -S /usr/src/googletest -B "$cache/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF
    cmake --build "$cache/googletest-build" -j"$(nproc)"
    cmake --install "$cache/googletest-build"
  ) >>"$log" 2>&1 || { echo "setup-windows: building GoogleTest failed; see $log" >&2; exit 1; }
  touch "$gtest_stamp"
fi

# nlohmann-json is headers only: its Debian copy is placed where the cross
# build looks, without letting the Linux include folder into that build.
if [ ! -f "$prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ] || [ /usr/include/nlohmann/json.hpp -nt "$prefix/include/nlohmann/json.hpp" ]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

# The Wine prefix, made once.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup-windows: making the Wine prefix $WINEPREFIX" >&2
  # Made as the Windows suite runs Wine (scripts/test.d/40-windows.sh says
  # why): a process of wineboot that failed to start would leave the prefix
  # incomplete for good.
  fixed_layout=()
  if setarch -R true 2>/dev/null; then fixed_layout=(setarch -R); fi
  LC_ALL=C.UTF-8 "${fixed_layout[@]}" wine wineboot -i >>"$log" 2>&1
  wineserver -w
fi

echo "VONTA_WIN64_PREFIX=$prefix"
echo "WINEPREFIX=$WINEPREFIX"
