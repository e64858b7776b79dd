#!/usr/bin/env bash
# A million-line --list read from a pipe: peak memory, time to the first
# report line and the whole run, for one kelvara build.
#   bench/list_stream_bench.sh KELVARA [LINES]
# KELVARA: the program (build/bin/kelvara, or build/tests/kelvara_cli_runner).
# The paths do not exist, so the figure is the list handling alone: every
# line is read, turned into a job, reported "file not found" and counted.
set -euo pipefail
kelvara=$(realpath "$1")
lines=${2:-1000000}
work=/tmp/kelvara-list-bench
mkdir -p "$work/out"
list="$work/list-$lines.txt"
if [ ! -f "$list" ]; then
  awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++)
    printf "/nonexistent/photos/batch-%07d/picture-number-%07d.jpg\n", int(i / 1000), i }' >"$list"
fi

# Time until the first report line: the list keeps coming while it runs.
start=$(date +%s%N)
first=$(cat "$list" | "$kelvara" convert --width 100 --height 100 --output "$work/out" \
  --list - 2>&1 >/dev/null | head -n 1 || true)
end=$(date +%s%N)
echo "first report after $(((end - start) / 1000000)) ms (${first:0:40}...)"

cat "$list" | /usr/bin/time -v "$kelvara" convert --width 100 --height 100 \
  --output "$work/out" --list - 2>"$work/stderr.txt" >/dev/null || true
grep -E 'files written' "$work/stderr.txt" || true
grep -E 'Maximum resident|Elapsed \(wall' "$work/stderr.txt"
