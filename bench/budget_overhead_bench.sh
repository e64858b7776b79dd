#!/usr/bin/env bash
# What the memory budget costs a batch of ordinary photos: the same batch
# converted by two builds in turns (old, new, old, new, ...), so both see
# the same machine load, with the wall time and peak memory of each run and
# the ratio of the medians.
#
#     bench/budget_overhead_bench.sh OLD-KELVARA NEW-KELVARA PHOTO-FOLDER [ROUNDS]
#
# PHOTO-FOLDER holds the photos (for example 500 hard links to the 3000 x 2000
# JPEGs bench/perf_bench.sh makes); each run writes them at 1920 x 1080 with
# --jobs 2 into a fresh folder.
set -euo pipefail

old=$1
new=$2
photos=$3
rounds=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # NAME PROGRAM
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$2" convert --width 1920 --height 1080 --jobs 2 \
    --output "$work/out" "$photos"/* 2>/dev/null
  read -r seconds kilobytes <"$work/time"
  echo "$1 $seconds $((kilobytes / 1024))"
}

for round in $(seq 1 "$rounds"); do
  run old "$old"
  run new "$new"
done | tee "$work/runs"
awk '{ t[$1] = t[$1] " " $2 } END {
  for (name in t) {
    n = split(substr(t[name], 2), v, " ")
    asort(v)
    median[name] = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "%s: median %.2f s over %d runs\n", name, median[name], n
  }
  printf "new / old: %.3f\n", median["new"] / median["old"]
}' "$work/runs"
