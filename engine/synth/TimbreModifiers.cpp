/*
 * Combines the voice's, the score's and the dynamic setting's bytes into one set of timbre
 * modifiers. Each offset sums the three clamped bytes minus 192, so all three at 64 give 0. Each
 * factor multiplies a curve of each byte, so 64 everywhere gives 1.
 */
#include "engine/synth/TimbreModifiers.h"

#include <algorithm>
#include <cmath>

namespace cx {

namespace {

int Byte(int v) { return std::clamp(v, 0, 127); }

// Index of resonance r's frequency, band width or amplitude in the dynamic setting.
int DynamicOf(int r, int which) { return kDynResonance1Frequency + 3 * r + which; }

}  // namespace

double TimbreFactor(int v)
{
    // d² times 3/4096 plus 1: byte 0 gives 4 and so the factor 1/4, byte 64 gives 1, and byte 127
    // gives about 3.91.
    const double d = Byte(v) - 64;
    const double x = 1.0 + d * d * 0.000732421875;
    return v >= 64 ? x : 1.0 / x;
}

int BrightnessByte(int v)
{
    v = Byte(v);
    // Maps 0 to 127, 64 to 70 and 127 to 45, falling as the byte rises. ClearnessByte maps the
    // same points to 127, 64 and 50.
    return v <= 64 ? int(127.0 - 57.0 * v / 64.0) : int(70.0 - 25.0 * (v - 64) / 63.0);
}

int ClearnessByte(int v)
{
    v = Byte(v);
    return v <= 64 ? int(127.0 - 63.0 * v / 64.0) : int(64.0 - 14.0 * (v - 64) / 63.0);
}

TimbreModifiers ComputeTimbreModifiers(const TimbreBytes& voice, const TimbreBytes& score, const DynamicSetting& dynamic)
{
    TimbreModifiers m;
    // Bv + Nv + Dv - 192 and F(Bv) F(Nv) F(Dv) of one parameter.
    auto sum = [&](int byte, int dyn) {
        return Byte(voice[size_t(byte)]) + Byte(score[size_t(byte)]) + Byte(dynamic[size_t(dyn)]) - 192;
    };
    auto product = [&](int byte, int dyn, auto f) {
        return f(voice[size_t(byte)]) * f(score[size_t(byte)]) * f(dynamic[size_t(dyn)]);
    };

    m.harmonicsOffset = sum(kHarmonicsByte, kDynHarmonics) * 0.25;
    m.noiseOffset = sum(kNoiseByte, kDynNoise) * 0.25;
    m.brightnessFactor =
        product(kBrightnessByte, kDynBrightness, [](int v) { return TimbreFactor(BrightnessByte(v)); });
    const int s = ClearnessByte(voice[kClearnessByte]) + ClearnessByte(score[kClearnessByte]) +
                  ClearnessByte(dynamic[kDynClearness]) - 192;
    // Negative sums are quartered and positive ones kept whole: all three bytes at 127 give 50
    // each, so 150 - 192 = -42, which becomes -10.5.
    m.clearnessOffset = s < 0 ? s * 0.25 : double(s);
    for (int r = 0; r < 4; ++r) {
        m.frequencyFactor[size_t(r)] = product(kResonanceFrequencyByte + r, DynamicOf(r, 0), TimbreFactor);
        m.bandwidthFactor[size_t(r)] = product(kResonanceBandwidthByte + r, DynamicOf(r, 1), TimbreFactor);
        m.gainOffset[size_t(r)] = sum(kResonanceAmplitudeByte + r, DynamicOf(r, 2));
    }
    m.gender = sum(kGenderByte, kDynGender) * 0.00390625;
    return m;
}

}  // namespace cx
