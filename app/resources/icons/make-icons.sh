#!/bin/sh
# Renders the application icon (packaging/kelvara.svg) at the sizes the window
# and the desktop use; the 64-pixel one is app/resources/kelvara.png.
set -e
cd "$(dirname "$0")"
for size in 16 24 32 48 128 256; do
  convert -background none -density $((192 * size / 64)) ../../../packaging/kelvara.svg \
    -resize "${size}x${size}" -depth 8 "PNG32:kelvara-$size.png"
done
