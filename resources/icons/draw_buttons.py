#!/usr/bin/env python3
"""Draws the button pictures of the default dynamics icons and of the synthetic singer's
expressions (run from this folder).

32 x 32 PNG files: in AiconDB/Dynamics the marks ppp to fff in a small pixel font and the
hairpins of the crescendos and decrescendos; in Expression one picture per note attack, note
transition, release and vibrato of the synthetic expression database (named as its presets,
which mksinger installs with them), each showing the pitch the expression sings against the
note's line. Our own pictures, made from a few shapes.
"""
import math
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


NOTE = (150, 150, 170)


def line(pixels, x0, y0, x1, y1, colour=INK):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = int(round(x0 + (x1 - x0) * i / steps))
        y = int(round(y0 + (y1 - y0) * i / steps))
        if 1 <= x < SIZE - 1 and 1 <= y < SIZE - 1:
            pixels[y][x] = colour


def curve(pixels, f, x0=4, x1=27, colour=INK):
    """The pitch as y = f(t) for t from 0 to 1 over the columns x0..x1, drawn joined."""
    last = None
    for x in range(x0, x1 + 1):
        y = f((x - x0) / float(x1 - x0))
        if last is not None:
            line(pixels, x - 1, last, x, y, colour)
        last = y


def note_line(pixels, y, x0=4, x1=27):
    for x in range(x0, x1 + 1, 2):
        pixels[y][x] = NOTE


def smooth(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def attack(drop, length, wobble, accent=False):
    """A note attack: the pitch rises by drop pixels to the note's line within length (0..1 of
    the picture), with wobble half-cycles of overshoot (a negative drop falls from above);
    accent adds the accent mark above it."""
    pixels = button()
    note_line(pixels, 14)

    def pitch(t):
        x = t / length
        return 14 if x >= 1.0 else 14 + drop * math.exp(-3.0 * x) * math.cos(math.pi * wobble * x)

    last = None
    for x in range(4, 28):
        t = (x - 4) / 23.0
        y = int(round(pitch(t)))
        if last is not None:
            line(pixels, x - 1, last, x, y)
        last = y
    if accent:
        for i in range(4):
            pixels[4 + i][9 + i] = INK
            pixels[10 - i][9 + i] = INK
    return pixels


def transition(rise, length):
    """A note-to-note transition: from a low note to a high one, sliding over length of the picture."""
    pixels = button()
    low, high = 16 + rise // 2, 16 - rise // 2
    note_line(pixels, low, 4, 14)
    note_line(pixels, high, 17, 27)
    start = 0.5 - length / 2

    def pitch(t):
        x = smooth((t - start) / length)
        return low + (high - low) * x + 1.5 * math.sin(math.pi * min(max((t - start) / length, 0), 1))

    curve(pixels, lambda t: int(round(pitch(t))))
    return pixels


def release(fall, length):
    """A release: the note held, then the pitch falls by fall pixels over the last length of it."""
    pixels = button()
    note_line(pixels, 12)
    start = 1.0 - length
    curve(pixels, lambda t: int(round(12 + fall * smooth((t - start) / length))))
    return pixels


def vibrato(cycles, depth):
    """A vibrato: cycles of the pitch about the note's line, depth pixels each way, growing in."""
    pixels = button()
    note_line(pixels, 16)
    curve(pixels, lambda t: int(round(16 - depth * min(t / 0.25, 1.0) * math.sin(2 * math.pi * cycles * t))))
    return pixels


# The synthetic singer's expressions (tools/mksinger: ExpressionItems), by preset name.
EXPRESSIONS = {
    "attack_normal": lambda: attack(8, 0.5, 1.0),
    "attack_accent": lambda: attack(7, 0.3, 2.0, accent=True),
    "attack_scoop": lambda: attack(14, 0.85, 0.5),
    "attack_above": lambda: attack(-9, 0.85, 0.5),
    "transition_normal": lambda: transition(10, 0.25),
    "transition_portamento": lambda: transition(10, 0.8),
    "release_normal": lambda: release(3, 0.4),
    "release_fall": lambda: release(14, 0.5),
    "vibrato_normal": lambda: vibrato(3, 4),
    "vibrato_deep": lambda: vibrato(3, 7),
    "vibrato_fast": lambda: vibrato(5, 3),
    "vibrato_slow": lambda: vibrato(2, 8),
}


if __name__ == "__main__":
    for name, draw in EXPRESSIONS.items():
        write_png("Expression/%s.png" % name, draw())
    for text in ["ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"]:
        write_png("AiconDB/Dynamics/%s.png" % text, mark(text))
    write_png("AiconDB/Dynamics/cresc.png", hairpin(True, 6))
    write_png("AiconDB/Dynamics/cresc_strong.png", hairpin(True, 10))
    write_png("AiconDB/Dynamics/decresc.png", hairpin(False, 6))
    write_png("AiconDB/Dynamics/decresc_strong.png", hairpin(False, 10))
