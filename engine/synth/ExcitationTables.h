// The built-in excitation tables of the timbre player: per phoneme name, points over dynamics
// (key 0..1) of excitation gain, slope, slope depth and peak gain, one table for voices of bank
// select 0 and one for bank select 1. Constant data built on first use; any thread.
#pragma once

#include <array>
#include <vector>

namespace cx {

struct ExcitationPoint {
    float key;
    float gain;        // dB (carried, not read)
    float slope;       // per Hz
    float slopeDepth;  // dB
    float peakGain;    // dB
};

struct ExcitationRowDef {
    const char* phoneme;
    std::vector<ExcitationPoint> points;  // keys ascending, at most 7
};

// The rows of bank 0 or 1 in table order; empty for another bank.
const std::vector<ExcitationRowDef>& BuiltInExcitationRows(int bank);

}  // namespace cx
