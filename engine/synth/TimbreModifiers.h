// Timbre modifiers: what a voice's timbre bytes, the score's timbre controls and the caller's
// dynamic setting make of a frame (harmonics and noise offsets, brightness factor, clearness
// offset, resonance factors and offsets, gender value). Plain functions of bytes 0..127 with
// 64 neutral; bytes outside that range are clamped. Any thread; nothing fails.
#pragma once

#include "engine/synth/CompositionInput.h"

#include <array>
#include <cstdint>

namespace cx {

// The caller's 17 timbre offsets, in the interface's order.
enum DynamicIndex : int {
    kDynResonance1Frequency = 0,  // resonance r (0..3): frequency 3r, band width 3r + 1, amplitude 3r + 2
    kDynHarmonics = 12,
    kDynNoise = 13,
    kDynBrightness = 14,
    kDynClearness = 15,
    kDynGender = 16,
    kDynamicSettingCount = 17,
};
using DynamicSetting = std::array<int32_t, kDynamicSettingCount>;

inline DynamicSetting NeutralDynamicSetting()
{
    DynamicSetting d;
    d.fill(64);
    return d;
}

inline constexpr int kModifiedResonances = 9;

struct TimbreModifiers {
    double harmonicsOffset = 0.0;  // dB
    double noiseOffset = 0.0;      // dB
    double brightnessFactor = 1.0;
    double clearnessOffset = 0.0;
    std::array<double, kModifiedResonances> frequencyFactor{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, kModifiedResonances> bandwidthFactor{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, kModifiedResonances> gainOffset{};  // dB
    double gender = 0.0;
};

// F: x = 1 + (v - 64)^2 / 1365.33; x above 64, 1 / x below (0.25 at 0, 3.90698 at 127).
double TimbreFactor(int v);
// B: 127 .. 70 .. 45 over 0 .. 64 .. 127, whole.
int BrightnessByte(int v);
// C: 127 .. 64 .. 50 over 0 .. 64 .. 127, whole.
int ClearnessByte(int v);

TimbreModifiers ComputeTimbreModifiers(const TimbreBytes& voice, const TimbreBytes& score, const DynamicSetting& dynamic);

}  // namespace cx
