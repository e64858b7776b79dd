#!/usr/bin/env bash
# Times "kelvara convert" against GraphicsMagick on a mixed batch: the same
# 3000 x 2000 photos stored as JPEG, PNG, TIFF, GIF and BMP, cropped to
# 1920 x 1080 and padded to 4000 x 3000. Prints, per canvas, the whole
# batch for each tool side by side (time, peak memory, ratio), kelvara's
# time per format, and the throughput in pictures per second per core.
#
#     bench/mixed_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds a built tree (default build); WORK-DIR keeps the corpus
# between runs (default /tmp/kelvara-mixed-bench). COUNT photos per format
# (default 4) and RUNS rounds (default 2; the fastest counts) can be set in
# the environment.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/kelvara-mixed-bench}
count=${COUNT:-4}
runs=${RUNS:-2}
formats=(jpg png tif gif bmp)

source "$here/bench-common.sh"
install_bench_packages graphicsmagick imagemagick time
kelvara=$(kelvara_in_build "$build")
cores=$(nproc)

# Corpus: one plasma picture, rolled and recoloured into COUNT photos, each
# stored in all five formats; made once and kept.
corpus="$work/corpus"
if [ "$(ls "$corpus" 2>/dev/null | wc -l)" -ne $((count * ${#formats[@]})) ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  convert -seed 7 -size 3000x2000 plasma:fractal -blur 0x0.7 "$work/base.ppm"
  for i in $(seq 1 "$count"); do
    name="$corpus/photo_$(printf %03d "$i")"
    convert "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) -modulate 100,$((80 + i % 40)),$((i * 13 % 200)) \
      -depth 8 "$name.ppm"
    convert "$name.ppm" -quality 90 "$name.jpg"
    convert "$name.ppm" "$name.png"
    convert "$name.ppm" -compress lzw "$name.tif"
    convert "$name.ppm" "$name.gif"
    convert "$name.ppm" -type TrueColor "BMP3:$name.bmp"
    rm "$name.ppm"
  done
fi

out="$work/out"
# Runs a command RUNS times into a fresh folder; prints "SECONDS PEAK-KIB
# CPU-SECONDS" of the fastest round (CPU: user + system, which a busy
# machine disturbs less than the time).
fastest() {
  local folder=$1 best="" peak="" cpu="" line
  shift
  for _ in $(seq 1 "$runs"); do
    rm -rf "$folder" && mkdir -p "$folder"
    line=$(/usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -n 1)
    read -r seconds kib user system <<<"$line"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
      peak=$kib
      cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    fi
  done
  echo "$best $peak $cpu"
}

mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }

total=$((count * ${#formats[@]}))
for size in 1920x1080 4000x3000; do
  width=${size%x*}
  height=${size#*x}
  read -r k_time k_peak k_cpu < <(fastest "$out/kelvara" "$kelvara" convert --quiet --width "$width" --height "$height" \
    --output "$out/kelvara" --jobs "$cores" "$corpus"/*)
  read -r g_time g_peak g_cpu < <(fastest "$out/gm" bash -c "cd '$corpus' && gm mogrify -output-directory '$out/gm' \
    -gravity center -background black -extent $size -quality 75 *")
  echo "## $size, $total pictures ($count per format), $cores cores, fastest of $runs"
  echo "| Command | Time | Relative to GraphicsMagick | CPU time | Relative | Peak memory |"
  echo "|---|---:|---:|---:|---:|---:|"
  echo "| kelvara convert --jobs $cores | ${k_time} s | $(awk -v a="$k_time" -v b="$g_time" 'BEGIN { printf "%.3f", a / b }') | ${k_cpu} s | $(awk -v a="$k_cpu" -v b="$g_cpu" 'BEGIN { printf "%.3f", a / b }') | $(mib "$k_peak") |"
  echo "| gm mogrify | ${g_time} s | 1 | ${g_cpu} s | 1 | $(mib "$g_peak") |"
  awk -v n="$total" -v t="$k_time" -v c="$cores" -v g="$g_time" \
    'BEGIN { printf "Throughput: kelvara %.2f pictures/s/core, GraphicsMagick %.2f pictures/s/core\n", n / t / c, n / g / c }'
  echo
  echo "| kelvara, one format | Time | CPU time | Peak memory | Share of the CPU |"
  echo "|---|---:|---:|---:|---:|"
  declare -A per=()
  declare -A perPeak=()
  declare -A perCpu=()
  sum=0
  for format in "${formats[@]}"; do
    read -r t p c < <(fastest "$out/kelvara-$format" "$kelvara" convert --quiet --width "$width" --height "$height" \
      --output "$out/kelvara-$format" --jobs "$cores" "$corpus"/*."$format")
    per[$format]=$t
    perPeak[$format]=$p
    perCpu[$format]=$c
    sum=$(awk -v a="$sum" -v b="$c" 'BEGIN { print a + b }')
  done
  for format in "${formats[@]}"; do
    echo "| $format | ${per[$format]} s | ${perCpu[$format]} s | $(mib "${perPeak[$format]}") | $(awk -v a="${perCpu[$format]}" -v s="$sum" 'BEGIN { printf "%.0f%%", 100 * a / s }') |"
  done
  echo
  # Every file made, at the canvas size.
  for tool in kelvara gm; do
    sizes=$(identify -format "%wx%h\n" "$out/$tool"/* | sort -u)
    files=$(ls "$out/$tool" | wc -l)
    if [ "$sizes" != "$size" ] || [ "$files" -ne "$total" ]; then
      echo "$tool wrote $files files of sizes: $sizes (expected $total of $size)" >&2
    fi
  done
  echo "| Output bytes, kelvara / GraphicsMagick | ratio |"
  echo "|---|---:|"
  for format in "${formats[@]}"; do
    k_bytes=$(cat "$out/kelvara"/*."$format" | wc -c)
    g_bytes=$(cat "$out/gm"/*."$format" | wc -c)
    echo "| $format | $(awk -v a="$k_bytes" -v b="$g_bytes" 'BEGIN { printf "%.3f", a / b }') |"
  done
  echo
done
