#!/usr/bin/env bash
# Builds the folder walk bench against the libraries of a build tree and runs
# each case in a process of its own (the peak memory is the process's).
#
#     bench/folder_walk_bench.sh [BUILD-DIR] [CASE ARGUMENT]...
#
# With no case: chains of 300, 600, 1200 and 2000 folders, webs of 7 and 12
# folders that all link to each other, and links to /proc, /sys and /dev.
# A case is "chain DEPTH", "web FOLDERS", "kernel" or "tree FOLDER".
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_root=$(dirname "$here")
build=${1:-$source_root/build}
shift || true

folders_lib=$(find "$build" -name libkelvara_folders.a -print -quit)
filelist_lib=$(find "$build" -name libkelvara_filelist.a -print -quit)
if [ -z "$folders_lib" ] || [ -z "$filelist_lib" ]; then
  echo "build kelvara_folders and kelvara_filelist in $build first" >&2
  exit 1
fi

program=$(mktemp -d)/folder_walk_bench
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -I"$source_root" \
  "$here/folder_walk_bench.cpp" "$folders_lib" "$filelist_lib" \
  $(pkg-config --cflags --libs Qt6Core) -o "$program"

if [ $# -eq 0 ]; then
  set -- chain 300 chain 600 chain 1200 chain 2000 web 7 web 12 kernel
fi
while [ $# -gt 0 ]; do
  case "$1" in
    kernel) "$program" kernel; shift ;;
    *) "$program" "$1" "$2"; shift 2 ;;
  esac
done
