#!/usr/bin/env bash
# Times "kelvara convert --fit shrink" of a batch of 3000 x 2000 photos onto
# 1920 x 1080 against GraphicsMagick doing the same job (scale down to fit,
# centre on black, JPEG quality 75), one "gm convert" a file as a script
# would run it, in a loop and two at a time, and against a loop of libvips'
# own "vipsthumbnail" (scaling only, no canvas), with each one's peak memory.
# Prints Markdown tables for bench/RESULTS.md.
#
#     bench/fit_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default build); the program run is
# bin/kelvara, or tests/kelvara_cli_runner (the same command line without
# the window) when the former is missing. WORK-DIR keeps the photos between
# runs (default /tmp/kelvara-fit-bench). COUNT (default 24) and RUNS
# (default 3) can be set in the environment.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/kelvara-fit-bench}
count=${COUNT:-24}
runs=${RUNS:-3}

source "$here/bench-common.sh"
install_bench_packages graphicsmagick libvips-tools hyperfine imagemagick time
kelvara=$(kelvara_in_build "$build")
jobs=$(nproc)

# Photos: one plasma picture, rolled and recoloured into COUNT different
# 3000 x 2000 JPEGs of quality 90, as a camera's would be; made once and kept.
photos="$work/photos"
if [ "$(ls "$photos" 2>/dev/null | wc -l)" -ne "$count" ]; then
  rm -rf "$photos"
  mkdir -p "$photos"
  convert -seed 7 -size 3000x2000 plasma:fractal -blur 0x0.7 "$work/base.ppm"
  for i in $(seq 1 "$count"); do
    convert "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) \
      -modulate 100,$((80 + i % 40)),$((i * 13 % 200)) \
      -depth 8 -quality 90 "$photos/photo_$(printf %03d "$i").jpg"
  done
fi

out="$work/out"
gm_one='gm convert "$1" -resize 1920x1080 -background black -gravity center -extent 1920x1080 -quality 75 "$2/$(basename "$1")"'
kelvara_command="'$kelvara' convert --width 1920 --height 1080 --fit shrink --output '$out/kelvara' --jobs $jobs '$photos'/*"
gm_loop="for f in '$photos'/*; do sh -c '$gm_one' _ \"\$f\" '$out/gm'; done"
gm_parallel="ls '$photos'/* | xargs -P $jobs -I{} sh -c '$gm_one' _ {} '$out/gm2'"
vips_loop="for f in '$photos'/*; do vipsthumbnail \"\$f\" --size 1920x1080 -o '$out/vips/%s.jpg[Q=75]'; done"

hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  --prepare "rm -rf '$out' && mkdir -p '$out/kelvara' '$out/gm' '$out/gm2' '$out/vips'" \
  -n "kelvara convert --fit shrink --jobs $jobs" "$kelvara_command" \
  -n "gm convert, one file at a time" "$gm_loop" \
  -n "gm convert, $jobs at a time (xargs -P $jobs)" "$gm_parallel" \
  -n "vipsthumbnail, one file at a time (scaling only)" "$vips_loop" >&2

# Peak memory of one run of each (largest resident set of any one process);
# each run leaves its files for the checks below.
peak() { # TOOL COMMAND
  rm -rf "$out/$1" && mkdir -p "$out/$1"
  /usr/bin/time -f "%M" -o "$work/peak.txt" bash -c "$2" >/dev/null 2>&1
  echo "$(($(cat "$work/peak.txt") / 1024)) MB"
}
peaks=("$(peak kelvara "$kelvara_command")" "$(peak gm "$gm_loop")" "$(peak gm2 "$gm_parallel")"
  "$(peak vips "$vips_loop")")

# Every tool made every file; kelvara and GraphicsMagick at the canvas size.
for tool in kelvara gm gm2 vips; do
  files=$(ls "$out/$tool" | wc -l)
  [ "$files" -eq "$count" ] || echo "$tool wrote $files files, expected $count" >&2
done
for tool in kelvara gm gm2; do
  sizes=$(identify -format "%wx%h\n" "$out/$tool"/* | sort -u)
  [ "$sizes" = "1920x1080" ] || echo "$tool wrote sizes: $sizes" >&2
done

# How close the two tools' pictures are: PSNR of kelvara's against
# GraphicsMagick's for the first photo (both Lanczos-type, then JPEG 75).
first=$(basename "$(ls "$photos"/* | head -1)")
psnr=$(compare -metric PSNR "$out/kelvara/$first" "$out/gm/$first" null: 2>&1 || true)

python3 - "$work/times.json" "${peaks[@]}" "$psnr" <<'PYTHON'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
peaks = sys.argv[2:6]
psnr = sys.argv[6]
gm = runs[1]["mean"]
# CPU: user + system of the whole command, which a busy machine disturbs
# less than the time.
cpu = [run["user"] + run["system"] for run in runs]
print("| Command | Mean | Spread | CPU | Peak memory | kelvara as a share of it (time, CPU) |")
print("|---|---:|---:|---:|---:|---:|")
for run, seconds, peak in zip(runs, cpu, peaks):
    print(f"| {run['command']} | {run['mean']:.2f} s | ±{(run['stddev'] or 0):.2f} s | {seconds:.2f} s "
          f"| {peak} | {runs[0]['mean'] / run['mean']:.3f}, {cpu[0] / seconds:.3f} |")
print()
print(f"kelvara / gm convert loop = {runs[0]['mean'] / gm:.3f} by time, {cpu[0] / cpu[1]:.3f} by CPU "
      f"(target ≤ 0.25); PSNR of kelvara's first picture against GraphicsMagick's: {psnr} dB")
PYTHON
