// The window family of the frame synthesizer: the 13 analysis windows (kinds 0..12, any kind
// above 12 counts as 8), each scaled so that its samples sum to 2; the reciprocal window and
// window gain; and the overlap-add synthesis window made from them. Pure functions, callable
// from any thread; nothing fails (a window of length 1 is the single sample 2).
#pragma once

#include <cstdint>
#include <vector>

namespace cx {

enum SynthWindowKind : uint8_t {
    kWindowHamming = 0,
    kWindowKaiser17 = 1,  // Kaiser, beta 1.7 .. 3.5 for kinds 1..7
    kWindowKaiser35 = 7,
    kWindowBlackmanHarris3 = 8,
    kWindowBlackmanHarris3Min = 9,
    kWindowBlackmanHarris4 = 10,
    kWindowBlackmanHarris4Min = 11,
    kWindowTriangular = 12,
};

// The modified Bessel function of the first kind, order 0 (50 terms of its series).
double BesselI0(double x);

void HammingWindow(int32_t m, float* w);
void KaiserWindow(int32_t m, double beta, float* w);
void BlackmanHarris3Window(int32_t m, float* w);
void BlackmanHarris3MinWindow(int32_t m, float* w);
void BlackmanHarris4Window(int32_t m, float* w);
void BlackmanHarris4MinWindow(int32_t m, float* w);
void TriangularWindow(int32_t m, float* w);

// Fills m samples of the window of that kind, scaled so that they sum to 2.
void MakeWindow(int32_t m, uint8_t kind, float* w);

// The divisor of the synthesis window per kind, times the reciprocal window's middle.
double WindowGainFactor(uint8_t kind);

struct SynthesisWindows {
    std::vector<float> reciprocal;  // L + 1 values: 1 / analysis window, 0 at both ends
    std::vector<float> synthesis;   // L + 1 values: applied after the inverse transform
    float gain = 1.0f;
};

// Builds the reciprocal window of an analysis window of length L + 1, the window gain, and
// the synthesis window with linear overlap ramps of `ramp` percent of twice the block size.
SynthesisWindows BuildWindow(uint8_t kind, int32_t windowLength, float ramp, int32_t blockSize);

// Turns the reciprocal window (already in s) into the synthesis window: zero outside the
// span of two blocks around the middle, linear ramps over `ramp` percent of the span's
// halves, the reciprocal window divided by the gain inside.
void BuildSynthesisWindow(float rampLeft, float rampRight, int32_t blockSize, float gain,
                          std::vector<float>& s);

}  // namespace cx
