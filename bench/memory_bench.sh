#!/usr/bin/env bash
# Peak memory of "kelvara convert" for the kinds of files that make a decoder
# hold a whole picture or the GIF writer a whole canvas, one file per run,
# next to the estimate the batch reserves for it (read from the refusal
# message of a run with a 1 MB budget), and the batch-wide budget at
# --jobs 2. Prints a Markdown table for bench/RESULTS.md.
#
#     bench/memory_bench.sh [BUILD-DIR] [WORK-DIR] [OLD-KELVARA]
#
# BUILD-DIR holds a built tree with bench/make_memory_pictures
# (cmake --build BUILD-DIR --target kelvara make_memory_pictures); WORK-DIR
# keeps the pictures between runs (default /tmp/kelvara-memory-bench, about
# 300 MB); OLD-KELVARA, when given, is an earlier build run on the same
# files for comparison. SIDE (default 16383) sets the pictures' side.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-/work/build-memory}
work=${2:-/tmp/kelvara-memory-bench}
old=${3:-}
side=${SIDE:-16383}

source "$here/bench-common.sh"
kelvara=$(kelvara_in_build "$build")

pictures="$work/pictures-$side"
if [ ! -f "$pictures/tiny.gif" ]; then
  mkdir -p "$pictures"
  "$build/bench/make_memory_pictures" "$pictures" "$side"
fi
# A 1 x 1 picture under each output format's name: the canvas alone decides
# what the writer holds.
for ext in gif png tif jpg bmp webp; do cp "$pictures/tiny.gif" "$pictures/canvas.$ext"; done
# The WebP decoder alone: the same file under a name that writes PNG, which
# streams.
cp "$pictures/webp.webp" "$pictures/webp-as.png"

out="$work/out"
# Peak resident set in MB of one run, and its exit status.
peak() { # PROGRAM ARGS...
  rm -rf "$out" && mkdir -p "$out"
  local log="$work/time.log" status=0
  /usr/bin/time -v -o "$log" "$@" --output "$out" >/dev/null 2>"$work/stderr.log" || status=$?
  local kb
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  echo "$((kb / 1024)) MB (exit $status)"
}
estimate() { # ARGS... (a run refused with a 1 MB budget names its estimate)
  rm -rf "$out" && mkdir -p "$out"
  "$kelvara" convert --memory 1 --output "$out" "$@" 2>&1 >/dev/null |
    sed -n 's/.*needs about \(.*\) of memory for \(.*\); the limit.*/\1 (\2)/p' | head -1
}

echo "| File | Canvas | Estimate | Peak, this build (--memory 100000) |${old:+ Peak, earlier build |}"
echo "|---|---|---|---|${old:+---|}"
row() { # FILE WIDTH HEIGHT
  local file="$pictures/$1" size=(--width "$2" --height "$3" --jobs 1)
  local line="| $1 ($(stat -c %s "$file") bytes) | $2 × $3 | $(estimate "${size[@]}" "$file") | $(peak "$kelvara" convert --memory 100000 "${size[@]}" "$file") |"
  [ -n "$old" ] && line="$line $(peak "$old" convert "${size[@]}" "$file") |"
  echo "$line"
}
for file in png16-interlaced.png png16-plain.png png8-plain.png jpeg-progressive.jpg jpeg-baseline.jpg \
            tiff-float-onestrip.tif tiff-rgb-onestrip.tif tiff-rgb-strips.tif webp-as.png bmp-rle.bmp; do
  row "$file" 1000 1000
done
for ext in gif png tif jpg bmp webp; do row "canvas.$ext" 16000 16000; done

echo
echo "Two interlaced 16-bit PNGs of ${side}² at --jobs 2 (1000 × 1000 canvas):"
mkdir -p "$work/pair"
cp "$pictures/png16-interlaced.png" "$work/pair/a.png"
cp "$pictures/png16-interlaced.png" "$work/pair/b.png"
pair=(--width 1000 --height 1000 --jobs 2 "$work/pair/a.png" "$work/pair/b.png")
echo "- default budget: $(peak "$kelvara" convert "${pair[@]}")"
echo "- --memory 3000: $(peak "$kelvara" convert --memory 3000 "${pair[@]}")"
[ -n "$old" ] && echo "- earlier build: $(peak "$old" convert "${pair[@]}")"
exit 0
