// Songs of phrases for the tests and benchmarks that sing whole songs, one syllable a note:
// - WithRests: the Japanese phrase さくら さくら やよいのそらあは (each note 0.02 beat short of
//   the next, so that the phrase is sung legato), sung once more after every rest;
// - DemoVerses: the Japanese or the English verse of the demo song (examples/twinkle.mid, made
//   by tools/mkdemosong.py), sung over and over.
// A song is one track of one singer (bank select LSB: 0 Japanese, 1 English); it becomes a
// cxsing score text (WithRests) or a Standard MIDI File with lyric events, alone or with other
// tracks at its tempo. Plain values, any thread.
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
    std::string lyric;  // kana, or an English syllable ("-" continues the word)
    std::vector<std::string> phonemes;
};

struct PhraseSong {
    static constexpr double kLeadBeats = 1.0;

    double tempo = 100.0;  // quarter notes per minute
    int language = 0;      // 0 Japanese, 1 English
    std::vector<PhraseNote> notes;
    std::vector<size_t> phraseStarts;  // index of each phrase's first note

    double Ms(double beats) const { return beats * 60000.0 / tempo; }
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

    // The demo song's verse in the language, `verses` times: six phrases of two bars, quarter
    // notes and a dotted quarter held before an eighth rest, at 150 BPM.
    static PhraseSong DemoVerses(int language, int verses)
    {
        static const int kMelody[6][7] = {{60, 60, 67, 67, 69, 69, 67}, {65, 65, 64, 64, 62, 62, 60},
                                          {67, 67, 65, 65, 64, 64, 62}, {67, 67, 65, 65, 64, 64, 62},
                                          {60, 60, 67, 67, 69, 69, 67}, {65, 65, 64, 64, 62, 62, 60}};
        static const char* const kLyrics[2][6][7] = {
            {{"よ", "ぞ", "ら", "を", "み", "あ", "げ"}, {"ち", "い", "さ", "な", "ほ", "し", "が"},
             {"ひ", "か", "り", "の", "う", "た", "を"}, {"あ", "さ", "ま", "で", "う", "た", "う"},
             {"よ", "ぞ", "ら", "を", "み", "れ", "ば"}, {"ほ", "し", "が", "う", "た", "う", "よ"}},
            {{"Lan-", "tern", "light", "a-", "bove", "the", "hill"}, {"Sing-", "ing", "soft-", "ly", "stay-", "ing", "still"},
             {"Through", "the", "night", "it", "sails", "on", "high"}, {"Sing-", "ing", "as", "the", "clouds", "go", "by"},
             {"Lan-", "tern", "light", "a-", "bove", "the", "hill"}, {"Sing", "with", "me", "the", "night", "is", "still"}}};
        PhraseSong song;
        song.tempo = 150.0;
        song.language = language == 1 ? 1 : 0;
        double beat = kLeadBeats;
        for (int verse = 0; verse < verses; ++verse) {
            for (int phrase = 0; phrase < 6; ++phrase) {
                song.phraseStarts.push_back(song.notes.size());
                for (int i = 0; i < 7; ++i) {
                    song.notes.push_back({beat, i < 6 ? 1.0 : 1.5, kMelody[phrase][i], kLyrics[song.language][phrase][i], {}});
                    beat += i < 6 ? 1.0 : 2.0;
                }
            }
        }
        return song;
    }

    // The score text of the command-line singer.
    std::string ScoreText() const
    {
        std::string text = "tempo " + Number(tempo) + "\nsinger " + std::to_string(language) + " 0\n";
        for (const PhraseNote& n : notes) {
            text += "note " + std::to_string(n.key) + " " + Number(n.startBeat) + " " + Number(n.lengthBeats) + " x";
            for (const std::string& p : n.phonemes)
                text += " " + p;
            text += "\n";
        }
        return text;
    }

    // The same song sung the interval higher.
    PhraseSong Transposed(int semitones) const
    {
        PhraseSong song = *this;
        for (PhraseNote& n : song.notes)
            n.key += semitones;
        return song;
    }

    // A format-1 file at 480 ticks per quarter note: a conductor track with the tempo, and a
    // track of the notes with their lyrics.
    std::vector<uint8_t> Smf() const { return Smf({*this}); }
    // The same with a track for each song, at the first song's tempo.
    static std::vector<uint8_t> Smf(const std::vector<PhraseSong>& songs)
    {
        constexpr int kTicks = 480;
        std::vector<std::vector<uint8_t>> bodies(1);
        const uint32_t microseconds = uint32_t(60000000.0 / (songs.empty() ? 120.0 : songs[0].tempo));
        Event(bodies[0], 0,
              {0xFF, 0x51, 0x03, uint8_t(microseconds >> 16), uint8_t(microseconds >> 8), uint8_t(microseconds)});
        Event(bodies[0], 0, {0xFF, 0x2F, 0x00});
        for (size_t k = 0; k < songs.size(); ++k) {
            std::vector<uint8_t>& track = bodies.emplace_back();
            const uint8_t channel = uint8_t(k % 16);
            Event(track, 0, {uint8_t(0xB0 | channel), 0, 0});  // bank select MSB
            Event(track, 0, {uint8_t(0xB0 | channel), 32, uint8_t(songs[k].language)});  // LSB: the language
            Event(track, 0, {uint8_t(0xC0 | channel), 0});
            uint32_t now = 0;
            for (const PhraseNote& n : songs[k].notes) {
                const uint32_t on = uint32_t(n.startBeat * kTicks + 0.5);
                const uint32_t off = uint32_t((n.startBeat + n.lengthBeats) * kTicks + 0.5);
                std::vector<uint8_t> lyric = {0xFF, 0x05, uint8_t(n.lyric.size())};
                lyric.insert(lyric.end(), n.lyric.begin(), n.lyric.end());
                Event(track, on - now, lyric);
                Event(track, 0, {uint8_t(0x90 | channel), uint8_t(n.key), 100});
                Event(track, off - on, {uint8_t(0x80 | channel), uint8_t(n.key), 0});
                now = off;
            }
            Event(track, 0, {0xFF, 0x2F, 0x00});
        }
        const uint16_t count = uint16_t(bodies.size());
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, uint8_t(count >> 8), uint8_t(count),
                                     kTicks >> 8, kTicks & 0xFF};
        for (const std::vector<uint8_t>& body : bodies) {
            const uint32_t size = uint32_t(body.size());
            file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                     uint8_t(size)});
            file.insert(file.end(), body.begin(), body.end());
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
