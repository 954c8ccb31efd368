#!/usr/bin/env bash
# Renders the logo and the program icons from logo.svg. The rendered files are
# committed, so building needs none of this; run it after changing the artwork.
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
icons="$root/config/icons"
mkdir -p "$icons" "$root/frontend/public"

rsvg-convert -w 578 -h 578 "$here/logo.svg" -o "$root/frontend/public/logo.png.tmp"
convert "$root/frontend/public/logo.png.tmp" -define png:color-type=6 -depth 8 "PNG32:$root/frontend/public/logo.png"
rm -f "$root/frontend/public/logo.png.tmp"

# Small sizes are rendered from the vector source, not scaled from the PNG,
# so the strokes stay as crisp as the grid allows.
for size in 16 32 48 256; do
  rsvg-convert -w "$size" -h "$size" "$here/logo.svg" -o "$icons/icon-$size.tmp.png"
  convert "$icons/icon-$size.tmp.png" -depth 8 "PNG32:$icons/icon-$size.png"
  rm -f "$icons/icon-$size.tmp.png"
done
# The window icon: raw RGBA, rows top to bottom, no header (16 * 16 * 4 bytes).
convert "$icons/icon-16.png" -depth 8 "RGBA:$icons/icon-16.rgba"
test "$(stat -c %s "$icons/icon-16.rgba")" -eq 1024
echo "logo: rendered logo.png and icons"
