#!/usr/bin/env bash
# Peak memory and time of BMP pictures onto a 1000 x 1000 canvas: a 326-byte
# RLE8 picture of 16383 x 16383 (a run, moves, the end code), a 2 MB one with
# every row drawn, and an uncompressed 24-bit picture of 8000 x 8000, which
# is also converted whole onto an 8000 x 8000 canvas. ImageMagick converts
# the same files as the peer (it refuses sides over 16K pixels by its policy).
#
#     bench/bmp_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default ./build); WORK-DIR keeps the files
# (default /tmp/kelvara-bmp-bench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$(dirname "$here")/build}
work=${2:-/tmp/kelvara-bmp-bench}
source "$here/bench-common.sh"
install_bench_packages imagemagick time
kelvara=$(kelvara_in_build "$build")
mkdir -p "$work/out"

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# rle8 FILE SIDE: a 40-byte header, three colours, then the codes on stdin.
rle8() {
  local codes=$work/codes size offset=$((14 + 40 + 12))
  cat >"$codes"
  size=$(stat -c %s "$codes")
  {
    printf '%b' "BM$(le32 $((offset + size)); le32 0; le32 $offset)"
    printf '%b' "$(le32 40; le32 "$2"; le32 "$2"; le16 1; le16 8; le32 1; le32 "$size"; le32 0; le32 0; le32 3; le32 0)"
    printf '%b' '\x00\x00\x00\x00\x1e\x1e\xc8\x00\x1e\xc8\x1e\x00'
    cat "$codes"
  } >"$work/$1"
}
side=16383
if [ ! -f "$work/rle-sparse.bmp" ]; then
  { printf '\xff\x01\x00\x00'; for _ in $(seq 63); do printf '\x00\x02\x00\xff'; done
    printf '\x64\x02\x00\x01'; } | rle8 rle-sparse.bmp $side
  row=$(for _ in $(seq 64); do printf '\\xff\\x01'; done; printf '\\x3f\\x02\\x00\\x00')
  { for _ in $(seq $side); do printf '%b' "$row"; done; printf '\x00\x01'; } | rle8 rle-full.bmp $side
  convert -size 8000x8000 gradient:red-blue -type TrueColor "BMP3:$work/rgb-8000.bmp"
fi

measure() { # LABEL COMMAND...
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, peak %M KB" "$@" >/dev/null 2>"$work/time.txt" || true
  tail -1 "$work/time.txt"
}
for f in rle-sparse rle-full rgb-8000; do
  ls -l "$work/$f.bmp" | awk '{print $5 " bytes: " $9}'
  measure "$f, kelvara, 1000 x 1000" "$kelvara" convert --width 1000 --height 1000 --output "$work/out" "$work/$f.bmp"
  measure "$f, ImageMagick, 1000 x 1000" convert "$work/$f.bmp" -gravity center -background white -extent 1000x1000 "$work/out/im-$f.bmp"
done
measure "rgb-8000, kelvara, 8000 x 8000" "$kelvara" convert --width 8000 --height 8000 --output "$work/out" "$work/rgb-8000.bmp"
measure "rgb-8000, ImageMagick, 8000 x 8000" convert "$work/rgb-8000.bmp" -gravity center -background white -extent 8000x8000 "$work/out/im-whole.bmp"
