#!/usr/bin/env python3
"""Draws the pointer images shipped beside the program: the hand shown over
buttons (HAND-M.CUR, a cursor file with its hot spot at the tip of the index
finger) and the pointer shown while a list row is dragged (drag.ico, an up
and down arrow). Both 32 x 32, 32-bit. Run it again after changing a drawing:
    python3 make_pointer_images.py"""
import struct
import sys

# '#' outline, '.' fill, ' ' transparent. 32 columns wide.
HAND = """
      ##
     #..#
     #..#
     #..#
     #..#
     #..###
     #..#..###
     #..#..#..##
  ## #..#..#..#.#
 #..##........#..#
 #...#...........#
  #..............#
   #.............#
   #............#
    #...........#
    #..........#
     #.........#
     #........#
      #.......#
      #########
"""

DRAG = """
       #
      #.#
     #...#
    #.....#
   #.......#
   ####.####
      #.#
      #.#
   ####.####
   #.......#
    #.....#
     #...#
      #.#
       #
"""

HAND_HOT_SPOT = (6, 1)
SIZE = 32


def write_pointer(path, drawing, hot_spot):
    """hot_spot None writes an icon (.ico), otherwise a cursor (.cur)."""
    rows = drawing.strip("\n").split("\n")
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for y, line in enumerate(rows):
        for x, ch in enumerate(line):
            if ch == "#":
                pixels[y][x] = (0, 0, 0, 255)
            elif ch == ".":
                pixels[y][x] = (255, 255, 255, 255)
    # Bitmap rows are stored bottom-up, BGRA, then a 1-bit AND mask.
    xor = bytearray()
    for y in reversed(range(SIZE)):
        for (r, g, b, a) in pixels[y]:
            xor += bytes((b, g, r, a))
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (0 if pixels[y][x][3] else 1)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    if hot_spot is None:
        directory = struct.pack("<HHH", 0, 1, 1)
        entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    else:
        directory = struct.pack("<HHH", 0, 2, 1)
        entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hot_spot[0], hot_spot[1],
                            len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_pointer(folder + "/HAND-M.CUR", HAND, HAND_HOT_SPOT)
    write_pointer(folder + "/drag.ico", DRAG, None)
