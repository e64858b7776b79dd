#!/usr/bin/env bash
# A batch of 200 files (good ones of every format and some damaged ones) run
# five times in one process built with AddressSanitizer, with the imaging
# library's own leak check on. Passes when neither LeakSanitizer nor the
# library reports anything left over and the count of open files is the same
# before and after every round. Takes a few minutes, so it is run by hand:
#
#   tests/reliability/leak-check.sh [BUILD_DIR]     # default ./build-asan
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-asan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DKELVARA_SANITIZE=ON >/dev/null
cmake --build "$build" --target reliability_batch_child

mkdir -p "$work/in" "$work/out"
for i in $(seq 1 40); do
    size="$((40 + i))x$((30 + i % 7))"
    for ext in png jpg gif tif bmp; do
        convert -size "$size" "plasma:fractal" -seed "$i" "$work/in/p$i.$ext"
    done
done
# Every tenth file cut in half, so failures and their reports run too.
for f in $(ls "$work"/in/* | awk 'NR % 10 == 0'); do
    head -c "$(($(stat -c %s "$f") / 2))" "$f" > "$f.cut" && mv "$f.cut" "$f"
done
for f in "$work"/in/*; do
    printf '%s\t%s\t64\t48\t16777215\n' "$f" "$work/out/$(basename "$f")"
done > "$work/jobs.txt"
echo "files: $(wc -l < "$work/jobs.txt")"

set +e
VIPS_LEAK=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/tests/reliability_batch_child" --workers 2 --rounds 5 --leak-check "$work/jobs.txt" \
    > "$work/report.txt" 2> "$work/errors.txt"
status=$?
set -e

written=$(awk -F'\t' '$1 == "result" && $4 == 1' "$work/report.txt" | wc -l)
failed=$(awk -F'\t' '$1 == "result" && $4 == 0' "$work/report.txt" | wc -l)
echo "exit status $status; written $written, not written $failed (five rounds)"
echo "open files before/after each round:"
awk -F'\t' '$1 == "files" { print "  round " $2 ": " $3 " / " $4 }' "$work/report.txt"
ok=1
[ "$status" -eq 0 ] || ok=0
if awk -F'\t' '$1 == "files" { if (!first) first = $3; if ($3 != first || $4 != first) bad = 1 } END { exit !bad }' "$work/report.txt"; then
    echo "open files not flat"; ok=0
fi
if grep -Eq "LeakSanitizer|objects alive|leaked|ERROR: AddressSanitizer" "$work/errors.txt"; then
    echo "leaks or memory errors:"; grep -E -A20 "LeakSanitizer|objects alive|leaked|ERROR: AddressSanitizer" "$work/errors.txt" | head -60; ok=0
fi
if [ "$ok" -eq 1 ]; then echo "no leak, open files flat"; else exit 1; fi
