// CSmsFrame: one analysis frame of the voice model: sinusoids (frequencies, amplitudes,
// phases), residual bins, a sample block, a spectral envelope, a pitch, levels, and two
// excitation-plus-resonance sets with their high-band table. A frame holds exactly the
// content groups named in its content flags and owns every array, envelope, block and
// resonance it points to; its high-band table takes memory only once a value in it is not 0. Frames are read from "FRM " chunks (never written), allocated,
// copied, interpolated and converted by the engine's synthesis.
// Threads: a frame is used by one thread at a time (its engine instance's calling thread).
// Failures: allocation answers 1 when memory runs out and 2, 3 or 4 for an impossible count;
// a read answers 6 without an open file and 5 for a corrupt or truncated body (the frame is
// then left empty of the groups the read would have filled, never half-trusted).
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"
#include "engine/db/Resonance.h"

#include <array>
#include <numbers>
#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CResidualWarpState;

// Content flags of a frame.
enum : uint32_t {
    FRM_AMPLITUDES = 0x1,
    FRM_FREQUENCIES = 0x2,
    FRM_PHASES = 0x4,
    FRM_AUX_ARRAYS = 0x8,
    FRM_RESIDUAL_MAGNITUDES = 0x10,
    FRM_RESIDUAL_PHASES = 0x20,
    FRM_SAMPLES = 0x40,
    FRM_SPECTRAL_ENVELOPE = 0x80,
    FRM_RESIDUAL_ENVELOPE = 0x100,
    FRM_PITCH = 0x200,
    FRM_AMPLITUDE_LEVEL = 0x400,
    FRM_RESIDUAL_LEVEL = 0x800,
    FRM_SAMPLE_SCALE = 0x1000,
    FRM_EXTRA_BLOCK = 0x2000,
    FRM_BLOCK36 = 0x4000,
    FRM_COMPACT_RESONANCES = 0x10000,
    FRM_ANCHORS = 0x20000,
    FRM_BYTE_FIELD = 0x40000,
    FRM_WORD_FIELD = 0x80000,
    FRM_PITCH_COMPANION = 0x100000,
    FRM_RESONANCES_0 = 0x200000,
    FRM_EXCITATION_0 = 0x400000,
    FRM_RESIDUAL_TABLE_0 = 0x800000,
    FRM_RESONANCES_1 = 0x1000000,
    FRM_EXCITATION_1 = 0x2000000,
    FRM_RESIDUAL_TABLE_1 = 0x4000000,
    FRM_RESIDUAL_STORED_FORM = 0x10000000,
    FRM_RESIDUAL_BYTES = 0x20000000,
    FRM_SINUSOID_BYTES = 0x40000000,
    FRM_PITCH_IN_CENTS = 0x80000000,
};
inline constexpr uint32_t FRM_CONTENT_MASK = 0x7FFFFFF;
// The content bits of the frame's two resonance, excitation and residual-table sets.
inline constexpr uint32_t kResonanceBit[2] = {FRM_RESONANCES_0, FRM_RESONANCES_1};
inline constexpr uint32_t kExcitationBit[2] = {FRM_EXCITATION_0, FRM_EXCITATION_1};
inline constexpr uint32_t kTableBit[2] = {FRM_RESIDUAL_TABLE_0, FRM_RESIDUAL_TABLE_1};
// A phase's full turn.
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr uint32_t FRM_SINUSOID_GROUP = FRM_AMPLITUDES | FRM_FREQUENCIES | FRM_PHASES;

// Options of CSmsFrame::Interpolate.
enum : uint8_t {
    INTERP_FADE_MISSING = 0x1,
    INTERP_DISCRETE_SAMPLES = 0x2,
};

inline constexpr float kNoAmplitude = 10000.0f;    // "no sinusoid"
inline constexpr float kUnvoicedPitch = -3.4028235e38f;  // -FLT_MAX: unvoiced
inline constexpr int kMaxResonances = 25;
inline constexpr int kHighBandSize = 512;

// Result codes of the frame operations.
enum : int {
    FRM_OK = 0,
    FRM_NO_MEMORY = 1,
    FRM_BAD_SINUSOID_COUNT = 2,
    FRM_BAD_RESIDUAL_COUNT = 3,
    FRM_BAD_SAMPLE_COUNT = 4,
    FRM_CORRUPT = kChunkCorrupt,
    FRM_NO_FILE = 6,
};

// Allocation request: nine 32-bit words.
struct CSmsAllocRequest {
    uint32_t contentMask = 0;
    int32_t sinusoidCount = 0;
    int32_t residualCount = 0;
    int32_t sampleCount = 0;
    int32_t unused = 0;
    int32_t resonanceCount[2] = {0, 0};
    int32_t excitationCount[2] = {0, 0};
};
static_assert(sizeof(CSmsAllocRequest) == 36);

// 137 words filled by the engine's unit composition: a sub-mask, then 136 float values.
struct CSmsExtraBlock {
    uint32_t subMask = 0;
    float value[136] = {};  // value[w - 1] is word w
};
static_assert(sizeof(CSmsExtraBlock) == 137 * 4);

using CSmsBlock36 = std::array<uint8_t, 36>;

struct CSmsResonanceSet {
    int32_t resonanceCount = 0;
    std::array<std::unique_ptr<CResonance>, kMaxResonances> resonances;
    float gain = 10000.0f;        // excitation gain, dB
    float slopeDepth = 10000.0f;  // excitation slope depth, dB
    float slope = 0.0f;           // excitation slope per Hz
    int32_t excitationResonanceCount = 0;
    std::unique_ptr<CResonance> excitationResonance;
    std::unique_ptr<CEnvelopeTable> residualTable;

    // gain + slopeDepth * (e^(slope * f) - 1)
    double ExcitationAt(double f) const;
};

// The high-band table of a frame: 512 levels, all 0.0 until one is written. Most frames
// (every frame whose owner skips the table, every frame read without a residual table) never
// hold another value, so the 4 KB are allocated at the first write through a non-const
// accessor and handed back by fill(0). Reading through a const table never allocates.
// Copies are deep. Failures: a write that cannot allocate throws std::bad_alloc.
class CSmsHighBand {
public:
    using Levels = std::array<double, kHighBandSize>;

    CSmsHighBand() = default;
    CSmsHighBand(const CSmsHighBand& other) { *this = other; }
    CSmsHighBand& operator=(const CSmsHighBand& other);
    CSmsHighBand(CSmsHighBand&&) noexcept = default;
    CSmsHighBand& operator=(CSmsHighBand&&) noexcept = default;

    static constexpr size_t size() { return kHighBandSize; }
    // Whether the table holds memory (a table without holds only zeros).
    bool held() const { return levels_ != nullptr; }

    double operator[](size_t k) const { return levels_ ? (*levels_)[k] : 0.0; }
    double& operator[](size_t k) { return Writable()[k]; }
    const double* data() const { return levels_ ? levels_->data() : kZeros.data(); }
    double* data() { return Writable().data(); }
    const double* begin() const { return data(); }
    const double* end() const { return data() + kHighBandSize; }
    double* begin() { return data(); }
    double* end() { return data() + kHighBandSize; }

    // Every level set to v; a table of zeros hands its memory back.
    void fill(double v);

private:
    static constexpr Levels kZeros{};
    Levels& Writable();

    std::unique_ptr<Levels> levels_;
};

class CSmsFrame : public CChunk {
public:
    CSmsFrame();
    explicit CSmsFrame(uint32_t ownerTag);
    ~CSmsFrame() override;
    CSmsFrame(const CSmsFrame&) = delete;
    CSmsFrame& operator=(const CSmsFrame&) = delete;

    // Chunk body hooks: frames are read, never written.
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    // Allocation and copying.
    int Allocate(const CSmsAllocRequest& request, int32_t clear);
    int AllocSinusoids(int32_t count, uint32_t mask, int32_t clear);
    int AllocResonances(int8_t set, int32_t count, int32_t clear);
    int AllocSetPoints(int8_t set, int32_t count, int32_t clear);
    int AllocSetBlock(int8_t set, int32_t clear);
    int Free(uint32_t mask, int32_t keep);
    int CopyTo(CSmsFrame& destination, uint32_t mask, int32_t copyTime) const;

    // Weighted mixture of this frame (weight 0) and b (weight 1) into destination.
    int Interpolate(const CSmsFrame& b, CSmsFrame& destination, uint32_t mask, float weight,
                    uint8_t options, int32_t sampleRate, int32_t ignoredA, float stretch,
                    int32_t resonanceMode, int32_t ignoredB) const;

    // Relative to absolute content, and back.
    int Convert(uint32_t mask, int32_t residualBins, float snap, int32_t ignoredA,
                float warpReference, float upperFrequency, float shift, int32_t ignoredB,
                int32_t ignoredC, int32_t ignoredD, int32_t keep);
    int BuildSpectralEnvelope(uint32_t mask, float upperFrequency, int32_t keep);

    // The excitation-plus-resonance model of one set.
    int ResonanceCutoff(float* cutoff, int8_t set) const;
    int EvaluateModel(float f, float upperFrequency, float* levelDb, float* phase, int8_t set,
                      const float* cutoff) const;
    int PeakWaveLevel(float* level, int8_t set) const;
    int MeanEnvelopeLevel(const CSmsFrame* frame, float* level) const;
    int AdjustResidualLevel(float factor, CSmsFrame* model, int32_t ignored, int32_t steep,
                            int32_t zero, float upperFrequency);

    // Frequency warp of the residual.
    int SetCentsWarpEnvelope(float cents, CResidualWarpState& state);
    int WarpResidualPeaks(CResidualWarpState& state);

    int EnsureExtraBlock(int32_t clear);
    int BlendLinearInDb(const CSmsFrame& a, double weightA, const CSmsFrame& b, double weightB);
    int BlendDb(const CSmsFrame& a, double weightA, const CSmsFrame& b, double weightB);
    int ToDb();
    int CopyEnvelopeFrom(const CSmsFrame& source);
    int SetMarks(double exponent);

    // Pitch frequency in Hz (0 for unvoiced).
    double PitchHz() const;
    bool Has(uint32_t flags) const { return (contentFlags & flags) == flags; }
    // Whether the owner tag is one of the unit kinds whose frames skip post-read processing.
    static bool IsPlainOwner(uint32_t ownerTag);

    uint32_t leadWord = 0;
    double time = 0.0;
    uint32_t contentFlags = 0;
    int32_t sinusoidCount = 0;
    std::vector<float> frequencies;
    std::vector<float> amplitudes;
    std::vector<float> phases;
    int32_t auxCountA = 0;
    std::vector<uint32_t> auxA1, auxA2;
    int32_t auxCountB = 0;
    std::vector<uint32_t> auxB1, auxB2;
    int32_t residualCount = 0;
    std::vector<float> residualMagnitudes;
    std::vector<float> residualPhases;
    int32_t sampleCount = 0;
    std::vector<int16_t> samples;
    float pitch = 0.0f;
    float pitchCompanion = 0.0f;
    float amplitudeLevel = -200.0f;
    float residualLevel = -200.0f;
    float sampleScale = -200.0f;
    std::unique_ptr<CEnvelope> spectralEnvelope;
    std::unique_ptr<CEnvelope> residualEnvelope;
    std::unique_ptr<CSmsExtraBlock> extraBlock;
    std::unique_ptr<CSmsBlock36> block36;
    std::unique_ptr<CEnvelope> anchorEnvelope;
    int8_t byteField = -1;
    uint32_t wordField = 0;
    CSmsResonanceSet resonanceSets[2];
    uint32_t ownerTag = 0;
    CSmsHighBand highBand;
    double warpBandEnd = 0.0;
    double warpExponent = 0.0;

private:
    int ReadFrameBody(CChunkStream& stream);
    void PostReadProcessing();
};

// dB on the 16-bit scale: 20 log10(x / 32768), -100 for x <= 0.
double LevelDb(double x);
// 32768 * 10^(d / 20)
double LevelLinear(double d);
// A sample value truncated toward zero and kept in the 16-bit range; a value that is not a
// number (from a corrupt frame) becomes silence.
int16_t SampleFromDouble(double x);

}  // namespace cx
