#!/usr/bin/env python3
"""Draws the editor's built-in control pictures as PNG files (run from this folder).

The pictures are our own, made from a few shapes; re-run after changing a shape.
"""
import struct
import zlib


def write_png(name, pixels, width, height, alpha=False):
    channels = 4 if alpha else 3
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y][x][:channels])
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    colour_type = 6 if alpha else 2
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def fill(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            pixels[y][x] = colour


def bevel(pixels, x0, y0, x1, y1, light, dark):
    for x in range(x0, x1):
        pixels[y0][x] = light
        pixels[y1 - 1][x] = dark
    for y in range(y0, y1):
        pixels[y][x0] = light
        pixels[y][x1 - 1] = dark


def triangle(pixels, x0, y0, size, direction, colour):
    """A filled triangle pointing up, down, left or right inside the size x size cell at x0, y0."""
    half = size // 2
    for i in range(half):
        span = i
        for j in range(-span, span + 1):
            if direction == "up":
                x, y = x0 + half + j, y0 + size // 4 + i
            elif direction == "down":
                x, y = x0 + half + j, y0 + size - 1 - size // 4 - i
            elif direction == "left":
                x, y = x0 + size // 4 + i, y0 + half + j
            else:
                x, y = x0 + size - 1 - size // 4 - i, y0 + half + j
            if 0 <= y - y0 < size and 0 <= x - x0 < size:
                pixels[y][x] = colour


FACE = (70, 76, 86)
LIGHT = (150, 156, 168)
DARK = (30, 33, 38)
GLYPH = (0, 255, 214)
DIM = (110, 114, 122)
PRESSED = (45, 49, 56)


def scroll_arrow(name, direction):
    # Six 15 x 15 cells from the top: 0 normal, 2 pressed, 4 disabled, 5 disabled and pressed.
    cells = [("normal", FACE, GLYPH), ("normal", FACE, GLYPH), ("pressed", PRESSED, GLYPH),
             ("pressed", PRESSED, GLYPH), ("disabled", FACE, DIM), ("disabledpressed", PRESSED, DIM)]
    pixels = canvas(15, 90, FACE)
    for i, (kind, face, glyph) in enumerate(cells):
        y0 = i * 15
        fill(pixels, 0, y0, 15, y0 + 15, face)
        if kind.endswith("pressed"):
            bevel(pixels, 0, y0, 15, y0 + 15, DARK, LIGHT)
        else:
            bevel(pixels, 0, y0, 15, y0 + 15, LIGHT, DARK)
        triangle(pixels, 0, y0, 15, direction, glyph)
    write_png(name, pixels, 15, 90)


def thumb(name, width, height):
    pixels = canvas(width, height, (96, 104, 118))
    bevel(pixels, 0, 0, width, height, LIGHT, DARK)
    bevel(pixels, 1, 1, width - 1, height - 1, (120, 128, 142), (60, 66, 76))
    write_png(name, pixels, width, height)


def track(name):
    pixels = [[(52, 56, 64), (60, 64, 72)], [(60, 64, 72), (52, 56, 64)]]
    write_png(name, pixels, 2, 2)


def spin_arrows(name):
    # Eight 15 x 7 images side by side: down arrow in states 0-3, then the up arrow.
    pixels = canvas(120, 7, (0, 0, 0))
    states = [(GLYPH, (0, 0, 0)), (GLYPH, (40, 40, 40)), (GLYPH, (0, 0, 0)), (DIM, (0, 0, 0))]
    for image in range(8):
        glyph, back = states[image % 4]
        x0 = image * 15
        fill(pixels, x0, 0, x0 + 15, 7, back)
        for i in range(4):
            y = 1 + i if image >= 4 else 5 - i
            for x in range(x0 + 7 - i, x0 + 8 + i):
                pixels[y][x] = glyph
    write_png(name, pixels, 120, 7)


def check(name, checked):
    pixels = canvas(11, 11, (230, 232, 236))
    bevel(pixels, 0, 0, 11, 11, (60, 60, 60), (60, 60, 60))
    if checked:
        marks = [(2, 5), (3, 6), (4, 7), (5, 6), (6, 5), (7, 4), (8, 3)]
        for x, y in marks:
            pixels[y][x] = (0, 0, 0)
            pixels[y + 1][x] = (0, 0, 0)
    write_png(name, pixels, 11, 11)


def cursor(name, vertical):
    clear = (0, 0, 0, 0)
    black = (0, 0, 0, 255)
    white = (255, 255, 255, 255)
    pixels = canvas(32, 32, clear)
    def dot(x, y, colour):
        if vertical:
            x, y = y, x
        pixels[y][x] = colour
    # A two-headed arrow along x through (16, 16) with a bar across it, outlined in white.
    for x in range(6, 27):
        for dy in (-1, 0, 1):
            dot(x, 16 + dy, white)
    for i in range(5):
        for dy in range(-i - 1, i + 2):
            dot(5 + i, 16 + dy, white)
            dot(27 - i, 16 + dy, white)
    for x in range(7, 26):
        dot(x, 16, black)
    for i in range(4):
        for dy in range(-i, i + 1):
            dot(6 + i, 16 + dy, black)
            dot(26 - i, 16 + dy, black)
    for y in range(9, 24):
        dot(15, y, white)
        dot(17, y, white)
        dot(16, y, black)
    write_png(name, pixels, 32, 32, alpha=True)


scroll_arrow("vscroll_down.png", "down")
scroll_arrow("hscroll_right.png", "right")
scroll_arrow("hscroll_left.png", "left")
scroll_arrow("vscroll_up.png", "up")
thumb("vscroll_thumb.png", 15, 45)
thumb("hscroll_thumb.png", 49, 15)
track("vscroll_track.png")
track("hscroll_track.png")
spin_arrows("spin_arrows.png")
check("check_on.png", True)
check("check_off.png", False)
cursor("cursor_column_size.png", False)
cursor("cursor_drag_value.png", True)
