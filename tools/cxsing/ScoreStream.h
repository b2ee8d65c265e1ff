// A score as the engine's MIDI stream: the singer change at the start, then one NRPN note group
// per note, each sent `presend` milliseconds ahead of its moment (sooner notes at the start,
// with the shorter delay that leaves), cut into steps of 256 samples at 44,100 Hz as the
// synthesis driver feeds the engine. Notes that touch are sung legato; a phrase begins after a
// rest and ends before one. Built once, then read-only; any thread.
#pragma once

#include "engine/plan/ZgnTypes.h"
#include "tools/cxsing/Score.h"

#include <cstdint>
#include <vector>

namespace cx {

class ScoreStream {
public:
    static constexpr int32_t kStepSamples = 256;
    static constexpr double kStepRate = 44100.0;
    static constexpr uint32_t kDefaultPresendMs = 2000;

    explicit ScoreStream(const Score& score, uint32_t presendMs = kDefaultPresendMs);

    // The events to send with step `step`, their times the offsets within it.
    std::vector<ZGNStepEvent> EventsOfStep(uint64_t step) const;
    // The end of the last note, ms.
    double EndMs() const { return endMs_; }
    // Steps up to the end of the last note and `tailMs` after it.
    uint64_t StepCount(double tailMs) const;

private:
    struct Entry {
        uint64_t sample;  // when it is sent, at 44,100 Hz
        std::vector<ZGNStepEvent> events;
    };
    void Add(double sendMs, std::vector<ZGNStepEvent> events);

    std::vector<Entry> entries_;  // in sending order
    double endMs_ = 0.0;
};

}  // namespace cx
