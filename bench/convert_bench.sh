#!/usr/bin/env bash
# Times "kelvara convert" against ImageMagick, GraphicsMagick and a loop of
# "vips gravity" on a corpus of photo-sized pictures, for a canvas that crops
# (1920 x 1080) and one that pads (4000 x 3000), and times measuring 10,000
# pictures by their headers.
#
#     bench/convert_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default /work/build-convert); the program run
# is bin/kelvara, or tests/kelvara_cli_runner (the same command line without
# the window) when the former is missing. WORK-DIR keeps the corpus between
# runs (default /tmp/kelvara-convert-bench). COUNT (default 24, half JPEG,
# half PNG) and RUNS (default 3) can be set in the environment.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-/work/build-convert}
work=${2:-/tmp/kelvara-convert-bench}
count=${COUNT:-24}
runs=${RUNS:-3}

source "$here/bench-common.sh"
install_bench_packages graphicsmagick libvips-tools hyperfine imagemagick
kelvara=$(kelvara_in_build "$build")

# Corpus: one plasma picture, rolled and recoloured into COUNT different
# 3000 x 2000 photos, 8 bits a channel like a camera's; made once and kept.
corpus="$work/corpus"
if [ "$(ls "$corpus" 2>/dev/null | wc -l)" -ne "$count" ] ||
  [ "$(identify -format "%z" "$corpus/photo_002.png" 2>/dev/null)" != 8 ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  convert -seed 7 -size 3000x2000 plasma:fractal -blur 0x0.7 "$work/base.ppm"
  for i in $(seq 1 "$count"); do
    extension=jpg
    [ $((i % 2)) -eq 0 ] && extension=png
    convert "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) -modulate 100,$((80 + i % 40)),$((i * 13 % 200)) \
      -depth 8 -quality 90 "$corpus/photo_$(printf %03d "$i").$extension"
  done
fi

out="$work/out"
results="$work/results"
mkdir -p "$results"
jobs=$(nproc)
for size in 1920x1080 4000x3000; do
  width=${size%x*}
  height=${size#*x}
  hyperfine --warmup 1 --runs "$runs" --export-json "$results/$size.json" \
    --prepare "rm -rf '$out/kelvara' && mkdir -p '$out/kelvara'" \
    --prepare "rm -rf '$out/kelvara1' && mkdir -p '$out/kelvara1'" \
    --prepare "rm -rf '$out/im' && mkdir -p '$out/im'" \
    --prepare "rm -rf '$out/gm' && mkdir -p '$out/gm'" \
    --prepare "rm -rf '$out/vips' && mkdir -p '$out/vips'" \
    -n "kelvara convert --jobs $jobs" \
    "'$kelvara' convert --width $width --height $height --output '$out/kelvara' --jobs $jobs '$corpus'/*" \
    -n "kelvara convert --jobs 1" \
    "'$kelvara' convert --width $width --height $height --output '$out/kelvara1' --jobs 1 '$corpus'/*" \
    -n "ImageMagick mogrify" \
    "mogrify -path '$out/im' -gravity center -background black -extent ${width}x${height} -quality 75 '$corpus'/*" \
    -n "GraphicsMagick mogrify" \
    "cd '$corpus' && gm mogrify -output-directory '$out/gm' -gravity center -background black -extent ${width}x${height} -quality 75 *" \
    -n "vips gravity loop" \
    "'$here/vips_gravity_loop.sh' '$corpus' '$out/vips' $width $height"
  # Every tool must have made every file at the canvas size.
  for tool in kelvara kelvara1 im gm vips; do
    sizes=$(identify -format "%wx%h\n" "$out/$tool"/* | sort -u)
    files=$(ls "$out/$tool" | wc -l)
    if [ "$sizes" != "$size" ] || [ "$files" -ne "$count" ]; then
      echo "$tool wrote $files files of sizes: $sizes (expected $count of $size)" >&2
    fi
  done
done

python3 - "$results" <<'PYTHON'
import json, sys, pathlib
results = pathlib.Path(sys.argv[1])
print("| Canvas | Command | Mean | Spread | Relative to kelvara (all cores) |")
print("|---|---|---:|---:|---:|")
for size in ("1920x1080", "4000x3000"):
    runs = json.loads((results / f"{size}.json").read_text())["results"]
    base = runs[0]["mean"]
    for run in runs:
        print(f"| {size} | {run['command']} | {run['mean']:.2f} s | ±{(run['stddev'] or 0):.2f} s | {run['mean'] / base:.1f}x |")
PYTHON

# Measuring 10,000 pictures by their headers: hard links to the corpus, so
# the page cache holds them, as it does for a folder just browsed.
many="$work/many"
if [ "$(ls "$many" 2>/dev/null | wc -l)" -ne 10000 ]; then
  rm -rf "$many"
  mkdir -p "$many"
  files=("$corpus"/*)
  for i in $(seq 0 9999); do
    source_file=${files[$((i % ${#files[@]}))]}
    ln "$source_file" "$many/$i.${source_file##*.}"
  done
fi
ls -d "$many"/* > "$work/many.txt"
cmake --build "$build" --target measure_bench >/dev/null
program="$build/bench/measure_bench"
for workers in 1 "$jobs"; do
  "$program" "$workers" --list "$work/many.txt"
done
