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
median() { # NAME
  awk -v name="$1" '$1 == name { print $2 }' "$work/runs" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
old_median=$(median old)
new_median=$(median new)
echo "old: median $old_median s; new: median $new_median s"
awk -v o="$old_median" -v n="$new_median" 'BEGIN { printf "new / old: %.3f\n", n / o }'
