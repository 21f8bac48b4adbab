#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws packaging/kestrin.png, the 64 x 64 program icon: a brush stroke with
# a yellow edge and a white core on a black plate, as the pen draws it, and a
# few yellow dots. Needs ImageMagick (scripts/install-deps.sh installs it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output="${1:-$here/kestrin.png}"

# stamps EDGE: discs along a curve from lower left to upper right, thick in
# the middle and thin at both ends, each EDGE pixels wider than the core.
stamps() {
  awk -v edge="$1" 'BEGIN {
    split("11 53 17 22 36 13 55 10", p, " ")
    n = 60
    for (i = 0; i <= n; i++) {
      t = i / n; u = 1 - t
      x = u*u*u*p[1] + 3*u*u*t*p[3] + 3*u*t*t*p[5] + t*t*t*p[7]
      y = u*u*u*p[2] + 3*u*u*t*p[4] + 3*u*t*t*p[6] + t*t*t*p[8]
      r = 0.6 + 3.2 * sin(3.14159265 * t) + edge
      printf "circle %.2f,%.2f %.2f,%.2f\n", x, y, x + r, y
    }
  }'
}

convert -size 64x64 xc:none \
  -fill black -stroke '#505050' -strokewidth 1 -draw 'roundrectangle 1,1 62,62 10,10' \
  -stroke none -fill '#FFE000' -draw "$(stamps 1.6)" \
  -fill white -draw "$(stamps 0)" \
  -fill '#FFE000' -draw 'circle 44,48 46.2,48' -draw 'circle 52,41 53.6,41' \
  -draw 'circle 37,55 38.4,55' \
  -strip -define png:exclude-chunks=date,time "PNG32:$output"
echo "Wrote $output"
