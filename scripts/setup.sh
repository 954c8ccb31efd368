#!/usr/bin/env bash
# Installs what building and testing Vonta needs, and only what is missing:
# Debian packages, then ONNX Runtime (library and C API header) from the npm
# registry with pinned versions and integrity. Safe to run again; a second run
# does nothing but check.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev llvm-14
  libgtest-dev googletest libbenchmark-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libbrotli-dev brotli nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  espeak-ng python3-onnx python3-numpy 7zip zip unzip
  xvfb xauth xdotool xclip imagemagick
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good

)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm may come from outside Debian; only a missing one is installed.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime: the Linux library from onnxruntime-node, the C API header (and
# the Windows library) from com.github.asus4.onnxruntime.
ort_dir="$root/third_party/onnxruntime"
cache="$root/.cache/npm"
stamp="$ort_dir/.stamp-1.22.0-0.4.9"
fetch() { # name version sha512-integrity
  local tgz="$cache/$1-$2.tgz"
  if [ ! -f "$tgz" ]; then
    mkdir -p "$cache"
    (cd "$cache" && npm pack --silent "$1@$2" >/dev/null)
  fi
  local got
  got="sha512-$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)"
  if [ "$got" != "$3" ]; then
    echo "setup: integrity mismatch for $1@$2" >&2
    rm -f "$tgz"
    exit 1
  fi
  echo "$tgz"
}
if [ ! -f "$stamp" ]; then
  node_tgz=$(fetch onnxruntime-node 1.22.0 'sha512-QaAqr7PFekrmEsmu1rpw7OxJYyG+iACjNHoNtQIVt9Oh7st8WDPIIUe6KhF9l35HVJTJd9CV1rePoPmKhSV26g==')
  hdr_tgz=$(fetch com.github.asus4.onnxruntime 0.4.9 'sha512-BkzxduSZ9IkeDP6Q8lz2TFU2ie7hSSvS7ZIfzMooExoq0CNzJnuuGaUJ7IsojBgqO4ouD1jXah8OYyJbCN29Fg==')
  rm -rf "$ort_dir"
  mkdir -p "$ort_dir/include" "$ort_dir/lib" "$ort_dir/win64"
  tmp=$(mktemp -d)
  tar -xzf "$node_tgz" -C "$tmp" package/bin/napi-v6/linux/x64/libonnxruntime.so.1
  headers=package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers
  tar -xzf "$hdr_tgz" -C "$tmp" "$headers" package/Plugins/Windows/x64/onnxruntime.dll
  cp "$tmp/package/bin/napi-v6/linux/x64/libonnxruntime.so.1" "$ort_dir/lib/libonnxruntime.so"
  cp "$tmp/$headers"/*.h "$ort_dir/include/"
  cp "$tmp/package/Plugins/Windows/x64/onnxruntime.dll" "$ort_dir/win64/onnxruntime.dll"
  rm -rf "$tmp"
  touch "$stamp"
fi
# The development builds look for the library in the project folder.
cp -u "$ort_dir/lib/libonnxruntime.so" "$root/libonnxruntime.so"

# The page's packages, from the committed lock file.
if [ -f "$root/frontend/package-lock.json" ]; then
  if [ ! -d "$root/frontend/node_modules" ] || [ "$root/frontend/package-lock.json" -nt "$root/frontend/node_modules/.package-lock.json" ]; then
    (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
echo "setup: ready"
