// A small score for the command-line singer: one singer, one tempo, and notes with a key, a
// start and a length in beats, a lyric, the engine's phonetic symbols and an optional attack and
// vibrato. ReadScore parses the
// text form (documented in main.cpp and by `cxsing --help`) and checks it; a line it cannot
// take fails the whole read with the line's number and the reason. Plain values, any thread.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace cx {

struct ScoreNote {
    int key = 60;            // MIDI note number
    double start = 0.0;      // beats from the score's start
    double length = 1.0;     // beats
    std::string lyric;
    std::vector<std::string> phonemes;
    int attack = 0;          // the expression database's attack item; 0 none
    int vibrato = 0;         // the expression database's vibrato item; 0 none
    int line = 0;            // where the note stands in the text
};

struct Score {
    static constexpr int kMaxPhonemeCharacters = 16;  // per note, as the engine takes them
    static constexpr double kMaxNoteMs = 16383.0;     // a note's length travels in 14 bits
    static constexpr double kMaxScoreMs = 1800000.0;  // 30 minutes: what a run holds in memory

    double tempo = 120.0;  // quarter notes per minute
    int bank = 0;          // the singer: bank select and program change
    int program = 0;
    int singerLine = 0;    // where the singer statement stands; 0 for the default singer
    std::vector<ScoreNote> notes;  // in time order, none overlapping

    double Ms(double beats) const { return beats * 60000.0 / tempo; }
    double StartMs(const ScoreNote& n) const { return Ms(n.start); }
    double EndMs(const ScoreNote& n) const { return Ms(n.start + n.length); }
};

// A key name (C4 = 60, F#3, Bb4) or a MIDI note number; -1 when it is neither or out of 0..127.
int ParseKey(const std::string& text);

// False with `error` ("line N: ...") when the text is not a valid score. A byte-order mark
// before the first line is passed over.
bool ReadScore(std::istream& in, Score& score, std::string& error);

// What the singer of the score cannot sing, one warning a line ("line N: ..."): no singer at
// the score's bank and program (phonemes null), or phonemes that are not the singer's.
std::vector<std::string> CheckSinger(const Score& score, const std::vector<std::string>* phonemes);

}  // namespace cx
