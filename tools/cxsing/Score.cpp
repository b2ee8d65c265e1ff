/*
 * Parses the score text into a Score, checking each statement as it is read, and checks a parsed
 * score against a singer's phoneme names. ReadScore dispatches on each line's first word and
 * validates the other words with ParseNumber, ParseInt and ParseKey. It carries the attack and
 * vibrato items in force as running state that each note copies. Everything is built in a local
 * Score, which reaches the caller only after the notes are sorted by start and found not to
 * overlap.
 */
#include "tools/cxsing/Score.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace cx {

namespace {

// The whole word must convert: a trailing character, an empty word or an out-of-range value fails,
// and isfinite also turns away infinity and NaN.
bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

bool ParseInt(const std::string& text, int low, int high, int& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value >= low && value <= high;
}

// A phonetic symbol travels as 7-bit character codes: printable ASCII only.
bool IsSymbol(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

int ParseKey(const std::string& text)
{
    int number = 0;
    if (ParseInt(text, 0, 127, number))
        return number;
    if (text.empty())
        return -1;
    static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G')
        return -1;
    int key = kSemitone[letter - 'A'];
    size_t i = 1;
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i)
        key += text[i] == '#' ? 1 : -1;
    int octave = 0;
    if (!ParseInt(text.substr(i), -1, 9, octave))
        return -1;
    // For example, F#3 is 5 + 1 + (3 + 1) * 12 = 54 and Bb4 is 11 - 1 + 60 = 70. G#9 comes to 128
    // and Cb-1 to -1, and the range check refuses both. A name with no octave, such as C, has
    // already failed at the empty ParseInt above.
    key += (octave + 1) * 12;
    return key >= 0 && key <= 127 ? key : -1;
}

// On failure only error changes. fail() prefixes the line being read, or, in the overlap pass, the
// later note's line.
bool ReadScore(std::istream& in, Score& score, std::string& error)
{
    Score s;
    // Each note copies the items in force, so an attack or vibrato statement affects the notes
    // after it in the text, whatever their time.
    int attack = 0;
    int vibrato = 0;
    std::string text;
    int line = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    while (std::getline(in, text)) {
        ++line;
        if (line == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        std::istringstream words(text);
        std::vector<std::string> w;
        // A comment begins with a word starting with "#" (a key such as C#4 is no comment).
        for (std::string word; words >> word && word[0] != '#';)
            w.push_back(word);
        if (w.empty())
            continue;
        // The length and end limits below use the tempo in force when a note is read, so the tempo
        // has to be settled before any note.
        if (w[0] == "tempo") {
            if (!s.notes.empty())
                return fail("the tempo must come before the first note");
            if (w.size() != 2 || !ParseNumber(w[1], s.tempo) || s.tempo < 20.0 || s.tempo > 400.0)
                return fail("tempo takes one number of quarter notes per minute, 20 to 400");
        } else if (w[0] == "singer") {
            if (!s.notes.empty())
                return fail("the singer must come before the first note");
            if (w.size() != 3 || !ParseInt(w[1], 0, 127, s.bank) || !ParseInt(w[2], 0, 127, s.program))
                return fail("singer takes a bank and a program, 0 to 127 each");
            s.singerLine = line;
        } else if (w[0] == "attack") {
            if (w.size() != 2 || !ParseInt(w[1], 0, 127, attack))
                return fail("attack takes the expression database's attack item, 0 (none) to 127");
        } else if (w[0] == "vibrato") {
            if (w.size() != 2 || !ParseInt(w[1], 0, 127, vibrato))
                return fail("vibrato takes the expression database's vibrato item, 0 (none) to 127");
        } else if (w[0] == "note") {
            if (w.size() < 6)
                return fail("note takes a key, a start, a length, a lyric and at least one phoneme");
            ScoreNote n;
            n.line = line;
            n.attack = attack;
            n.vibrato = vibrato;
            n.key = ParseKey(w[1]);
            if (n.key < 0)
                return fail("\"" + w[1] + "\" is not a key (C4 is 60; 0 to 127)");
            if (!ParseNumber(w[2], n.start) || n.start < 0.0)
                return fail("the start is a number of beats, 0 or more");
            if (!ParseNumber(w[3], n.length) || n.length <= 0.0)
                return fail("the length is a number of beats above 0");
            // At tempo 120 a beat is 500 ms, so 32 beats (16000 ms) pass and 33 beats (16500 ms)
            // fail.
            if (s.Ms(n.length) > Score::kMaxNoteMs)
                return fail("a note lasts at most 16.383 s");
            if (s.EndMs(n) > Score::kMaxScoreMs) {
                char end[32];
                // The cap keeps the printed figure short enough for the 32-byte buffer when a huge
                // but finite start makes the end enormous.
                std::snprintf(end, sizeof end, "%.1f", std::min(s.EndMs(n) / 1000.0, 1e15));
                return fail("the note ends " + std::string(end) + " s in; a score lasts at most 1800 s (30 minutes)");
            }
            n.lyric = w[4];
            size_t characters = 0;
            for (size_t i = 5; i < w.size(); ++i) {
                if (!IsSymbol(w[i]))
                    return fail("\"" + w[i] + "\" is not a phonetic symbol (printable ASCII)");
                n.phonemes.push_back(w[i]);
                characters += w[i].size();
            }
            // The limit counts the symbols' characters, not the symbols: "s a" counts 2.
            if (characters > size_t(Score::kMaxPhonemeCharacters))
                return fail("a note's phonemes take at most 16 characters");
            s.notes.push_back(std::move(n));
        } else {
            return fail("unknown statement \"" + w[0] + "\" (tempo, singer, attack, vibrato, note)");
        }
    }
    if (in.bad())
        return fail("the score cannot be read");
    if (s.notes.empty()) {
        error = "the score has no notes";
        return false;
    }
    // Notes with equal starts keep their text order, so the one written first counts as the
    // earlier one.
    std::stable_sort(s.notes.begin(), s.notes.end(),
                     [](const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
    for (size_t i = 0; i < s.notes.size(); ++i) {
        line = s.notes[i].line;
        // One voice sings one note at a time; legato notes touch within a millisecond.
        if (i > 0 && s.EndMs(s.notes[i - 1]) > s.StartMs(s.notes[i]) + 1.0)
            return fail("the note overlaps the one before it (line " + std::to_string(s.notes[i - 1].line) + ")");
    }
    score = std::move(s);
    return true;
}

// With phonemes null, the single warning cites the singer statement's line, which is 0 for the
// default singer. Otherwise each note with symbols missing from the list gets one warning naming
// all of them in order, repeats included.
std::vector<std::string> CheckSinger(const Score& score, const std::vector<std::string>* phonemes)
{
    const std::string at = "line " + std::to_string(score.singerLine) + ": ";
    if (phonemes == nullptr)
        return {at + "no singer is installed at bank " + std::to_string(score.bank) + ", program " +
                std::to_string(score.program) + " (cxsingers lists the installed ones)"};
    std::vector<std::string> warnings;
    for (const ScoreNote& n : score.notes) {
        std::string unknown;
        for (const std::string& p : n.phonemes) {
            if (std::find(phonemes->begin(), phonemes->end(), p) == phonemes->end())
                unknown += (unknown.empty() ? "\"" : ", \"") + p + "\"";
        }
        if (!unknown.empty())
            warnings.push_back("line " + std::to_string(n.line) + ": the singer has no phoneme " + unknown +
                               " (the engine passes over what it does not know)");
    }
    return warnings;
}

}  // namespace cx
