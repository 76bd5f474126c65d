#!/usr/bin/env bash
# Renders the icon's PNG sizes from tessrin.svg (needs librsvg2-bin). The
# PNGs are kept in the tree, so building needs no SVG renderer; run this
# after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" tessrin.svg -o "hicolor/${size}x${size}/apps/tessrin.png"
done
