#!/usr/bin/env bash
# The shape of a batch's CPU use over time: runs "kelvara convert" over FILES
# (default 52) pictures linked in turn from the mixed corpus of
# bench/mixed_bench.sh (made first when missing) and samples
# the process's CPU time every 100 ms, then prints how many cores were busy
# in each tenth of the run and how long the batch ran on less than all
# cores at its end (the tail).
#
#     bench/batch_tail_bench.sh [BUILD-DIR] [WORK-DIR] [WIDTHxHEIGHT]
#
# WORK-DIR is the mixed bench's (default /tmp/kelvara-mixed-bench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${2:-/tmp/kelvara-mixed-bench}
size=${3:-1920x1080}
source "$here/bench-common.sh"
kelvara=$(kelvara_in_build "$build")
cores=$(nproc)
if [ ! -d "$work/corpus" ]; then
  RUNS=1 "$here/mixed_bench.sh" "$build" "$work" >/dev/null
fi
files=${FILES:-52}
in="$work/tail-in"
rm -rf "$in" && mkdir -p "$in"
mapfile -t corpus < <(ls "$work/corpus")
for i in $(seq 0 $((files - 1))); do
  name=${corpus[$((i % ${#corpus[@]}))]}
  ln "$work/corpus/$name" "$in/$(printf %03d "$i")_$name"
done
out="$work/tail-out"
rm -rf "$out" && mkdir -p "$out"
ticks=$(getconf CLK_TCK)
samples="$work/tail-samples.txt"
: >"$samples"
start=$(date +%s.%N)
"$kelvara" convert --quiet --width "${size%x*}" --height "${size#*x}" --output "$out" \
  --jobs "$cores" "$in"/* &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  if read -r -a stat <"/proc/$pid/stat" 2>/dev/null; then
    echo "$(date +%s.%N) $((stat[13] + stat[14]))" >>"$samples"
  fi
  sleep 0.1
done
wait "$pid"
end=$(date +%s.%N)
echo "$(ls "$out" | wc -l) files written in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s on $cores cores"
python3 - "$samples" "$ticks" "$cores" <<'PYTHON'
import sys
rows = [tuple(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
ticks, cores = float(sys.argv[2]), int(sys.argv[3])
if len(rows) < 3:
    sys.exit("too short to sample")
busy = []  # (time, cores busy over the interval ending at time)
for (t0, c0), (t1, c1) in zip(rows, rows[1:]):
    busy.append((t1, (c1 - c0) / ticks / (t1 - t0)))
first, last = rows[0][0], rows[-1][0]
span = last - first
print("tenth of the run: cores busy (mean)")
for tenth in range(10):
    lo, hi = first + span * tenth / 10, first + span * (tenth + 1) / 10
    part = [b for t, b in busy if lo < t <= hi]
    if part:
        print(f"  {tenth + 1:2d}: {sum(part) / len(part):.2f}")
# The tail: from the last moment all cores were busy (80% or more of them)
# to the end.
full = [t for t, b in busy if b >= 0.8 * cores]
tail = last - full[-1] if full else span
print(f"tail on fewer cores: {tail:.2f} s of {span:.2f} s; "
      f"CPU use over the run: {sum(b for _, b in busy) / len(busy) / cores:.0%} of {cores} cores")
PYTHON
