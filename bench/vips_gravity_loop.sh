#!/usr/bin/env bash
# One "vips gravity" per file, the way a shell script would use libvips'
# own tool: bench/vips_gravity_loop.sh CORPUS-DIR OUT-DIR WIDTH HEIGHT
set -euo pipefail
corpus=$1 out=$2 width=$3 height=$4
for file in "$corpus"/*; do
  name=$(basename "$file")
  options=""
  case "$name" in *.jpg | *.JPG) options="[Q=75]" ;; esac
  vips gravity "$file" "$out/$name$options" centre "$width" "$height" \
    --extend background --background "0 0 0"
done
