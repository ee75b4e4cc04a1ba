#!/usr/bin/env python3
"""Draws Tarnvale's application icon and writes it as 16-colour (4 bits per pixel) PNG files.

The icon is a yellow folder with a magnifying glass over its lower right corner, drawn at
32 x 32 by shapes and at 16 x 16 pixel by pixel (so the small one is drawn for its size, not
shrunk), plus a 128 x 128 copy of the large one, enlarged pixel by pixel, for desktops that want a
bigger icon. The program embeds the two small images; the install adds all three. The Windows
build takes the two small images from tarnvale.ico, the same pixels in the icon file format.

Usage: scripts/make-icons.py   (rewrites src/ui/res/icons/)
"""
import math
import os
import struct
import zlib

# The 16 colours of the classic palette; index 0 is transparent.
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (0, 0, 0),        # 1 black
    (128, 0, 0),      # 2 maroon
    (0, 128, 0),      # 3 green
    (128, 128, 0),    # 4 olive
    (0, 0, 128),      # 5 navy
    (128, 0, 128),    # 6 purple
    (0, 128, 128),    # 7 teal
    (192, 192, 192),  # 8 silver
    (128, 128, 128),  # 9 grey
    (255, 0, 0),      # 10 red
    (0, 255, 0),      # 11 lime
    (255, 255, 0),    # 12 yellow
    (0, 0, 255),      # 13 blue
    (0, 255, 255),    # 14 cyan
    (255, 255, 255),  # 15 white
]
CLEAR, BLACK, MAROON, OLIVE, NAVY, TEAL, SILVER, GREY, YELLOW, CYAN, WHITE = 0, 1, 2, 4, 5, 7, 8, 9, 12, 14, 15


def draw_large():
    """The 32 x 32 icon as rows of palette indices, drawn by shapes."""
    size = 32
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, fill):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = BLACK if x in (x0, x1) or y in (y0, y1) else fill

    # The folder: its tab, its back, and the front flap with a lit top edge.
    rect(2, 5, 13, 10, OLIVE)
    rect(2, 8, 29, 27, OLIVE)
    rect(2, 12, 29, 27, YELLOW)
    for x in range(3, 29):
        px[13][x] = WHITE

    # The magnifying glass: a handle towards the lower right, then the ringed lens over it.
    # Distances are taken from pixel centres.
    lens_x, lens_y = 18.5, 17.5
    glass, ring, outline = 4.6, 6.2, 7.2
    handle, handle_outline = 1.5, 2.5
    end_x, end_y = 29.0, 28.0

    def to_segment(x, y):
        ax, ay = lens_x + 5.0, lens_y + 5.0
        dx, dy = end_x - ax, end_y - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy)

    for y in range(size):
        for x in range(size):
            ux, uy = x + 0.5, y + 0.5
            h = to_segment(ux, uy)
            if h <= handle:
                px[y][x] = MAROON
            elif h <= handle_outline:
                px[y][x] = BLACK
            d = math.hypot(ux - lens_x, uy - lens_y)
            if d <= glass:
                glint = math.hypot(ux - lens_x + 2.0, uy - lens_y + 2.0) <= 1.3
                px[y][x] = WHITE if glint else CYAN
            elif d <= ring:
                px[y][x] = NAVY
            elif d <= outline:
                px[y][x] = BLACK
    return px


# At 16 x 16 shapes come out ragged, so the small icon is drawn pixel by pixel.
SMALL = [
    "                ",
    " kkkkkk         ",
    " koooook        ",
    " kooooookkkkkkk ",
    " kooooonnnooook ",
    " kkkkknwccnkkkk ",
    " kwwwnwccccnwwk ",
    " kyyyncccccnyyk ",
    " kyyyncccccnyyk ",
    " kyyyyncccnkyyk ",
    " kyyyyynnnmmkyk ",
    " kyyyyyyyykmmkk ",
    " kyyyyyyyyykmmk ",
    " kkkkkkkkkkkkmmk",
    "              kk",
    "                ",
]
SMALL_COLOURS = {" ": CLEAR, "k": BLACK, "o": OLIVE, "y": YELLOW, "w": WHITE, "n": NAVY,
                 "c": CYAN, "m": MAROON}


def draw_small():
    return [[SMALL_COLOURS[ch] for ch in row] for row in SMALL]


def enlarge(px, factor):
    return [[v for v in row for _ in range(factor)] for row in px for _ in range(factor)]


def write_png(path, px):
    height, width = len(px), len(px[0])
    raw = bytearray()
    for row in px:
        raw.append(0)  # no filter
        for i in range(0, width, 2):
            hi = row[i]
            lo = row[i + 1] if i + 1 < width else 0
            raw.append(hi << 4 | lo)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"tRNS", bytes([0]))  # index 0 transparent, all others opaque
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def dib_image(px):
    """One icon image as the icon file format holds it: a 4-bit DIB of the 16 colours, bottom
    row first, followed by its transparency mask (1 where the pixel is transparent)."""
    height, width = len(px), len(px[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(px):
        line = bytearray()
        for i in range(0, width, 2):
            line.append(row[i] << 4 | (row[i + 1] if i + 1 < width else 0))
        colour += line + bytes(-len(line) % 4)
        bits = bytearray((width + 7) // 8)
        for i, v in enumerate(row):
            if v == CLEAR:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits + bytes(-len(bits) % 4)
    return header + palette + bytes(colour) + bytes(mask)


def write_ico(path, images):
    """The icon group as one .ico file, the images in the given order (32 x 32, then 16 x 16)."""
    data = [dib_image(px) for px in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for px, blob in zip(images, data):
        out += struct.pack("<BBBBHHII", len(px[0]), len(px), 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(data))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "ui", "res", "icons")
    os.makedirs(root, exist_ok=True)
    large = draw_large()
    write_png(os.path.join(root, "tarnvale-32.png"), large)
    write_png(os.path.join(root, "tarnvale-16.png"), draw_small())
    write_png(os.path.join(root, "tarnvale-128.png"), enlarge(large, 4))
    write_ico(os.path.join(root, "tarnvale.ico"), [large, draw_small()])


if __name__ == "__main__":
    main()
