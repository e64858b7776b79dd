#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer), makes the seed corpus and runs the three targets at once,
# each for SECONDS (default 600). Inputs that crash land in
# BUILD/findings; the grown corpus stays in BUILD/corpus for the next run.
#
#   fuzz/run-fuzzers.sh 600              # build in ./build-fuzz
#   KELVARA_FUZZ_BUILD=/tmp/f fuzz/run-fuzzers.sh 60
#
# Exit status 0 when neither target found anything.
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVARA_FUZZ_BUILD:-$root/build-fuzz}

"$root/scripts/install-deps" fuzz
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j"$(nproc)"

"$root/fuzz/make-seed-corpus.sh" "$build/seeds"
mkdir -p "$build/corpus/pictures" "$build/corpus/paths" "$build/corpus/bmp" "$build/findings"

# Leak checking of the imaging library's one-time set-up belongs to the
# leak run (tests/reliability/leak-check.sh); here it would flag every input.
run() {
    local target=$1 corpus=$2 max_len=$3 log=$build/$1.log
    shift 3
    "$build/$target" "$build/corpus/$corpus" "$build/seeds/$corpus" \
        -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$@" >"$log" 2>&1
}

status=0
run fuzz_convert_picture pictures 65536 -detect_leaks=0 &
pictures=$!
run fuzz_path_text paths 2048 &
paths=$!
run fuzz_bmp_reader bmp 65536 -detect_leaks=0 &
bmp=$!
wait $pictures || status=1
wait $paths || status=1
wait $bmp || status=1

for target in fuzz_convert_picture fuzz_path_text fuzz_bmp_reader; do
    echo "== $target"
    grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$build/$target.log" || true
    grep -E "ERROR|SUMMARY|fuzz_[a-z_]+: " "$build/$target.log" | head -5 || true
done
ls "$build/findings"
exit $status
