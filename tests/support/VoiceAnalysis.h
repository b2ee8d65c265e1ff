// Measurements of sung output for the end-to-end tests: the pitch of a stretch by its
// normalised difference function, the first formants by linear prediction on the band below 5.5 kHz, and the
// level of each 256-sample frame. Plain functions over mono 16-bit samples; any thread (FFTW
// plans are made under a lock). Nothing fails: a stretch without a clear period gives pitch 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cx::test {

// The lag (samples, interpolated) between rate / highest and rate / lowest at which the
// `window` samples centred on `centre` best repeat, and their normalised difference there (0 a
// perfect repetition, about 1 noise); lag 0 when the stretch runs off the signal or is silent.
struct Period {
    double lag = 0.0;
    double difference = 1.0;
};
Period PeriodAt(std::span<const int16_t> samples, double rate, size_t centre, double lowest = 60.0,
                double highest = 1000.0, size_t window = 2048);

// The cumulative mean normalised difference d'(lag), lags 0..longest (+1), of the `window`
// samples centred on `centre`: about 0 where the stretch repeats, about 1 for noise; empty when
// the stretch runs off the signal or is silent.
std::vector<double> DifferenceCurve(std::span<const int16_t> samples, size_t centre, size_t longest,
                                    size_t window = 2048);
// The lag of a dip of d' refined by a parabola through its neighbours.
double RefineDip(const std::vector<double>& d, size_t lag);

// f0 in Hz of the clear period between `lowest` and `highest` Hz, 0 when there is none. Give a
// range narrower than an octave: a voice repeats at every multiple of its period, and a vowel
// with most of its energy on one harmonic nearly repeats at that harmonic's period.
double PitchAt(std::span<const int16_t> samples, double rate, size_t centre, double lowest, double highest);

// Formant frequencies (Hz, ascending) of the 40 ms centred on `centre`: the peaks of the
// linear-prediction envelope of the signal decimated to a quarter of `rate`.
std::vector<double> FormantsAt(std::span<const int16_t> samples, double rate, size_t centre);

// The resonance frequencies (Hz, ascending) of the same linear-prediction model: the peaks of
// its group delay, one at each pole. A formant that only makes a shoulder on the envelope (two
// formants closer than the harmonics can show apart, as in a back vowel sung high) is found
// here though the envelope has no peak for it; a pole that only shapes the envelope's tilt is
// found too.
std::vector<double> ResonancesAt(std::span<const int16_t> samples, double rate, size_t centre);

// Level of each whole frame of `frame` samples, dB relative to 16-bit full scale (-120 for
// silence).
std::vector<double> FrameLevels(std::span<const int16_t> samples, size_t frame = 256);

// Cents from frequency b to frequency a.
double Cents(double a, double b);

// Frequency of a MIDI note number (A4 = 69 = 440 Hz).
double KeyFrequency(int key);

}  // namespace cx::test
