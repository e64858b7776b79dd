#!/usr/bin/env bash
# Draws the sample pictures shipped beside the program, so a new user has
# something to convert at once: a landscape and a portrait photo-like JPEG,
# a PNG with transparency, a GIF, a small BMP and a greyscale TIFF.
# Needs ImageMagick. Run it again after changing a drawing:
#     app/resources/make_samples.sh
set -euo pipefail
cd "$(dirname "$0")/../samples"

convert -seed 7 -size 640x400 plasma:'#4a90d9-#1e5a2e' -blur 0x2 \
  -fill '#ffd34d' -draw 'circle 520,90 560,90' \
  -fill '#2f4f2f' -draw 'polygon 0,400 180,230 330,400' -draw 'polygon 250,400 450,200 640,400' \
  -quality 85 landscape.jpg

convert -seed 11 -size 360x540 gradient:'#f6d365-#fda085' \
  -fill '#5a3e2b' -draw 'rectangle 160,300 200,540' \
  -fill '#3c8d2f' -draw 'circle 180,230 180,110' \
  -quality 85 portrait.jpg

convert -size 256x256 xc:none \
  -fill '#d9534fcc' -draw 'circle 128,128 128,24' \
  -fill '#ffffff' -draw 'circle 128,128 128,84' \
  -depth 8 transparent.png

convert -size 200x120 xc:'#2b5797' \
  -fill '#ffffff' -draw 'roundrectangle 20,30 180,90 12,12' \
  -fill '#2b5797' -draw 'rectangle 40,50 160,70' \
  -colors 8 badge.gif

convert -size 96x64 gradient:'#ff0000-#0000ff' -type TrueColor BMP3:tiny.bmp

convert -size 500x300 gradient:grey30-grey85 -fill grey15 -draw 'rectangle 60,60 440,80' \
  -draw 'rectangle 60,120 380,140' -draw 'rectangle 60,180 410,200' \
  -colorspace Gray -depth 8 -compress lzw scan.tif
