#!/usr/bin/env bash
# The codecs' own speed, for comparison: every JPEG of CORPUS decoded and
# encoded again at quality 75 at full size, one file after another. The
# bench runs it under "taskset -c 0", so decoder and encoder share one core.
#
#     bench/codec_loop.sh CORPUS OUT
set -euo pipefail
for f in "$1"/*.jpg; do
  djpeg "$f" | cjpeg -quality 75 > "$2/$(basename "$f")"
done
