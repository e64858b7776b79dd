#!/usr/bin/env bash
# Times "kelvara convert" on a JPEG-only batch of camera-sized photos against
# the codecs themselves and the peers a user would otherwise script:
#
#   - a one-core loop of "djpeg | cjpeg -quality 75" over every file at full size,
#   - GraphicsMagick's and ImageMagick's "mogrify -gravity center -extent",
#   - "vips gravity" run two at a time (xargs -P 2),
#
# for a canvas that crops (1920 x 1080) and one that pads (4000 x 3000).
#
#     bench/perf_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default /work/build-perf); WORK-DIR keeps the
# corpus between runs (default /tmp/kelvara-perf-bench). COUNT (default 36
# photos) and RUNS (default 3) can be set in the environment; TOOLS=kelvara
# times kelvara alone (for trying a change without waiting for the peers).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-/work/build-perf}
work=${2:-/tmp/kelvara-perf-bench}
count=${COUNT:-36}
runs=${RUNS:-3}
tools=${TOOLS:-all}

source "$here/bench-common.sh"
install_bench_packages graphicsmagick libvips-tools hyperfine imagemagick libjpeg-turbo-progs
kelvara=$(kelvara_in_build "$build")

# Corpus: COUNT photo-like 3000 x 2000 JPEGs at quality 90 (about 1.4 MB each,
# like a camera's): one plasma picture, softened so it compresses like a
# photo, then rolled and recoloured per file so no two files are alike.
corpus="$work/jpegs"
if [ "$(ls "$corpus" 2>/dev/null | wc -l)" -ne "$count" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  [ -f "$work/base.ppm" ] || /usr/bin/convert -seed 7 -size 3000x2000 plasma:fractal -blur 0x0.7 "$work/base.ppm"
  for i in $(seq 1 "$count"); do
    /usr/bin/convert "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) \
      -modulate 100,$((80 + i % 40)),$((i * 13 % 200)) \
      -depth 8 -quality 90 "$corpus/photo_$(printf %03d "$i").jpg"
  done
fi

out="$work/out"
results="$work/results"
mkdir -p "$results" "$out"

# One hyperfine entry per tool; the output folder is emptied before each run.
entries=()
add() { # NAME FOLDER COMMAND
  entries+=(--prepare "rm -rf '$out/$2' && mkdir -p '$out/$2'" -n "$1" "$3")
}
for size in 1920x1080 4000x3000; do
  width=${size%x*}
  height=${size#*x}
  entries=()
  add "kelvara convert --jobs 2" kelvara \
    "'$kelvara' convert --width $width --height $height --output '$out/kelvara' --jobs 2 '$corpus'/*"
  add "kelvara convert --jobs 1" kelvara1 \
    "'$kelvara' convert --width $width --height $height --output '$out/kelvara1' --jobs 1 '$corpus'/*"
  if [ "$tools" = all ]; then
    add "djpeg | cjpeg -quality 75, one core" cjpeg \
      "taskset -c 0 '$here/codec_loop.sh' '$corpus' '$out/cjpeg'"
    add "GraphicsMagick mogrify" gm \
      "cd '$corpus' && gm mogrify -output-directory '$out/gm' -gravity center -background black -extent ${width}x${height} -quality 75 *.jpg"
    add "ImageMagick mogrify" im \
      "/usr/bin/mogrify -path '$out/im' -gravity center -background black -extent ${width}x${height} -quality 75 '$corpus'/*.jpg"
    add "vips gravity, xargs -P 2" vips \
      "ls '$corpus'/*.jpg | xargs -P 2 -I{} sh -c 'vips gravity \"\$1\" \"$out/vips/\$(basename \"\$1\")[Q=75]\" centre $width $height --extend background --background \"0 0 0\"' _ {}"
  fi
  hyperfine --warmup 1 --runs "$runs" --export-json "$results/$size.json" "${entries[@]}"
  # Every tool must have made every file at the canvas size (the codec loop
  # keeps the pictures' own size).
  for folder in "$out"/*; do
    tool=$(basename "$folder")
    expected=$size
    [ "$tool" = cjpeg ] && expected=3000x2000
    sizes=$(/usr/bin/identify -format "%wx%h\n" "$folder"/* | sort -u)
    files=$(ls "$folder" | wc -l)
    if [ "$sizes" != "$expected" ] || [ "$files" -ne "$count" ]; then
      echo "$tool wrote $files files of sizes: $sizes (expected $count of $expected)" >&2
    fi
  done
  rm -rf "${out:?}"/*
done

python3 - "$results" <<'PYTHON'
import json, sys, pathlib
results = pathlib.Path(sys.argv[1])
print("| Canvas | Command | Mean | Spread | kelvara --jobs 2 as a share of it |")
print("|---|---|---:|---:|---:|")
for size in ("1920x1080", "4000x3000"):
    runs = json.loads((results / f"{size}.json").read_text())["results"]
    base = runs[0]["mean"]
    for run in runs:
        print(f"| {size} | {run['command']} | {run['mean']:.3f} s | ±{(run['stddev'] or 0):.3f} s | {base / run['mean']:.3f} |")
PYTHON
