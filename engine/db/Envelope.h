// CEnvelope ("ENV "): a curve of one value over an axis in one of three representations — a
// point list or a breakpoint table over 0..1 (points {time, value}), or a sample array with one
// value per position i. It reads its stored body, evaluates, edits point by point and morphs.
// It owns its arrays. Used on its owner's thread only. Failures are the result codes listed per
// operation; a stored body that does not fit its chunk is kChunkCorrupt, and a sample array is
// never grown beyond kMaxSamples (SetValueAt answers kEnvelopeRefused).
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/EnvelopeParameters.h"

#include <cstdint>
#include <vector>

namespace cx {

inline constexpr int kEnvelopeRefused = 3;
inline constexpr int kEnvelopeReadNoFile = 4;
inline constexpr int kEnvelopeNoMap = 6;
inline constexpr int kEnvelopeNotEvenlySpaced = 7;

// SetValueAt's time that addresses the whole envelope.
inline constexpr double kWholeEnvelopeTime = 123456.0;

struct EnvelopePoint {
    double time;
    float value;
};

class CEnvelope : public CChunk, public EnvelopeParameters {
public:
    enum Representation : uint8_t { kPointList = 1, kSampleArray = 2, kTable = 3 };
    // Upper bound of a sample array's length (about 6.8 hours of 5.8 ms frames).
    static constexpr int32_t kMaxSamples = 1 << 22;

    CEnvelope();
    explicit CEnvelope(int kind);
    ~CEnvelope() override;

    int ReadBody(CChunkStream& stream) override;
    virtual int SetupForKind(int kind);
    virtual int Configure(int representation, int valueMode, int interpolation, float minimum,
                          float maximum, float defaultValue, int32_t count, int32_t evenlySpaced,
                          int32_t holdAtMinimum);

    int Clear(int keep);
    int Reset();

    double ValueAt(double t) const;
    int SetValueAt(double t, float value);
    int SetValueAtIndex(int32_t i, float value);
    float GetValueAtIndex(int32_t i) const;
    float SampleAt(double t, int32_t i) const;
    double InterpolateFrom(double t, int32_t& cursor) const;
    int MeanValue(double t1, double t2, float& out) const;
    int SetValues(const float* values, int32_t n);
    int CopyTo(CEnvelope& destination) const;
    int MorphEnvelopes(const CEnvelope& b, CEnvelope& destination, float factor,
                       const CEnvelope* weight) const;
    int MorphEnvelopesWarped(const CEnvelope& b, CEnvelope& destination, float weightA, float weightB,
                             const CEnvelope* map, double gridStep) const;

    int32_t pointCount() const { return static_cast<int32_t>(points_.size()); }
    int32_t sampleCount() const { return static_cast<int32_t>(samples_.size()); }
    int32_t sampleCapacity() const { return sampleCapacity_; }
    // Points or samples in use, by representation.
    int32_t Count() const { return IsSampleArray() ? sampleCount() : pointCount(); }
    const EnvelopePoint& Point(int32_t i) const { return points_[static_cast<size_t>(i)]; }
    float Sample(int32_t i) const { return samples_[static_cast<size_t>(i)]; }
    bool IsSampleArray() const { return representation_ == kSampleArray; }
    // Set by Configure: the envelope still holds its configured defaults. Every later write of
    // points or samples clears it; an owner that writes its own defaults may set it again.
    bool HasDefaultMark() const { return defaultMark_; }
    void SetDefaultMark() { defaultMark_ = true; }

private:
    class MarkWritten;
    float Clamp(float v) const;
    void GrowPoints(size_t needed);
    void InsertPoint(size_t index, double t, float v);
    // Halves [lo, hi) of the points until at most four are left that may hold time t.
    void NarrowSearch(double t, int32_t& lo, int32_t& hi) const;
    double TableValueAt(double t) const;
    double SampleValueAt(double t) const;
    // Linear value of the points at t, between their neighbours (ends held).
    double LinearAt(double t) const;

    std::vector<EnvelopePoint> points_;
    std::vector<float> samples_;
    int32_t sampleCapacity_ = 0;
    bool defaultMark_ = false;
};

// The whole part of x as an int, saturated at the int range; NaN gives 0.
int WholePart(double x);

}  // namespace cx
