#!/usr/bin/env bash
# Compares the size of the files "kelvara convert" writes with what
# GraphicsMagick writes for the same canvas (-gravity center -extent, JPEG
# quality 75 like ours), and checks the pixels are the same picture.
#
#     bench/file_size_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default build); WORK-DIR keeps the corpus
# (default /tmp/kelvara-size-bench). COUNT photos (default 8), 3000 x 2000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/kelvara-size-bench}
count=${COUNT:-8}

source "$here/bench-common.sh"
install_bench_packages graphicsmagick imagemagick
kelvara=$(kelvara_in_build "$build")

corpus="$work/corpus"
if [ "$(ls "$corpus" 2>/dev/null | wc -l)" -ne $((count * 2)) ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  convert -seed 11 -size 3000x2000 plasma:fractal -blur 0x1.2 "$work/base.ppm"
  for i in $(seq 1 "$count"); do
    name="$corpus/photo_$(printf %03d "$i")"
    convert "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) \
      -modulate 100,$((80 + i % 40)),$((i * 13 % 200)) -depth 8 "$name.ppm"
    convert "$name.ppm" -quality 92 "$name.jpg"
    convert "$name.ppm" "$name.png"
    rm "$name.ppm"
  done
fi

for canvas in 1920x1080 4000x3000; do
  width=${canvas%x*}
  height=${canvas#*x}
  ours="$work/ours-$canvas"
  peer="$work/gm-$canvas"
  rm -rf "$ours" "$peer"
  mkdir -p "$ours" "$peer"
  "$kelvara" convert --quiet --width "$width" --height "$height" --background black \
    --output "$ours" "$corpus"/*.jpg "$corpus"/*.png
  for file in "$corpus"/*; do
    gm convert "$file" -background black -gravity center -extent "$canvas" -quality 75 \
      "$peer/$(basename "$file")"
  done
  for extension in jpg png; do
    ours_bytes=$(cat "$ours"/*."$extension" | wc -c)
    peer_bytes=$(cat "$peer"/*."$extension" | wc -c)
    worst=0
    for file in "$ours"/*."$extension"; do
      difference=$(compare -metric MAE "$file" "$peer/$(basename "$file")" null: 2>&1 |
        sed 's/.*(\(.*\))/\1/')
      worst=$(echo "$difference $worst" | awk '{print ($1 > $2) ? $1 : $2}')
    done
    printf '%-9s %s: ours %9d bytes, GraphicsMagick %9d bytes, ratio %.3f, largest mean pixel difference %s\n' \
      "$canvas" "$extension" "$ours_bytes" "$peer_bytes" \
      "$(echo "$ours_bytes $peer_bytes" | awk '{print $1 / $2}')" "$worst"
  done
done
