// CSynthParams: the synthesis parameter set of one engine instance — one envelope per
// time-varying parameter id 0..145, the scalar fields of ids 147..174 and seven short strings —
// set and read by id, built holding the synthesizer's defaults. It owns its envelopes. Used on
// the instance's calling thread only. An id that is not settable answers 1 (set) or 1.0 (get)
// and changes nothing; values are clamped to their range; a string too long is refused whole.
#pragma once

#include "engine/db/Envelope.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace cx {

class CSynthParams {
public:
    static constexpr int kEnvelopeCount = 146;
    static constexpr int kFirstScalar = 147;
    static constexpr int kLastScalar = 174;

    static constexpr size_t kStringSize = 250;  // bytes of a string slot, terminator included

    // Builds the envelopes and applies SetDefaults.
    CSynthParams();
    ~CSynthParams();
    CSynthParams(const CSynthParams&) = delete;
    CSynthParams& operator=(const CSynthParams&) = delete;

    int SetValue(int32_t id, float value, double time);
    double GetValue(int32_t id, double time) const;

    // Empties the strings, stores the scalar defaults and configures envelopes 0..145 with
    // their ranges, defaults and initial points. 0.
    int SetDefaults();
    // 0 and a copy of the text; 2 for an empty string (out unchanged); 1 for a non-string id.
    int GetString(int32_t id, std::string& out) const;
    // 0 when the id is a string id and the text is shorter than kStringSize; otherwise 1,
    // leaving the slot unchanged.
    int SetString(int32_t id, const char* text);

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
    void ConfigureEnvelopes();
    // The slot of a string id, -1 for any other id.
    static int StringIndex(int32_t id);

    std::array<std::unique_ptr<CEnvelope>, kEnvelopeCount> envelopes_;
    // Scalars by id - 147, each in the width it is stored in.
    std::array<float, 28> floats_{};
    std::array<int32_t, 28> ints_{};
    std::array<uint8_t, 28> bytes_{};
    uint32_t unsigned164_ = 0;
    std::array<double, 28> doubles_{};
    // Strings 146, 154, 155, 166, 168, 172, 175.
    std::array<std::string, 7> strings_;
};

}  // namespace cx
