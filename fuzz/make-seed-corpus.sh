#!/usr/bin/env bash
# Makes the seed corpus of both fuzz targets in FOLDER (pictures/ and
# paths/): tiny pictures of every kind the program reads, made with
# ImageMagick, and a few path, pattern and key texts.
set -euo pipefail
out=${1:?usage: make-seed-corpus.sh FOLDER}
pictures=$out/pictures
paths=$out/paths
mkdir -p "$pictures" "$paths"

im() { convert -size 7x5 "$@"; }
gradient=(gradient:red-blue)

# JPEG: baseline, progressive, grey, CMYK, 4:4:4, restart markers
im "${gradient[@]}" -quality 80 "$pictures/rgb.jpg"
im "${gradient[@]}" -interlace Plane "$pictures/progressive.jpg"
im "${gradient[@]}" -colorspace Gray "$pictures/grey.jpg"
im "${gradient[@]}" -colorspace CMYK "$pictures/cmyk.jpg"
im "${gradient[@]}" -sampling-factor 1x1 "$pictures/444.jpg"
im "${gradient[@]}" -define jpeg:restart-interval=1 "$pictures/restart.jpg"
# PNG: RGB, RGBA, grey 16-bit, palette, interlaced
im "${gradient[@]}" "$pictures/rgb.png"
im "${gradient[@]}" -alpha set -channel A -evaluate set 50% "$pictures/rgba.png"
im "${gradient[@]}" -colorspace Gray -depth 16 "$pictures/grey16.png"
im "${gradient[@]}" -colors 4 "PNG8:$pictures/palette.png"
im "${gradient[@]}" -interlace PNG "$pictures/interlaced.png"
# GIF: plain, transparent, two frames
im "${gradient[@]}" "$pictures/plain.gif"
im "${gradient[@]}" -transparent red "$pictures/transparent.gif"
convert -size 7x5 xc:red xc:blue -loop 0 "$pictures/frames.gif"
# TIFF: LZW, deflate, tiled, 16-bit, CMYK, two pages
im "${gradient[@]}" -compress LZW "$pictures/lzw.tif"
im "${gradient[@]}" -compress Zip "$pictures/deflate.tif"
im "${gradient[@]}" -define tiff:tile-geometry=16x16 "$pictures/tiled.tif"
im "${gradient[@]}" -depth 16 "$pictures/rgb16.tif"
im "${gradient[@]}" -colorspace CMYK "$pictures/cmyk.tif"
convert -size 7x5 xc:red xc:blue "$pictures/pages.tif"
# BMP: 24-bit, 32-bit with alpha, 8-bit palette, the old core header
im "${gradient[@]}" -type TrueColor "BMP3:$pictures/rgb.bmp"
im "${gradient[@]}" -alpha set "BMP:$pictures/rgba.bmp"
im "${gradient[@]}" -colors 16 -type Palette "BMP3:$pictures/palette.bmp"
im "${gradient[@]}" -type TrueColor "BMP2:$pictures/core.bmp"
# WebP
im "${gradient[@]}" "$pictures/lossy.webp" 2>/dev/null || true

# Texts: a mode byte (0 UTF-8, 1 raw UTF-16), then "first\nsecond".
seed() { printf "$2" > "$paths/$1"; }
seed plain '\000/home/user/Pictures/photo.JPG\n*.jpg'
seed doubled '\000//server//share///a////b/\n*.*'
seed leading '\000////x\n?x*'
seed pattern '\000photo.backup.png\n*.png.*'
seed unicode '\000/home/\303\274ser/B\303\244der/\xe2\x82\xac.tif\nB\303\204*.TIF'
seed stars '\000aaaaaaaaaaaaaaaaaaaab\n*a*a*a*a*a*a*c'
seed key '\000C:/Program Files/Kelvara/Samples/1.jpg\nquorvant'
seed utf16 '\001/\000a\000/\000/\000\000\330\n\000*\000'
