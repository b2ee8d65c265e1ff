#!/usr/bin/env python3
"""Draws the built-in "Default" skin of the score window as PNG files named by bitmap id.

Run from this folder after changing a picture. Sizes follow the panes that draw them: the
button panel is 92 pixels high, the corner area left of the ruler 142 x 72, the keyboard one
octave of 10-pixel keys, the tab pieces 8 x 15, the tab scroll buttons 15 x 15 in four states,
the note pieces 8 pixels high in three states for each of the 16 track colours.
"""
import struct
import zlib

MAGENTA = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)

NOTE_COLOURS = [
    (181, 162, 123), (179, 181, 123), (157, 181, 123), (135, 181, 123),
    (123, 181, 133), (123, 181, 154), (123, 181, 176), (123, 164, 181),
    (123, 142, 181), (125, 123, 181), (169, 123, 181), (181, 123, 171),
    (181, 123, 149), (181, 123, 127), (181, 140, 123), (181, 126, 123),
]


class Picture:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.rows = [[rgba(colour)] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = rgba(colour)

    def box(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.rows[y][x] = rgba(colour)

    def frame(self, x0, y0, x1, y1, light, dark):
        for x in range(x0, x1):
            self.put(x, y0, light)
            self.put(x, y1 - 1, dark)
        for y in range(y0, y1):
            self.put(x0, y, light)
            self.put(x1 - 1, y, dark)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / span
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.box(x0, y, x1, y + 1, c)

    def paste(self, other, x0, y0):
        for y in range(other.height):
            for x in range(other.width):
                self.put(x0 + x, y0 + y, other.rows[y][x])

    def save(self, name):
        raw = bytearray()
        for row in self.rows:
            raw.append(0)
            for px in row:
                raw.extend(px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(name, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                    + chunk(b"IEND", b""))


def rgba(c):
    return tuple(c) if len(c) == 4 else (c[0], c[1], c[2], 255)


def shade(c, f):
    return tuple(max(0, min(255, round(v * f))) for v in c[:3])


def arrow(p, x0, y0, size, direction, colour):
    half = size // 2
    for i in range(half):
        for j in range(-i, i + 1):
            if direction == "left":
                p.put(x0 + half // 2 + i, y0 + half + j, colour)
            elif direction == "right":
                p.put(x0 + size - 1 - half // 2 - i, y0 + half + j, colour)


# Button panel: a brushed strip with a darker band under the read-out row.
def panel(width, left_edge, right_edge):
    p = Picture(width, 92, (0, 0, 0))
    p.vgradient(0, 0, width, 92, (86, 92, 104), (48, 52, 60))
    p.box(0, 62, width, 63, (30, 32, 38))
    p.box(0, 63, width, 64, (112, 118, 130))
    p.box(0, 0, width, 1, (140, 146, 158))
    p.box(0, 91, width, 92, (20, 22, 26))
    if left_edge:
        p.box(0, 0, 2, 92, (140, 146, 158))
        # a small mark in the corner: a stylised note
        p.box(4, 10, 10, 16, (214, 255, 0))
        p.box(9, 2, 10, 12, (214, 255, 0))
    if right_edge:
        p.box(width - 2, 0, width, 92, (20, 22, 26))
    return p


def keyboard():
    """One octave, B at the top and C at the bottom, keys 10 pixels high, 123 wide."""
    p = Picture(123, 120, (250, 250, 248))
    black = {1, 3, 6, 8, 10}  # semitones above C
    for row in range(12):
        note = 11 - row
        y = row * 10
        if note in black:
            p.box(0, y, 72, y + 10, (40, 40, 44))
            p.box(0, y + 1, 70, y + 9, (62, 62, 68))
        else:
            p.box(0, y + 9, 123, y + 10, (190, 190, 186))
    p.box(122, 0, 123, 120, (120, 120, 118))
    return p


def corner():
    p = Picture(142, 72, (0, 0, 0))
    p.vgradient(0, 0, 142, 72, (70, 74, 84), (40, 42, 48))
    p.frame(0, 0, 142, 72, (110, 114, 124), (24, 24, 28))
    return p


def strip(width, height, colour):
    p = Picture(width, height, colour)
    p.box(width - 1, 0, width, height, shade(colour, 0.6))
    return p


def ctrl_emblem():
    p = Picture(16, 16, CLEAR)
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 49:
                p.put(x, y, (0, 255, 214))
    p.box(4, 7, 12, 9, (40, 46, 55))
    return p


def tab_pieces():
    """Left, middle and right pieces of a tab, then the same for the selected tab."""
    p = Picture(48, 15, MAGENTA)
    for sel in range(2):
        face = (214, 205, 160) if sel else (150, 146, 124)
        edge = (60, 50, 20)
        base = sel * 24
        for x in range(8):
            inset = max(0, 6 - x)  # sloping left edge
            p.box(base + x, inset, base + x + 1, 15, face)
            p.put(base + x, inset, edge)
        p.box(base + 8, 0, base + 16, 15, face)
        p.box(base + 8, 0, base + 16, 1, edge)
        for x in range(8):
            inset = max(0, x - 1)
            p.box(base + 16 + x, inset, base + 17 + x, 15, face)
            p.put(base + 16 + x, inset, edge)
        if not sel:
            p.box(base, 14, base + 24, 15, edge)
    return p


def tab_scroll_buttons():
    """First, previous, next, last; each in the states up, pressed, latched, disabled."""
    p = Picture(240, 15, (0, 0, 0))
    for b in range(4):
        for s in range(4):
            x0 = (b * 4 + s) * 15
            face = {0: (120, 112, 84), 1: (80, 74, 54), 2: (150, 140, 100), 3: (96, 92, 80)}[s]
            ink = (60, 60, 56) if s == 3 else (240, 236, 220)
            p.box(x0, 0, x0 + 15, 15, face)
            light, dark = ((40, 36, 26), (170, 160, 120)) if s == 1 else ((170, 160, 120), (40, 36, 26))
            p.frame(x0, 0, x0 + 15, 15, light, dark)
            direction = "left" if b < 2 else "right"
            arrow(p, x0 + 2, 1, 12, direction, ink)
            if b == 0:
                p.box(x0 + 3, 4, x0 + 4, 11, ink)
            if b == 3:
                p.box(x0 + 11, 4, x0 + 12, 11, ink)
    return p


def note_strip(width):
    """Three pieces per track colour: normal, selected, muted."""
    p = Picture(width * 48, 8, (0, 0, 0))
    for i, colour in enumerate(NOTE_COLOURS):
        for state in range(3):
            c = colour if state == 0 else shade(colour, 0.55) if state == 1 else shade(colour, 1.2)
            x0 = (i * 3 + state) * width
            p.box(x0, 0, x0 + width, 8, c)
            p.box(x0, 0, x0 + width, 1, shade(c, 1.25))
            p.box(x0, 7, x0 + width, 8, shade(c, 0.6))
    return p


def note_end(width, left):
    p = note_strip(width)
    for n in range(48):
        x = n * width + (0 if left else width - 1)
        p.put(x, 0, MAGENTA)
        p.put(x, 7, MAGENTA)
        p.box(x, 1, x + 1, 7, shade(p.rows[3][n * width + 1][:3], 0.6))
    return p


def zoom_button(sign, state):
    """17 x 17: state 0 normal, 1 pressed, 2 disabled."""
    p = Picture(17, 17, (96, 100, 110))
    light, dark = (150, 154, 164), (30, 32, 36)
    if state == 1:
        light, dark = dark, light
        p.box(1, 1, 16, 16, (70, 74, 82))
    p.frame(0, 0, 17, 17, light, dark)
    ink = (60, 62, 68) if state == 2 else (240, 240, 240)
    off = 1 if state == 1 else 0
    p.box(4 + off, 8 + off, 13 + off, 9 + off, ink)
    if sign > 0:
        p.box(8 + off, 4 + off, 9 + off, 13 + off, ink)
    return p


def corner_button():
    p = Picture(18, 18, (72, 76, 86))
    p.frame(0, 0, 18, 18, (120, 124, 134), (30, 32, 36))
    for i in range(4):
        p.box(12 - 3 * i, 13, 14 - 3 * i, 15, (150, 154, 164))
        p.box(13, 12 - 3 * i, 15, 14 - 3 * i, (150, 154, 164))
    return p


def cursor_head():
    p = Picture(12, 8, CLEAR)
    for y in range(8):
        for x in range(12):
            if abs(x - 5.5) <= 6 - y * 0.75:
                p.put(x, y, (243, 142, 0))
    return p


def splitter():
    p = Picture(7, 17, (84, 70, 40))
    p.box(0, 0, 1, 17, (150, 130, 80))
    p.box(6, 0, 7, 17, (30, 24, 10))
    for y in range(5, 13, 2):
        p.box(2, y, 5, y + 1, (170, 150, 100))
    return p


pictures = {
    8000: panel(160, True, False),
    8001: panel(32, False, False),
    8002: panel(160, False, True),
    8003: keyboard(),
    8006: strip(19, 40, (58, 60, 68)),
    8005: Picture(142, 20, (44, 46, 52)),
    8004: corner(),
    141: cursor_head(),
    8018: ctrl_emblem(),
    8016: strip(142, 8, (84, 96, 105)),
    8017: strip(32, 8, (84, 96, 105)),
    8037: tab_pieces(),
    133: tab_scroll_buttons(),
    8019: splitter(),
    8052: note_end(4, True),
    8054: note_strip(8),
    8053: note_end(4, False),
    8010: zoom_button(+1, 1),
    8011: zoom_button(+1, 0),
    8012: zoom_button(+1, 2),
    8013: zoom_button(-1, 1),
    8014: zoom_button(-1, 0),
    8015: zoom_button(-1, 2),
    235: corner_button(),
}
pictures[8005].frame(0, 0, 142, 20, (90, 94, 104), (24, 24, 28))

for number, picture in pictures.items():
    picture.save("%d.png" % number)
