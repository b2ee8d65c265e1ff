// A Japanese song of phrases with rests between them, for the tests and benchmarks that sing
// whole songs: the phrase さくら さくら やよいのそらあは (one syllable a note, each note 0.02
// beat short of the next, so that the phrase is sung legato) sung once more after every rest.
// The same song as a cxsing score text and as a Standard MIDI File with lyric events (one
// track, bank select LSB 0: the Japanese singer). Plain values, any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace cxtest {

struct PhraseNote {
    double startBeat;
    double lengthBeats;
    int key;
    std::string kana;
    std::vector<std::string> phonemes;
};

struct PhraseSong {
    static constexpr double kTempo = 100.0;  // quarter notes per minute
    static constexpr double kLeadBeats = 1.0;

    std::vector<PhraseNote> notes;
    std::vector<size_t> phraseStarts;  // index of each phrase's first note

    double Ms(double beats) const { return beats * 60000.0 / kTempo; }
    double EndMs() const { return notes.empty() ? 0.0 : Ms(notes.back().startBeat + notes.back().lengthBeats); }

    // One phrase, then one more after each rest (in beats).
    static PhraseSong WithRests(const std::vector<double>& restBeats)
    {
        struct Syllable {
            const char* kana;
            std::vector<std::string> phonemes;
            double beats;
            int key;
        };
        static const Syllable kPhrase[] = {
            {"さ", {"s", "a"}, 1, 69}, {"く", {"k", "M"}, 1, 69}, {"ら", {"4", "a"}, 2, 71},
            {"さ", {"s", "a"}, 1, 69}, {"く", {"k", "M"}, 1, 69}, {"ら", {"4", "a"}, 2, 71},
            {"や", {"j", "a"}, 1, 69}, {"よ", {"j", "o"}, 1, 71}, {"い", {"i"}, 1, 72},
            {"の", {"n", "o"}, 1, 71}, {"そ", {"s", "o"}, 1, 69}, {"ら", {"4", "a"}, 0.5, 71},
            {"あ", {"a"}, 0.5, 69},    {"は", {"h", "a"}, 2, 65},
        };
        PhraseSong song;
        double beat = kLeadBeats;
        for (size_t phrase = 0; phrase <= restBeats.size(); ++phrase) {
            song.phraseStarts.push_back(song.notes.size());
            for (const Syllable& s : kPhrase) {
                song.notes.push_back({beat, s.beats - 0.02, s.key, s.kana, s.phonemes});
                beat += s.beats;
            }
            if (phrase < restBeats.size())
                beat += restBeats[phrase];
        }
        return song;
    }

    // The score text of the command-line singer.
    std::string ScoreText() const
    {
        std::string text = "tempo " + Number(kTempo) + "\nsinger 0 0\n";
        for (const PhraseNote& n : notes) {
            text += "note " + std::to_string(n.key) + " " + Number(n.startBeat) + " " + Number(n.lengthBeats) + " x";
            for (const std::string& p : n.phonemes)
                text += " " + p;
            text += "\n";
        }
        return text;
    }

    // A format-1 file: a conductor track with the tempo, and one track of the notes with their
    // lyrics, at 480 ticks per quarter note.
    std::vector<uint8_t> Smf() const
    {
        constexpr int kTicks = 480;
        std::vector<uint8_t> conductor;
        const uint32_t tempo = uint32_t(60000000.0 / kTempo);
        Event(conductor, 0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
        Event(conductor, 0, {0xFF, 0x2F, 0x00});

        std::vector<uint8_t> track;
        Event(track, 0, {0xB0, 0, 0});   // bank select MSB
        Event(track, 0, {0xB0, 32, 0});  // bank select LSB: the language
        Event(track, 0, {0xC0, 0});
        uint32_t now = 0;
        for (const PhraseNote& n : notes) {
            const uint32_t on = uint32_t(n.startBeat * kTicks + 0.5);
            const uint32_t off = uint32_t((n.startBeat + n.lengthBeats) * kTicks + 0.5);
            std::vector<uint8_t> lyric = {0xFF, 0x05, uint8_t(n.kana.size())};
            lyric.insert(lyric.end(), n.kana.begin(), n.kana.end());
            Event(track, on - now, lyric);
            Event(track, 0, {0x90, uint8_t(n.key), 100});
            Event(track, off - on, {0x80, uint8_t(n.key), 0});
            now = off;
        }
        Event(track, 0, {0xFF, 0x2F, 0x00});

        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, kTicks >> 8, kTicks & 0xFF};
        for (const std::vector<uint8_t>* body : {&conductor, &track}) {
            const uint32_t size = uint32_t(body->size());
            file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                     uint8_t(size)});
            file.insert(file.end(), body->begin(), body->end());
        }
        return file;
    }

    // Where the song, sung into `x` with its beat 0 at `offsetMs`, is not sung as written: a
    // note whose middle (30% to 80% of it) lies under -50 dBFS, or a rest whose middle half
    // sounds above -60 dBFS; empty when there is none.
    std::string Faults(const int16_t* x, size_t n, double rate, double offsetMs = 0.0) const
    {
        std::ostringstream faults;
        auto level = [&](double fromMs, double toMs) {
            const size_t from = size_t((offsetMs + fromMs) * rate / 1000.0);
            const size_t to = std::min(n, size_t((offsetMs + toMs) * rate / 1000.0));
            double sum = 0.0;
            for (size_t i = from; i < to; ++i)
                sum += double(x[i]) * x[i];
            return to > from ? 10.0 * std::log10(sum / double(to - from) / (32768.0 * 32768.0) + 1e-12) : -200.0;
        };
        for (size_t i = 0; i < notes.size(); ++i) {
            const PhraseNote& note = notes[i];
            const double start = Ms(note.startBeat), length = Ms(note.lengthBeats);
            if (const double db = level(start + 0.3 * length, start + 0.8 * length); db < -50.0)
                faults << " [note " << i << " at " << start << " ms: " << db << " dBFS]";
            if (i + 1 < notes.size() && notes[i + 1].startBeat - note.startBeat - note.lengthBeats > 0.1) {
                const double rest = Ms(notes[i + 1].startBeat) - start - length;
                if (const double db = level(start + length + 0.25 * rest, start + length + 0.75 * rest); db > -60.0)
                    faults << " [rest after note " << i << ": " << db << " dBFS]";
            }
        }
        if (const double end = offsetMs + EndMs(); double(n) < end * rate / 1000.0)
            faults << " [ends at " << double(n) * 1000.0 / rate << " ms, before the last note's end " << end << " ms]";
        return faults.str();
    }

private:
    static std::string Number(double v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    }

    static void Event(std::vector<uint8_t>& out, uint32_t delta, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> length = {uint8_t(delta & 0x7F)};
        for (delta >>= 7; delta != 0; delta >>= 7)
            length.insert(length.begin(), uint8_t(0x80 | (delta & 0x7F)));
        out.insert(out.end(), length.begin(), length.end());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
};

}  // namespace cxtest
