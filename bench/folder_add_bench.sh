#!/usr/bin/env bash
# Builds the folder add bench (the folder_add_bench target) in a configured
# build tree and runs it.
#
#     bench/folder_add_bench.sh [BUILD-DIR] [TREE-DIR] [IMAGE-COUNT]
#
# BUILD-DIR is a configured build tree (default /work/build-folders); TREE-DIR is made on the first run and reused
# (default /tmp/kelvara-folder-bench); IMAGE-COUNT defaults to 20000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-/work/build-folders}
tree=${2:-/tmp/kelvara-folder-bench}
count=${3:-20000}

cmake --build "$build" --target folder_add_bench >/dev/null
program="$build/bench/folder_add_bench"

"$program" "$tree" "$count"
