#!/usr/bin/env bash
# Builds and runs the folder add bench against the libraries of a build tree.
#
#     bench/folder_add_bench.sh [BUILD-DIR] [TREE-DIR] [IMAGE-COUNT]
#
# BUILD-DIR must hold built kelvara_folders and kelvara_filelist libraries
# (default /work/build-folders); TREE-DIR is made on the first run and reused
# (default /tmp/kelvara-folder-bench); IMAGE-COUNT defaults to 20000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_root=$(dirname "$here")
build=${1:-/work/build-folders}
tree=${2:-/tmp/kelvara-folder-bench}
count=${3:-20000}

folders_lib=$(find "$build" -name libkelvara_folders.a -print -quit)
filelist_lib=$(find "$build" -name libkelvara_filelist.a -print -quit)
if [ -z "$folders_lib" ] || [ -z "$filelist_lib" ]; then
  echo "build kelvara_folders and kelvara_filelist in $build first" >&2
  exit 1
fi

program=$(mktemp -d)/folder_add_bench
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -I"$source_root" \
  "$here/folder_add_bench.cpp" "$folders_lib" "$filelist_lib" \
  $(pkg-config --cflags --libs Qt6Gui Qt6Core) -o "$program"

"$program" "$tree" "$count"
