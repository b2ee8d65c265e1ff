#!/usr/bin/env python3
"""Draws the button pictures of the default dynamics icons (run from this folder).

32 x 32 PNG files in AiconDB/Dynamics: the marks ppp to fff in a small pixel font, and the
hairpins of the crescendos and decrescendos. Our own pictures, made from a few shapes.
"""
import struct
import zlib

SIZE = 32
FACE = (228, 228, 220)
EDGE = (110, 110, 110)
INK = (30, 30, 60)

# 4 x 6 pixel glyphs of the dynamics letters.
GLYPHS = {
    "p": ["....", "###.", "#..#", "###.", "#...", "#..."],
    "m": ["....", "##.#", "#.#.", "#.#.", "#.#.", "#.#."],
    "f": ["..##", ".#..", "###.", ".#..", ".#..", ".#.."],
}


def write_png(name, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for colour in row:
            raw.extend(colour)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


def button():
    pixels = [[FACE for _ in range(SIZE)] for _ in range(SIZE)]
    for i in range(SIZE):
        pixels[0][i] = pixels[SIZE - 1][i] = pixels[i][0] = pixels[i][SIZE - 1] = EDGE
    return pixels


def mark(text):
    pixels = button()
    scale = 2 if len(text) <= 2 else 1
    width = len(text) * 5 * scale - scale
    x0 = (SIZE - width) // 2
    y0 = (SIZE - 6 * scale) // 2
    for n, letter in enumerate(text):
        for y, row in enumerate(GLYPHS[letter]):
            for x, cell in enumerate(row):
                if cell == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[y0 + y * scale + dy][x0 + (n * 5 + x) * scale + dx] = INK
    return pixels


def hairpin(opening, spread):
    pixels = button()
    for x in range(5, 27):
        t = (x - 5) / 21.0 if opening else (26 - x) / 21.0
        d = int(round(t * spread))
        pixels[16 - d][x] = INK
        pixels[16 + d][x] = INK
    return pixels


if __name__ == "__main__":
    for text in ["ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"]:
        write_png("AiconDB/Dynamics/%s.png" % text, mark(text))
    write_png("AiconDB/Dynamics/cresc.png", hairpin(True, 6))
    write_png("AiconDB/Dynamics/cresc_strong.png", hairpin(True, 10))
    write_png("AiconDB/Dynamics/decresc.png", hairpin(False, 6))
    write_png("AiconDB/Dynamics/decresc_strong.png", hairpin(False, 10))
