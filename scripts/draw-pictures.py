#!/usr/bin/env python3
"""Draws the program's pictures in the 16-colour VGA palette and writes them
as the files the build embeds: the application icon (its 32 x 32 and 16 x 16
images as palette indices in a C++ header, which the program shows without
decoding anything), the desktop icon theme's icon (a scalable SVG of the same
drawing, and PNGs rendered from that SVG by rsvg-convert) and the file
operation component's 24 x 24 bitmap. Standard library and rsvg-convert
(librsvg2-bin) only; run it again after changing a picture and commit the
results."""

import pathlib
import struct
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent
APP_ID = "example.quorvale.DosRepair"
THEME_SIZES = (16, 32, 48, 64, 128)

PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = None


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.px[y0][x] = self.px[y1][x] = colour
        for y in range(y0, y1 + 1):
            self.px[y][x0] = self.px[y][x1] = colour

    def points(self, pts, colour):
        for x, y in pts:
            self.px[y][x] = colour


class SvgCanvas:
    """Records the same drawing calls as vector rectangles on a 32 x 32 grid,
    so that rendered at 32 px it matches the pixel drawing exactly."""

    def __init__(self, size):
        self.size = size
        self.shapes = []

    def rect(self, x0, y0, x1, y1, colour):
        self.shapes.append((x0, y0, x1 - x0 + 1, y1 - y0 + 1, colour))

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0, colour)
        self.rect(x0, y1, x1, y1, colour)
        self.rect(x0, y0, x0, y1, colour)
        self.rect(x1, y0, x1, y1, colour)

    def points(self, pts, colour):
        for x, y in pts:
            self.rect(x, y, x, y, colour)

    def svg(self):
        lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.size}" '
                 f'height="{self.size}" viewBox="0 0 {self.size} {self.size}" '
                 'shape-rendering="crispEdges">']
        for x, y, w, h, colour in self.shapes:
            rgb = "#%02x%02x%02x" % PALETTE[colour]
            lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{rgb}"/>')
        lines.append("</svg>")
        return "\n".join(lines) + "\n"


def draw_icon(size, c=None):
    """A monitor showing a DOS prompt, with a green tick: the repaired DOS box."""
    s = size / 32
    c = c or Canvas(size)
    k = lambda v: int(round(v * s))
    c.rect(k(2), k(3), k(29) - 1, k(23) - 1, SILVER)          # monitor case
    c.frame(k(2), k(3), k(29) - 1, k(23) - 1, BLACK)
    c.rect(k(5), k(6), k(26) - 1, k(20) - 1, NAVY)            # screen
    c.rect(k(7), k(8), k(7) + max(1, k(2)) - 1, k(8) + max(1, k(2)) - 1, WHITE)  # prompt
    c.rect(k(10), k(9), k(15) - 1, k(9), WHITE)               # cursor line
    c.rect(k(11), k(23), k(21) - 1, k(26) - 1, GREY)          # stand
    c.rect(k(7), k(26), k(25) - 1, k(28) - 1, SILVER)         # foot
    c.frame(k(7), k(26), k(25) - 1, k(28) - 1, BLACK)
    tick = [(18, 15), (19, 16), (20, 17), (21, 16), (22, 15), (23, 14), (24, 13), (25, 12)]
    for x, y in tick:
        for dy in range(max(1, k(2))):
            c.points([(min(size - 1, k(x)), min(size - 1, k(y) + dy))], LIME)
    return c


def draw_component_bitmap():
    """Two folders with an arrow between them: a folder-to-folder operation."""
    c = Canvas(24)
    c.rect(0, 0, 23, 23, SILVER)  # bitmaps for design tools are opaque
    for x0, y0 in ((1, 3), (12, 13)):
        c.rect(x0, y0, x0 + 4, y0 + 1, OLIVE)                 # tab
        c.rect(x0, y0 + 2, x0 + 10, y0 + 8, YELLOW)           # body
        c.frame(x0, y0 + 2, x0 + 10, y0 + 8, OLIVE)
    c.rect(8, 14, 9, 19, NAVY)                                # arrow shaft
    c.rect(8, 18, 11, 19, NAVY)
    c.points([(10, 16), (10, 17), (10, 20), (10, 21), (11, 17), (11, 20)], NAVY)
    c.points([(12, 18), (12, 19)], NAVY)
    return c


def nearest(colour):
    return colour if colour is not None else SILVER


def bmp_pixel_rows(c):
    """4-bit rows, bottom-up, each padded to 4 bytes."""
    rows = []
    stride = ((c.size * 4 + 31) // 32) * 4
    for y in reversed(range(c.size)):
        row = bytearray(stride)
        for x in range(c.size):
            v = nearest(c.px[y][x])
            row[x // 2] |= v << (4 if x % 2 == 0 else 0)
        rows.append(bytes(row))
    return b"".join(rows)


def palette_bytes():
    return b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)


def write_bmp(c, path):
    pixels = bmp_pixel_rows(c)
    offset = 14 + 40 + 64
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, c.size, c.size, 1, 4, 0, len(pixels),
                          2835, 2835, 16, 16)
    path.write_bytes(header + palette_bytes() + pixels)


def write_icon_header(canvases, path):
    """The icon's images as rows of palette indices, one hexadecimal digit a
    pixel and "." where it is transparent."""
    lines = ["// The application icon MAINICON, written by scripts/draw-pictures.py: run it",
             "// again rather than edit this file. Each image is a row of text a row of pixels,",
             "// each pixel a hexadecimal digit indexing MainIconPalette (ARGB), \".\" where it is",
             "// transparent.",
             "#pragma once", "", "#include <array>", "",
             "// One row of text for each row of pixels.", "// clang-format off",
             f"inline constexpr std::array<unsigned, {len(PALETTE)}> MainIconPalette = {{"]
    lines += ["    0x%08x," % (0xFF000000 | r << 16 | g << 8 | b) for r, g, b in PALETTE]
    lines.append("};")
    for c in canvases:
        lines += ["", f"inline constexpr std::array<const char*, {c.size}> MainIcon{c.size} = {{"]
        for row in c.px:
            lines.append('    "' + "".join("." if v is None else "%x" % v for v in row) + '",')
        lines.append("};")
    lines.append("// clang-format on")
    path.write_text("\n".join(lines) + "\n")


def render_png(svg, size, path):
    subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                    "--output", str(path), str(svg)], check=True)


def main():
    write_icon_header([draw_icon(32), draw_icon(16)], ROOT / "app" / "MAINICON.h")
    icons = ROOT / "packaging" / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    svg = icons / f"{APP_ID}.svg"
    svg.write_text(draw_icon(32, SvgCanvas(32)).svg())
    for size in THEME_SIZES:
        render_png(svg, size, icons / f"{APP_ID}-{size}.png")
    write_bmp(draw_component_bitmap(), ROOT / "components" / "FileOperation" / "TFileOperation.bmp")


if __name__ == "__main__":
    main()
