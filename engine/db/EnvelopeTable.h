// CEnvelopeTable ("ENV ", created only by its owner): a breakpoint table of up to 736 values
// held inline, at times taken from one of two shared grids ({0, 1} for two values, i / 735
// otherwise). It reads the "ENV " body, evaluates, copies and morphs on the grid. Owns nothing
// outside itself; used on its owner's thread. A stored table whose count is neither 2 nor 736
// (by its data layout) is refused as kChunkCorrupt: the grid has no other shape and the 736
// slots are never passed.
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/EnvelopeParameters.h"

#include <array>
#include <cstdint>

namespace cx {

class CEnvelope;

class CEnvelopeTable : public CChunk, public EnvelopeParameters {
public:
    static constexpr int32_t kMaxValues = 736;

    CEnvelopeTable();
    ~CEnvelopeTable() override;

    int ReadBody(CChunkStream& stream) override;
    // As the envelope's; the count is at least 2 and at most 736 (kChunkOutOfRange beyond).
    virtual int Configure(int representation, int valueMode, int interpolation, float minimum, float maximum,
                          float defaultValue, int32_t count, int32_t evenlySpaced, int32_t holdAtMinimum);
    int Clear(int keep);
    int Reset();
    double ValueAt(double t) const;
    int GetPoint(int32_t i, double* time, float* value) const;
    int CopyTo(CEnvelopeTable& destination) const;
    int MorphOnGrid(const CEnvelopeTable& b, CEnvelopeTable& destination, float weightA, float weightB,
                    const CEnvelope* map) const;
    int MorphEnvelopesWarped(const CEnvelopeTable& b, CEnvelopeTable& destination, float weightA, float weightB,
                             const CEnvelope* map, double gridStep) const;
    int FillEnvelope(const CEnvelope& source, CEnvelopeTable& destination) const;

    int32_t pointCount() const { return pointCount_; }
    float Value(int32_t i) const { return i >= 0 && i < pointCount_ ? values_[static_cast<size_t>(i)] : 0.0f; }
    void SetValue(int32_t i, float v)
    {
        if (i >= 0 && i < pointCount_)
            values_[static_cast<size_t>(i)] = v;
    }
    // The time of grid point i for this table's count.
    double GridTime(int32_t i) const;

private:
    using Values = std::array<float, kMaxValues>;
    static double ValueOn(const Values& values, int32_t count, double t);

    int32_t pointCount_ = 0;
    Values values_{};
};

// The frame operations' table morph by a factor: leaves the destination as it is.
int ZeroStub4(const CEnvelopeTable& a, const CEnvelopeTable& b, CEnvelopeTable& destination, float factor);

}  // namespace cx
