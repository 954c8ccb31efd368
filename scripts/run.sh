#!/usr/bin/env bash
# Builds Vonta and starts the desktop program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
if [ -x "$root/build/vonta-desktop" ]; then
  exec "$root/build/vonta-desktop"
fi
# Until the desktop program is built, show what the model offers.
cd "$root/build" && exec ./inspect
