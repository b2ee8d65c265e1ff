// Measurements of sung output for the end-to-end tests: the pitch of a stretch by
// autocorrelation, the first formants by linear prediction on the band below 5.5 kHz, and the
// level of each 256-sample frame. Plain functions over mono 16-bit samples; any thread (FFTW
// plans are made under a lock). Nothing fails: a stretch without a clear period gives pitch 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cx::test {

// f0 in Hz of the `window` samples centred on `centre`, 0 when the stretch has no clear period
// (normalised autocorrelation peak below 0.5) or runs off the signal.
double PitchAt(std::span<const int16_t> samples, double rate, size_t centre, size_t window = 2048);

// Formant frequencies (Hz, ascending) of the 40 ms centred on `centre`: the peaks of the
// linear-prediction envelope of the signal decimated to a quarter of `rate`.
std::vector<double> FormantsAt(std::span<const int16_t> samples, double rate, size_t centre);

// Level of each whole frame of `frame` samples, dB relative to 16-bit full scale (-120 for
// silence).
std::vector<double> FrameLevels(std::span<const int16_t> samples, size_t frame = 256);

// Cents from frequency b to frequency a.
double Cents(double a, double b);

// Frequency of a MIDI note number (A4 = 69 = 440 Hz).
double KeyFrequency(int key);

}  // namespace cx::test
