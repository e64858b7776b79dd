#!/usr/bin/env bash
# Peak memory and time of the TIFF variants read through libtiff (decoded
# whole) onto a 1000 x 1000 canvas and onto one that shows the whole
# picture, against ImageMagick, and the memory estimate's figure for each.
# The files, 6000 x 4000, made by ImageMagick and tiffcp: 8-bit RGB in
# 256 x 256 tiles with separate planes (LZW), 12-bit RGB in strips, and
# 64-bit floating point with the floating-point predictor (Deflate).
#
#     bench/tiff_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default ./build); WORK-DIR keeps the files
# (default /tmp/kelvara-tiff-bench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$(dirname "$here")/build}
work=${2:-/tmp/kelvara-tiff-bench}
source "$here/bench-common.sh"
install_bench_packages imagemagick libtiff-tools time
kelvara=$(kelvara_in_build "$build")
mkdir -p "$work/out"

size=6000x4000
if [ ! -f "$work/float64.tif" ]; then
  convert -size $size plasma:fractal -seed 7 -depth 8 -compress none "$work/plain.tif"
  tiffcp -p separate -t -w 256 -l 256 -c lzw "$work/plain.tif" "$work/separate-tiles.tif"
  convert "$work/plain.tif" -depth 12 -compress none "$work/rgb12.tif"
  convert "$work/plain.tif" -define quantum:format=floating-point -depth 64 -compress zip \
    -define tiff:predictor=3 "$work/float64.tif"
fi

measure() { # LABEL COMMAND...
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, peak %M KB" "$@" >/dev/null 2>"$work/time.txt" || true
  tail -1 "$work/time.txt"
}
for f in separate-tiles rgb12 float64; do
  ls -l "$work/$f.tif" | awk '{print $5 " bytes: " $9}'
  for canvas in 1000x1000 6000x4000; do
    measure "$f, kelvara, $canvas" "$kelvara" convert --width ${canvas%x*} --height ${canvas#*x} \
      --output "$work/out" "$work/$f.tif"
    measure "$f, ImageMagick, $canvas" convert "$work/$f.tif" -gravity center -background black \
      -extent $canvas "$work/out/im-$f.tif"
  done
done
