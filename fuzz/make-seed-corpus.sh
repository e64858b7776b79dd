#!/usr/bin/env bash
# Makes the seed corpus of the fuzz targets in FOLDER (pictures/, bmp/ and
# paths/): tiny pictures of every kind the program reads, made with
# ImageMagick, the BMP ones again on their own, and a few path, pattern and
# key texts.
set -euo pipefail
out=${1:?usage: make-seed-corpus.sh FOLDER}
pictures=$out/pictures
paths=$out/paths
mkdir -p "$pictures" "$paths" "$out/bmp"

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
# TIFF that libtiff reads (separate planes in tiles, 12-bit, 64-bit float with
# the floating-point predictor) and CIELab, 8 and 16 bits
im "${gradient[@]}" -depth 8 "$out/contiguous.tif"
tiffcp -p separate -t -w 16 -l 16 "$out/contiguous.tif" "$pictures/separate-tiles.tif"
rm "$out/contiguous.tif"
im "${gradient[@]}" -depth 12 "$pictures/rgb12.tif"
im "${gradient[@]}" -define quantum:format=floating-point -depth 64 -compress Zip \
  -define tiff:predictor=3 "$pictures/float64.tif"
im "${gradient[@]}" -colorspace Lab -depth 8 "$pictures/lab.tif"
im "${gradient[@]}" -colorspace Lab -depth 16 "$pictures/lab16.tif"
# BMP: 24-bit, 32-bit with alpha, 8-bit palette, the old core header
im "${gradient[@]}" -type TrueColor "BMP3:$pictures/rgb.bmp"
im "${gradient[@]}" -alpha set "BMP:$pictures/rgba.bmp"
im "${gradient[@]}" -colors 16 -type Palette "BMP3:$pictures/palette.bmp"
im "${gradient[@]}" -type TrueColor "BMP2:$pictures/core.bmp"
im "${gradient[@]}" -colors 100 -type Palette -compress RLE "BMP3:$pictures/rle8.bmp"
im "${gradient[@]}" -define bmp:subtype=RGB565 "BMP:$pictures/rgb565.bmp"
im "${gradient[@]}" -alpha set -define bmp:subtype=ARGB4444 "BMP:$pictures/argb4444.bmp"
# BMP kinds ImageMagick does not write, byte by byte: every field is given
# as \xHH escapes, so a length is the escape count.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# bmp FILE INFO-SIZE WIDTH HEIGHT BITS COMPRESSION HEADER-TAIL TABLE PIXELS
# HEADER-TAIL fills the information header after its first 40 bytes (masks);
# TABLE (masks after a 40-byte header, colour entries) comes after it.
bmp() {
  local info=$2 head tail=$7 table=$8 pixels=$9
  if [ "$info" = 12 ]; then
    head=$(le32 12; le16 "$3"; le16 "$4"; le16 1; le16 "$5")
  else
    head=$(le32 "$info"; le32 "$3"; le32 "$4"; le16 1; le16 "$5")
    if [ "$info" -ge 40 ]; then head+=$(le32 "$6"; le32 $((${#pixels} / 4)); le32 0; le32 0; le32 0; le32 0); fi
    head+=$tail
    while [ $((${#head} / 4)) -lt "$info" ]; do head+='\x00'; done
  fi
  local offset=$((14 + ${#head} / 4 + ${#table} / 4))
  printf '%b' "BM$(le32 $((offset + ${#pixels} / 4)); le32 0; le32 "$offset")$head$table$pixels" >"$pictures/$1"
}
grey4=$(for i in 0 1 2 3; do le32 $((i * 0x555555)); done)
grey16=$(for i in $(seq 0 15); do le32 $((i * 0x111111)); done)
bmp os2-16.bmp 16 3 2 4 0 '' "$grey16" '\x01\x23\x00\x00\x45\x67\x00\x00'
bmp os2-64.bmp 64 2 2 8 0 '' "$grey4" '\x00\x03\x00\x00\x02\x01\x00\x00'
bmp 2-bit.bmp 40 5 1 2 0 '' "$grey4" '\x1b\x40\x00\x00'
bmp rgb565-52.bmp 52 2 1 16 3 "$(le32 0xF800; le32 0x07E0; le32 0x001F)" '' '\x1f\xf8\xe0\x07'
bmp argb-56.bmp 56 1 -2 32 3 "$(le32 0xFF0000; le32 0xFF00; le32 0xFF; le32 0xFF000000)" '' \
  '\x10\x20\x30\x80\xff\xff\xff\x00'
bmp 11-11-10.bmp 40 2 1 32 3 '' "$(le32 0xFFE00000; le32 0x001FFC00; le32 0x000003FF)" \
  '\x00\x00\x00\x00\xff\xff\xff\xff'
# Runs, an absolute run with padding, a move, line ends and the end code.
bmp rle8-moves.bmp 40 6 4 8 1 '' "$grey4" \
  '\x03\x01\x00\x03\x02\x03\x01\x00\x00\x00\x02\x02\x00\x02\x02\x01\x02\x03\x00\x00\x01\x01\x00\x01'
bmp rle4-moves.bmp 40 7 3 4 2 '' "$grey16" \
  '\x04\x12\x00\x03\x34\x50\x00\x00\x00\x05\x67\x89\xa0\x00\x00\x00\x00\x02\x03\x00\x03\xbc\x00\x01'
cp "$pictures"/*.bmp "$out/bmp/"
# WebP
im "${gradient[@]}" "$pictures/lossy.webp" 2>/dev/null || true
im "${gradient[@]}" -define webp:lossless=true "$pictures/lossless.webp" 2>/dev/null || true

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
