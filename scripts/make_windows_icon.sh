#!/usr/bin/env bash
# Renders the .deb's icon (install/box-update.svg) into the multi-size icon
# that box_update.exe carries (box_update/win32/box-update.ico), so that the
# title bar, the taskbar and Explorer each pick a size drawn for them rather
# than a scaled one. Run it after changing the SVG and commit the result.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 20 24 32 40 48 64 96 128 256)
pngs=()
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" install/box-update.svg
  pngs+=("$work/$size.png")
done
# ImageMagick's own convert, not a wrapper earlier on PATH.
magick=$(command -v convert-im6.q16 || command -v convert)
"$magick" "${pngs[@]}" box_update/win32/box-update.ico
echo "box_update/win32/box-update.ico: ${sizes[*]}"
