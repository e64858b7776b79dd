#!/usr/bin/env bash
# Times colour-managed and turned photos against the same photos untagged:
# 3000 x 2000 JPEGs cropped onto 1920 x 1080 and written as JPEG, three sets
# of COUNT (default 8): untagged, tagged Display P3, EXIF orientation 6.
#
#     bench/fidelity_bench.sh [BUILD-DIR] [WORK-DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/kelvara-fidelity-bench}
count=${COUNT:-8}
runs=${RUNS:-5}

source "$here/bench-common.sh"
install_bench_packages imagemagick libvips-tools hyperfine
kelvara=$(kelvara_in_build "$build")

if [ "$(ls "$work/plain" 2>/dev/null | wc -l)" -ne "$count" ]; then
  rm -rf "$work"
  mkdir -p "$work/plain" "$work/p3" "$work/turned"
  convert -seed 5 -size 3000x2000 plasma:fractal -blur 0x1 "$work/base.ppm"
  for i in $(seq 1 "$count"); do
    name=photo_$(printf %03d "$i").jpg
    convert "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) -quality 92 "$work/plain/$name"
    vips icc_transform "$work/plain/$name" "$work/p3/$name[Q=92]" p3 --input-profile srgb
    convert "$work/plain/$name" -orient RightTop "$work/turned/$name"
  done
fi

hyperfine --runs "$runs" --warmup 1 --export-markdown "$work/results.md" \
  -n untagged "$kelvara convert --quiet --width 1920 --height 1080 --output $work/out $work/plain/*.jpg" \
  -n "Display P3" "$kelvara convert --quiet --width 1920 --height 1080 --output $work/out $work/p3/*.jpg" \
  -n "orientation 6" "$kelvara convert --quiet --width 1920 --height 1080 --output $work/out $work/turned/*.jpg" \
  --prepare "rm -rf $work/out; mkdir -p $work/out"
cat "$work/results.md"
