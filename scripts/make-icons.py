#!/usr/bin/env python3
"""Draws Tarnvale's application icon: 16-colour (4 bits per pixel) bitmaps and a scalable one.

The icon is a yellow folder with a magnifying glass over its lower right corner, drawn at
32 x 32 by shapes and at 16 x 16 pixel by pixel (so the small one is drawn for its size, not
shrunk). The same shapes, in the same 32-unit square and colours, make the scalable icon
tarnvale.svg, from which rsvg-convert (librsvg2-bin) renders the larger sizes that desktops and
the window icon want (48, 64, 128 and 256 pixels). The program embeds the bitmaps and the
rendered sizes; the install adds all of them and the SVG. The Windows build takes the two small
images from tarnvale.ico, the same pixels in the icon file format.

Usage: scripts/make-icons.py   (rewrites src/ui/res/icons/)
"""
import math
import os
import subprocess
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


RENDERED_SIZES = (48, 64, 128, 256)


def hex_colour(index):
    return "#%02x%02x%02x" % PALETTE[index]


def scalable():
    """The 32 x 32 design of draw_large as SVG shapes: a pixel (x, y) is the unit square at
    (x, y), so an outline drawn on pixel row y runs along y + 0.5."""
    c = {name: hex_colour(index) for name, index in
         (("black", BLACK), ("olive", OLIVE), ("yellow", YELLOW), ("white", WHITE),
          ("navy", NAVY), ("cyan", CYAN), ("maroon", MAROON))}
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <title>Tarnvale</title>
  <g stroke="{c['black']}" stroke-width="1" stroke-linejoin="miter">
    <rect x="2.5" y="5.5" width="11" height="5" fill="{c['olive']}"/>
    <rect x="2.5" y="8.5" width="27" height="19" fill="{c['olive']}"/>
    <rect x="2.5" y="12.5" width="27" height="15" fill="{c['yellow']}"/>
  </g>
  <path d="M3 13.5H29" stroke="{c['white']}" stroke-width="1"/>
  <g stroke-linecap="round">
    <path d="M23.5 22.5L29 28" stroke="{c['black']}" stroke-width="5"/>
    <path d="M23.5 22.5L29 28" stroke="{c['maroon']}" stroke-width="3"/>
  </g>
  <circle cx="18.5" cy="17.5" r="7.2" fill="{c['black']}"/>
  <circle cx="18.5" cy="17.5" r="6.2" fill="{c['navy']}"/>
  <circle cx="18.5" cy="17.5" r="4.6" fill="{c['cyan']}"/>
  <circle cx="16.5" cy="15.5" r="1.3" fill="{c['white']}"/>
</svg>
"""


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
    write_ico(os.path.join(root, "tarnvale.ico"), [large, draw_small()])
    svg = os.path.join(root, "tarnvale.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write(scalable())
    for size in RENDERED_SIZES:
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                        "--output", os.path.join(root, f"tarnvale-{size}.png"), svg], check=True)


if __name__ == "__main__":
    main()
