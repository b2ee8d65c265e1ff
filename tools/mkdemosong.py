#!/usr/bin/env python3
"""Writes the demo song examples/twinkle.mid: a Standard MIDI File (format 1, 480 ticks per
quarter note) whose notes carry lyric meta events, one syllable per note.

The melody is the traditional 18th-century French folk tune also sung as "Twinkle, Twinkle,
Little Star" (in the public domain); both verses are words of our own. The first verse is sung
in Japanese kana on track 1, the second in English on track 2; "-" at the end of a syllable
continues the word on the next note. Each track chooses its singer as an imported file does:
bank select LSB (controller 32) is the language (0 Japanese, 1 English), the program change the
singer's program.

    python3 tools/mkdemosong.py [OUT.mid]      (default: examples/twinkle.mid)
"""
import os
import struct
import sys

TICKS = 480
BAR = 4 * TICKS
TEMPO_BPM = 150

# C major: each phrase is two bars of seven notes, the last one held.
C4, D4, E4, F4, G4, A4 = 60, 62, 64, 65, 67, 69
PHRASES = [
    [C4, C4, G4, G4, A4, A4, G4],
    [F4, F4, E4, E4, D4, D4, C4],
    [G4, G4, F4, F4, E4, E4, D4],
    [G4, G4, F4, F4, E4, E4, D4],
    [C4, C4, G4, G4, A4, A4, G4],
    [F4, F4, E4, E4, D4, D4, C4],
]

JAPANESE = [
    "よ ぞ ら を み あ げ",  # looking up at the night sky
    "ち い さ な ほ し が",  # the little stars
    "ひ か り の う た を",  # a song of light
    "あ さ ま で う た う",  # sing until morning
    "よ ぞ ら を み れ ば",  # when I look at the night sky
    "ほ し が う た う よ",  # the stars are singing
]

ENGLISH = [
    "Lan- tern light a- bove the hill",
    "Sing- ing soft- ly stay- ing still",
    "Through the night it sails on high",
    "Sing- ing as the clouds go by",
    "Lan- tern light a- bove the hill",
    "Sing with me the night is still",
]


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def meta(kind, data):
    return bytes([0xFF, kind]) + varlen(len(data)) + data


def track_chunk(events):
    """events: (tick, order, bytes); written in tick order with delta times."""
    body = b""
    last = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        body += varlen(tick - last) + data
        last = tick
    body += varlen(0) + meta(0x2F, b"")
    return b"MTrk" + struct.pack(">I", len(body)) + body


def verse_track(name, channel, language, lyrics, start):
    events = [
        (0, 0, meta(0x03, name.encode("utf-8"))),
        (0, 1, bytes([0xB0 | channel, 0, 0])),          # bank select MSB
        (0, 2, bytes([0xB0 | channel, 32, language])),  # bank select LSB: the language
        (0, 3, bytes([0xC0 | channel, 0])),             # program 0
    ]
    tick = start
    for phrase, line in zip(PHRASES, lyrics):
        syllables = line.split()
        assert len(syllables) == len(phrase), line
        for i, (key, syllable) in enumerate(zip(phrase, syllables)):
            # Quarter notes; the held note of a phrase is a dotted quarter and an eighth rest
            # for breath.
            length = TICKS if i < len(phrase) - 1 else 3 * TICKS // 2
            span = TICKS if i < len(phrase) - 1 else 2 * TICKS
            events.append((tick, 4, meta(0x05, syllable.encode("utf-8"))))
            events.append((tick, 5, bytes([0x90 | channel, key, 100])))
            events.append((tick + length, 3, bytes([0x80 | channel, key, 0])))
            tick += span
    return track_chunk(events), tick


def song():
    tempo = 60_000_000 // TEMPO_BPM
    conductor = track_chunk([
        (0, 0, meta(0x03, b"Twinkle")),
        (0, 1, meta(0x51, struct.pack(">I", tempo)[1:])),
        (0, 2, meta(0x58, bytes([4, 2, 24, 8]))),
        (0, 3, meta(0x59, bytes([0, 0]))),
    ])
    japanese, end = verse_track("Japanese verse", 0, 0, JAPANESE, BAR)
    english, _ = verse_track("English verse", 1, 1, ENGLISH, end)
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 3, TICKS)
    return header + conductor + japanese + english


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "twinkle.mid")
    with open(out, "wb") as f:
        f.write(song())
    print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    main()
