#!/usr/bin/env python3
"""Draws the score button panel's and the track tab bar's built-in pictures as PNG files (run
from this folder): the button strips (four states a button: up, pressed, latched, disabled; the
Play button a fifth, waiting for synthesis), the play-mode marks, the tab-drag insertion mark and
the splitter and tab-drag cursors. Magenta is the key colour of the strips.
"""
import struct
import zlib

MAGENTA = (255, 0, 255)
FACE = (70, 76, 86)
LIGHT = (150, 156, 168)
DARK = (30, 33, 38)
PRESSED = (45, 49, 56)
INK = (225, 228, 234)
LATCH = (0, 255, 214)
DIM = (110, 114, 122)
WAIT = (243, 142, 0)


def write_png(name, pixels, alpha=False):
    height = len(pixels)
    width = len(pixels[0])
    channels = 4 if alpha else 3
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw.extend((tuple(p) + (255,))[:channels])
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def blit(pixels, x0, y0, glyph, colour):
    """A glyph is a list of strings; '#' pixels take the colour."""
    for y, line in enumerate(glyph):
        for x, c in enumerate(line):
            if c == "#" and 0 <= y0 + y < len(pixels) and 0 <= x0 + x < len(pixels[0]):
                pixels[y0 + y][x0 + x] = colour


def button(pixels, x0, w, h, state, glyph, wait=False):
    """One button image at x0: rounded corners in the key colour, bevel by state, glyph centred."""
    face = PRESSED if state in (1, 2) else FACE
    for y in range(h):
        for x in range(w):
            pixels[y][x0 + x] = face
    hi, lo = (DARK, LIGHT) if state in (1, 2) else (LIGHT, DARK)
    for x in range(w):
        pixels[0][x0 + x] = hi
        pixels[h - 1][x0 + x] = lo
    for y in range(h):
        pixels[y][x0] = hi
        pixels[y][x0 + w - 1] = lo
    for cx, cy in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        pixels[cy][x0 + cx] = MAGENTA
    ink = {0: INK, 1: INK, 2: LATCH, 3: DIM}[state]
    if wait:
        ink = WAIT
    gw = max(len(line) for line in glyph)
    gh = len(glyph)
    shift = 1 if state == 1 else 0
    blit(pixels, x0 + (w - gw) // 2 + shift, (h - gh) // 2 + shift, glyph, ink)


def strip(name, w, h, glyphs, states=4, extra_wait=None):
    images = []
    for g in glyphs:
        for s in range(states):
            images.append((g, s, False))
        if extra_wait is not None and g is extra_wait:
            images.append((g, 0, True))
    pixels = canvas(w * len(images), h, MAGENTA)
    for i, (g, s, wait) in enumerate(images):
        button(pixels, i * w, w, h, s, g, wait)
    write_png(name, pixels)


G_NEW = ["#####.", "#...##", "#....#", "#....#", "#....#", "#....#", "#....#", "######"]
G_OPEN = ["###....", "#..####", "#.....#", "#.#####", "##....#", "#....#.", "######."]
G_SAVE = ["#######", "#.###.#", "#.###.#", "#.....#", "#.###.#", "#.#.#.#", "#######"]
G_UNDO = ["..#....", ".##....", "#######", ".##...#", "..#...#", ".....#.", "...##.."]
G_REDO = ["....#..", "....##.", "#######", "#...##.", "#...#..", ".#.....", "..##..."]
G_COPY = ["####...", "#..#...", "#..####", "#..#..#", "####..#", "...#..#", "...####"]
G_PASTE = [".##.##.", "#.###.#", "#.....#", "#.###.#", "#.....#", "#.###.#", "#######"]
G_ARROW = ["#.....", "##....", "###...", "####..", "#####.", "##....", "#.#...", "..#..."]
G_PENCIL = [".....##", "....###", "...###.", "..###..", ".###...", "##.....", "#......"]
G_ERASER = ["...###.", "..#####", ".#####.", "#.###..", "#..#...", ".##...."]
G_TRIPLET = ["###", "..#", ".##", "..#", "###"]
G_DOT = ["##", "##"]
G_START = ["#.....", "###...", "#####.", "###...", "#.....", "#.....", "#....."]
G_END = [".....#", "...###", ".#####", "...###", ".....#", ".....#", ".....#"]
G_TOP = ["#...#...#", "#..##..##", "#.###.###", "#..##..##", "#...#...#"]
G_BACK = ["...#...#", "..##..##", ".###.###", "..##..##", "...#...#"]
G_FWD = ["#...#...", "##..##..", "###.###.", "##..##..", "#...#..."]
G_ENDG = ["#...#...#", "##..##..#", "###.###.#", "##..##..#", "#...#...#"]
G_LOOP = [".#####.", "#.....#", "#...#.#", "#..###.", "#......", "#.....#", ".#####."]
G_STOP = ["#######"] * 7
G_PLAY = ["#......", "###....", "#####..", "#######", "#####..", "###....", "#......"]
G_SYNTH = ["###.#.#.#..#", "#...#.#.##.#", "###..#..#.##", "..#..#..#..#", "###..#..#..#"]
G_OFF = [".#..###.###", "#.#.#...#..", "#.#.##..##.", "#.#.#...#..", ".#..#...#.."]
G_DROP = ["#####", ".###.", "..#.."]


def note(flags, filled=True, stem=True):
    head = [".###.", "#####", ".###."] if filled else [".###.", "#...#", ".###."]
    rows = []
    if stem:
        for i in range(6):
            flag = "##" if i < flags else ".."
            rows.append("....#" + flag)
        return rows + [h + ".." for h in head]
    return [h + ".." for h in head]


G_NOTES = [note(0, False, False), note(0, False), note(0), note(1), note(2), note(3), note(4)]

LETTERS = {
    "L": ["#...", "#...", "#...", "#...", "####"],
    "P": ["###.", "#..#", "###.", "#...", "#..."],
    "A": [".##.", "#..#", "####", "#..#", "#..#"],
    "V": ["#..#", "#..#", "#..#", ".##.", ".#.."],
    "D": ["###.", "#..#", "#..#", "#..#", "###."],
}

# Image strips of the panel.
strip("panel_file.png", 22, 22, [G_NEW, G_OPEN, G_SAVE])
strip("panel_edit.png", 22, 22, [G_UNDO, G_REDO, G_COPY, G_PASTE])
strip("panel_tools.png", 22, 22, [G_ARROW, G_PENCIL, G_ERASER])
strip("panel_note_lengths.png", 22, 22, G_NOTES)
strip("panel_length_modifiers.png", 22, 22, [G_TRIPLET, G_DOT])
strip("panel_region.png", 22, 22, [G_START, G_END])
strip("panel_stop_play.png", 45, 22, [G_STOP, G_PLAY], extra_wait=G_PLAY)
strip("panel_transport.png", 29, 22, [G_TOP, G_BACK, G_FWD, G_ENDG, G_LOOP])
strip("panel_triplet_off.png", 25, 13, [G_TRIPLET, G_OFF])
strip("panel_drop_down.png", 17, 14, [G_DROP])
strip("panel_view.png", 12, 11, [LETTERS[c] for c in "LPAVD"])
strip("panel_synthesis.png", 45, 22, [G_SYNTH])

# Play-mode marks of the tabs, 15 x 15 each: with synthesis (a filled dot), after synthesis (a
# ring), off (a cross).
marks = canvas(45, 15, MAGENTA)
for i in range(3):
    for y in range(15):
        for x in range(15):
            dx, dy = x - 7, y - 7
            r2 = dx * dx + dy * dy
            if i == 0 and 9 <= r2 <= 20:
                marks[y][15 * i + x] = LATCH
            if i == 1 and r2 <= 16:
                marks[y][15 * i + x] = WAIT
            if i == 2 and (abs(dx) == abs(dy)) and abs(dx) <= 3:
                marks[y][15 * i + x] = DIM
write_png("tab_marks.png", marks)

# Insertion mark of a tab drag: a small downward wedge, white transparent.
wedge = canvas(7, 3, (255, 255, 255))
blit(wedge, 0, 0, ["#######", ".#####.", "..###.."], (255, 214, 0))
write_png("tab_insert_mark.png", wedge)


def cursor_png(name, glyph, outline=True):
    pixels = canvas(32, 32, (0, 0, 0, 0))
    h = len(glyph)
    w = max(len(line) for line in glyph)
    x0, y0 = 16 - w // 2, 16 - h // 2
    if outline:
        for y, line in enumerate(glyph):
            for x, c in enumerate(line):
                if c == "#":
                    for ox in (-1, 0, 1):
                        for oy in (-1, 0, 1):
                            pixels[y0 + y + oy][x0 + x + ox] = (0, 0, 0, 255)
    blit(pixels, x0, y0, glyph, (255, 255, 255, 255))
    write_png(name, pixels, alpha=True)


SPLIT = ["...#.#...", "..##.##..", ".###.###.", "####.####", ".###.###.", "..##.##..", "...#.#..."]
cursor_png("cursor_tab_splitter.png", SPLIT)
ARROW_MOVE = ["#.......", "##......", "###.....", "####....", "#####...", "######..", "###.....",
              "#.##....", "...##...", "........", "...#####", "...#...#", "...#####"]
ARROW_COPY = ["#.......", "##......", "###.....", "####....", "#####...", "######..", "###.....",
              "#.##....", "...##...", "........", "...#####", "...##.##", "...#...#", "...##.##",
              "...#####"]
cursor_png("cursor_tab_move.png", ARROW_MOVE)
cursor_png("cursor_tab_copy.png", ARROW_COPY)
