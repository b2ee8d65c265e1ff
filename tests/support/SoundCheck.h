// What a listener hears in a sung WAVE file, measured: frame levels, clipping, a pitch tracker
// that searches the whole voice range, harmonic levels at multiples of a measured f0, and one
// check for each kind of fault a listener hears at once: blasts, pops at joins, noise that
// repeats with the engine's step, vowels without their fundamental, vowels that arrive late or
// are cut short, silences inside notes, and held vowels whose level jumps.
//
// Plain functions over values; any thread. Nothing fails: an unreadable file is an empty wave,
// and a measurement with nothing to measure gives no finding (or NaN where it returns a number).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cxtest::sound {

constexpr double kSilentDb = -120.0;
// The engine's step: 256 samples at 44,100 Hz.
constexpr double kStepSeconds = 256.0 / 44100.0;

struct Wave {
    double rate = 44100.0;
    std::vector<int16_t> samples;  // the first channel

    double Seconds() const { return double(samples.size()) / rate; }
    // The sample at `seconds`, clamped to the wave.
    size_t At(double seconds) const;
};

// A PCM 16-bit RIFF WAVE file; empty samples when it cannot be read.
Wave ReadWave(const std::filesystem::path& path);

// A sung note, in seconds of the file.
struct Note {
    double start = 0.0;
    double end = 0.0;
    int key = 60;
    std::string lyric;

    double Length() const { return end - start; }
};

struct Finding {
    double time = 0.0;   // seconds
    double value = 0.0;  // what was measured (dB, correlation, cents or ms)
    std::string what;    // a line for a report
};

// RMS level of the samples in dB relative to 16-bit full scale; kSilentDb for silence.
double LevelDb(const int16_t* x, size_t n);
// Levels of consecutive frames of `frameSeconds` from `from` to `to` seconds (to < 0: the end).
std::vector<double> FrameLevelsDb(const Wave& wave, double frameSeconds, double from = 0.0, double to = -1.0);
// Samples whose magnitude is at or above `at`.
size_t ClippedSamples(const Wave& wave, int at = 32700);

// f0 in Hz of the stretch centred on `seconds`, searched over 70-1000 Hz as an ordinary tracker
// does: the first lag whose normalised difference dips under a threshold, else the deepest dip
// if it is clear; 0 when the stretch does not repeat. It does not know the expected note: a
// voice without its fundamental reads an octave high here, as a listener hears it.
double PitchHz(const Wave& wave, double seconds, double lowest = 70.0, double highest = 1000.0);

// Levels in dB of harmonics 1..count of f0 over the 93 ms centred on `seconds`, each the peak
// of a Hann-windowed spectrum within 3% of k f0, relative to the strongest of them (0 dB).
std::vector<double> HarmonicLevelsDb(const Wave& wave, double seconds, double f0, int count = 8);

// --- Checks over a whole file ---

// 20 ms frames more than `overDb` above the median level of the sung frames (above -50 dBFS)
// within one second of them. value: dB over that median.
std::vector<Finding> Blasts(const Wave& wave, double overDb = 12.0);

// 10 ms frames more than `overDb` above both frames 30 ms before and after, all three above
// -40 dBFS. value: dB over the louder neighbour.
std::vector<Finding> Pops(const Wave& wave, double overDb = 8.0);

// Voiceless stretches (noise: many zero crossings, no clear period) of at least 30 ms whose
// normalised autocorrelation at the step length (`stepSamples`, at the wave's rate) stands
// `overMedian` or more above its median over lags 200-300, unless the stretch repeats at a lag
// of the pitch range away from the step's multiples at least half as well (a voice under the
// noise). value: that excess.
std::vector<Finding> StepPeriodicNoise(const Wave& wave, double stepSamples, double overMedian = 0.3);

// --- Measures of one note ---

// The level of the note's vowel: the 80th percentile of its 20 ms frame levels.
double HeldLevelDb(const Wave& wave, const Note& note);
// ms after the note's start at which its vowel arrives: where, after a frame under the held
// level by more than 6 dB in its first 60 ms (the consonant or the join), 30 ms in a row lie
// within 6 dB of it; 0 when the vowel is there from the start, the note's length when it never
// arrives.
double VowelOnsetMs(const Wave& wave, const Note& note);
// ms of the note whose 10 ms frames lie within 6 dB of the held level.
double VowelHoldMs(const Wave& wave, const Note& note);
// The held level minus the lowest 20 ms frame from 150 ms before the note's start to its vowel
// onset: how far under the vowel the note's onset consonant (or the join) falls.
double OnsetDipDb(const Wave& wave, const Note& note);
// The longest run of 10 ms frames under `belowDb` inside the note, in ms.
double LongestSilenceMs(const Wave& wave, const Note& note, double belowDb = -50.0);
// The largest step between consecutive 20 ms frames of the held vowel (after the onset, from
// its first to its last frame that lies within 3 dB of the held level and sounds like the vowel,
// its spectral shape within 3 dB of the note's typical one, less an end frame on a ramp that
// carries on out of the held range: a dip or jump inside counts, the joins into and out of the
// vowel and a consonant beside it as loud as the vowel do not), in dB; NaN when no vowel is held.
double HeldStepDb(const Wave& wave, const Note& note);
// The note's sung pitch: the median of PitchHz every 20 ms over the held vowel (its middle,
// 50 ms clear of the onset and of the last held frame); 0 when no stretch has a pitch.
double SungPitchHz(const Wave& wave, const Note& note);
// H1 relative to the strongest harmonic (dB, <= 0) at the middle of the held vowel, at the
// period found within half an octave of the note's key (a voice without its fundamental still
// repeats there); NaN when nothing repeats there.
double FundamentalDb(const Wave& wave, const Note& note);

// --- The checks over notes, with the thresholds a listener's ear sets ---
// (Keys and cents: cx::test::KeyFrequency and cx::test::Cents of support/VoiceAnalysis.h.)

// Notes whose sung pitch is more than `cents` from the key, or has none. value: cents.
std::vector<Finding> PitchErrors(const Wave& wave, const std::vector<Note>& notes, double cents = 30.0);
// Notes whose fundamental lies more than `underDb` under the strongest harmonic. value: dB.
std::vector<Finding> MissingFundamentals(const Wave& wave, const std::vector<Note>& notes, double underDb = 20.0);
// Notes of at least `minMs` whose vowel arrives later than `lateMs`. value: onset in ms.
std::vector<Finding> LateVowels(const Wave& wave, const std::vector<Note>& notes, double lateMs = 150.0,
                                double minMs = 300.0);
// The median vowel onset (ms) of the notes of at least `minMs`; NaN without such notes.
double MedianVowelOnsetMs(const Wave& wave, const std::vector<Note>& notes, double minMs = 300.0);
// Notes holding a silence (under -50 dBFS) longer than `longestMs`. value: ms.
std::vector<Finding> SilencesInNotes(const Wave& wave, const std::vector<Note>& notes, double longestMs = 60.0);
// Held vowels stepping by more than `stepDb` between 20 ms frames. value: dB.
std::vector<Finding> UnsteadyVowels(const Wave& wave, const std::vector<Note>& notes, double stepDb = 3.0);
// max - min of the held levels of the notes of at least `minMs` (dB); NaN without two notes.
double HeldLevelSpreadDb(const Wave& wave, const std::vector<Note>& notes, double minMs = 200.0);

// Findings as report lines, one per finding, prefixed with `title`.
std::string Report(const std::string& title, const std::vector<Finding>& findings);

}  // namespace cxtest::sound
