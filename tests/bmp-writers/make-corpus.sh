#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the BMP writer corpus: the same few-colour source pictures written by
# GIMP (batch mode), ImageMagick and Pillow in every layout each one writes.
# Run from anywhere; writes into tests/bmp-writers/files/. Needs gimp,
# ImageMagick's /usr/bin/convert and python3 with Pillow (Debian python3-pil).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/files"
rm -rf "$out"
mkdir -p "$out"
/usr/bin/python3 "$here/make_sources.py" "$out"

sizes="101x77 33x7"

# ---- ImageMagick ----
im() {  # source picture, then convert's options and output
  src=$1
  shift
  /usr/bin/convert "$out/$src.png" "$@"
}
for s in $sizes; do
  im src2-$s -type Palette -colors 2 "BMP3:$out/im-1bit-$s.bmp"
  im src16-$s -type Palette -colors 16 "BMP3:$out/im-4bit-$s.bmp"
  im src24-$s -type Palette "BMP3:$out/im-8bit-$s.bmp"
  im src24-$s -type Palette -compress RLE "BMP3:$out/im-rle8-$s.bmp"
  im src16-$s -type TrueColor "BMP3:$out/im-24bit-$s.bmp"
  im src16-$s -type TrueColor "BMP:$out/im-24bit-v5-$s.bmp"
  im src16a-$s -type TrueColorAlpha "BMP:$out/im-32bit-alpha-$s.bmp"
  im src16a-$s -type TrueColorAlpha -define bmp3:alpha=true "BMP3:$out/im-32bit-alpha-v3-$s.bmp"
  for sub in RGB565 RGB555; do
    im src16-$s -define bmp:subtype=$sub "BMP:$out/im-$sub-$s.bmp"
  done
  for sub in ARGB1555 ARGB4444; do
    im src16a-$s -define bmp:subtype=$sub "BMP:$out/im-$sub-$s.bmp"
  done
  im src16-$s -type TrueColor "BMP2:$out/im-24bit-os2-$s.bmp"
done

# ---- Pillow ----
/usr/bin/python3 - "$out" $sizes <<'PY'
import sys
from PIL import Image
out, sizes = sys.argv[1], sys.argv[2:]
for s in sizes:
    Image.open(f'{out}/src2-{s}.png').convert('1').save(f'{out}/pil-1bit-{s}.bmp')
    Image.open(f'{out}/src16-{s}.png').convert('P', palette=Image.ADAPTIVE, colors=16).save(f'{out}/pil-8bit-pal-{s}.bmp')
    Image.open(f'{out}/src2-{s}.png').convert('L').save(f'{out}/pil-8bit-grey-{s}.bmp')
    Image.open(f'{out}/src16-{s}.png').convert('RGB').save(f'{out}/pil-24bit-{s}.bmp')
    Image.open(f'{out}/src16a-{s}.png').convert('RGBA').save(f'{out}/pil-32bit-alpha-{s}.bmp')
PY

# ---- GIMP ----
script="(define (save-indexed src dst colours rle)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE src src)))
         (drawable (car (gimp-image-get-active-drawable image))))
    (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE colours FALSE TRUE \"\")
    (file-bmp-save2 RUN-NONINTERACTIVE image drawable dst dst rle 0 3)
    (gimp-image-delete image)))
; colour-space 0 writes a 124-byte header; 1 the shortest that holds the
; layout (40 bytes, or 56 with an alpha mask).
(define (save-rgb src dst colour-space format)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE src src)))
         (drawable (car (gimp-image-get-active-drawable image))))
    (file-bmp-save2 RUN-NONINTERACTIVE image drawable dst dst 0 colour-space format)
    (gimp-image-delete image)))"
for s in $sizes; do
  script="$script
(save-indexed \"$out/src2-$s.png\" \"$out/gimp-1bit-$s.bmp\" 2 0)
(save-indexed \"$out/src16-$s.png\" \"$out/gimp-4bit-$s.bmp\" 16 0)
(save-indexed \"$out/src16-$s.png\" \"$out/gimp-rle4-$s.bmp\" 16 1)
(save-indexed \"$out/src24-$s.png\" \"$out/gimp-8bit-$s.bmp\" 24 0)
(save-indexed \"$out/src24-$s.png\" \"$out/gimp-rle8-$s.bmp\" 24 1)
(save-rgb \"$out/src16-$s.png\" \"$out/gimp-rgb565-$s.bmp\" 0 0)
(save-rgb \"$out/src16a-$s.png\" \"$out/gimp-rgba5551-$s.bmp\" 0 1)
(save-rgb \"$out/src16-$s.png\" \"$out/gimp-rgb555-$s.bmp\" 0 2)
(save-rgb \"$out/src16-$s.png\" \"$out/gimp-24bit-$s.bmp\" 0 3)
(save-rgb \"$out/src16-$s.png\" \"$out/gimp-24bit-h40-$s.bmp\" 1 3)
(save-rgb \"$out/src16a-$s.png\" \"$out/gimp-rgba8888-$s.bmp\" 0 4)
(save-rgb \"$out/src16a-$s.png\" \"$out/gimp-rgba8888-h56-$s.bmp\" 1 4)
(save-rgb \"$out/src16-$s.png\" \"$out/gimp-rgbx8888-$s.bmp\" 0 5)"
done
HOME=$(mktemp -d) gimp -i -d -f -b "(begin $script)" -b '(gimp-quit 0)' </dev/null
ls "$out"/*.bmp | wc -l
