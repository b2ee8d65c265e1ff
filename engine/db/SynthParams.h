// CSynthParams: the synthesis parameter set of one engine instance — one envelope per
// time-varying parameter id 0..145 and the scalar fields of ids 147..174 — set and read by id.
// It owns its envelopes. Used on the instance's calling thread only. An id that is not
// settable answers 1 (set) or 1.0 (get) and changes nothing; values are clamped to their range.
#pragma once

#include "engine/db/Envelope.h"

#include <array>
#include <cstdint>
#include <memory>

namespace cx {

class CSynthParams {
public:
    static constexpr int kEnvelopeCount = 146;
    static constexpr int kFirstScalar = 147;
    static constexpr int kLastScalar = 174;

    CSynthParams();
    ~CSynthParams();
    CSynthParams(const CSynthParams&) = delete;
    CSynthParams& operator=(const CSynthParams&) = delete;

    int SetValue(int32_t id, float value, double time);
    double GetValue(int32_t id, double time) const;

    // The envelope of a parameter id 0..145 (the set's defaults configure them).
    CEnvelope& Envelope(int32_t id) { return *envelopes_[static_cast<size_t>(id)]; }
    const CEnvelope& Envelope(int32_t id) const { return *envelopes_[static_cast<size_t>(id)]; }
    // Clears every envelope, keeping its memory.
    void Reset();

    // 1: every envelope at time 0; 2: times divided by the time scale; 3 after construction.
    uint8_t timeMode = 3;
    double timeScale = 0.0;

private:
    double EnvelopeTime(int32_t id, double time, bool reading) const;

    std::array<std::unique_ptr<CEnvelope>, kEnvelopeCount> envelopes_;
    // Scalars by id - 147, each in the width it is stored in.
    std::array<float, 28> floats_{};
    std::array<int32_t, 28> ints_{};
    std::array<uint8_t, 28> bytes_{};
    uint32_t unsigned164_ = 0;
    std::array<double, 28> doubles_{};
};

}  // namespace cx
