/*
 * Sizes, frees and copies an SMS frame's content, whose presence is kept as bits in contentFlags
 * beside the element counts (sinusoidCount, residualCount, sampleCount and the two resonance sets'
 * counts). Allocate does all sizing: the AllocSinusoids, AllocResonances, AllocSetPoints and
 * AllocSetBlock calls each build a one-purpose request for it, and CopyTo first sizes the
 * destination through it, then copies element by element. Free clears bits and, unless asked to
 * keep storage, releases what they stood for. It also holds the level conversions (32768 linear is
 * 0 dB), the 16-bit sample clamp and the high band's lazily allocated level table.
 */
#include "engine/db/SmsFrame.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <span>

namespace cx {

namespace {

// Counts above this are impossible for any frame of this system (a corrupt request).
constexpr int32_t kMaxElements = 1 << 22;

// Swapping with an empty vector gives back the capacity too; clear() alone would keep the
// allocation.
template <class T>
void Release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// A copy of the first n elements of src (n may exceed src: the tail is filled).
template <class T>
void CopyPrefix(const std::vector<T>& src, std::vector<T>& dst, int32_t n, T fill)
{
    // Copies min(src.size(), n) elements and fills the rest up to n; negative n copies nothing.
    // Example: src of 3, n = 5 copies 3 and fills 2. dst must already hold at least n elements.
    const size_t have = std::min<size_t>(src.size(), size_t(std::max(n, 0)));
    std::copy_n(src.begin(), have, dst.begin());
    std::fill(dst.begin() + have, dst.begin() + std::max(n, 0), fill);
}

// One of the arrays that share a count (the sinusoid arrays, the residual bins): its content
// bit and the value a clearing allocation gives it.
struct CountedArray {
    std::vector<float>* values;
    uint32_t bit;
    float cleared;
};

// Sizes arrays sharing `count` to n elements. Growing keeps the held arrays' values (new tail
// 0.0), gives the fresh ones n elements and drops the others; every new array is built before
// any is replaced, so a failed allocation leaves the frame as it was. Not growing, the fresh
// arrays get at least n elements, set to their cleared value when clear is set.
void SizeCountedArrays(std::span<const CountedArray> arrays, int32_t& count, int32_t n, uint32_t held,
                       uint32_t fresh, int32_t clear)
{
    // Growing, e.g. count 10 to n 16 with phases held and amplitudes fresh under clear: phases
    // keeps its 10 values plus 6 zeros, amplitudes is 16 times kNoAmplitude, and frequencies,
    // neither held nor fresh, is swapped with an empty vector and so dropped.
    if (n > count) {
        std::vector<std::vector<float>> grown(arrays.size());
        for (size_t a = 0; a < arrays.size(); ++a) {
            if (held & arrays[a].bit) {
                grown[a].assign(size_t(n), 0.0f);  // the new tail is 0.0, amplitudes too
                CopyPrefix(*arrays[a].values, grown[a], std::min(count, n), 0.0f);
            } else if (fresh & arrays[a].bit) {
                grown[a].assign(size_t(n), clear ? arrays[a].cleared : 0.0f);
            }
        }
        // Every allocation has succeeded by now and swapping cannot throw, so a bad_alloc above
        // leaves all arrays and the count untouched.
        for (size_t a = 0; a < arrays.size(); ++a)
            arrays[a].values->swap(grown[a]);
        count = n;
        return;
    }
    // Not growing, the count may shrink while held arrays keep their size and values; only fresh
    // arrays are touched.
    count = n;
    for (const CountedArray& a : arrays) {
        if (!(fresh & a.bit))
            continue;
        // resize zero-fills the new tail; with clear set the first n elements then take the
        // cleared value, anything past n is left as it was.
        if (a.values->size() < size_t(n))
            a.values->resize(size_t(n));
        if (clear)
            std::fill_n(a.values->begin(), n, a.cleared);
    }
}

// Every residual table gets this same configuration, once, when Allocate creates it; Reset later
// does not repeat it.
void ConfigureResidualTable(CEnvelopeTable& table)
{
    table.Configure(3, 1, 1, -100.0f, 10.0f, 0.0f, 1, 0, 0);
}

}  // namespace

// A deep copy: the level table is owned, not shared.
CSmsHighBand& CSmsHighBand::operator=(const CSmsHighBand& other)
{
    if (this == &other)
        return *this;
    // No table on the source side means all zeros, so this side drops its own table rather than
    // storing zeros.
    if (!other.levels_)
        levels_.reset();
    else if (levels_)
        *levels_ = *other.levels_;
    else
        levels_ = std::make_unique<Levels>(*other.levels_);
    return *this;
}

// First write allocates the table, so a high band nobody writes costs no storage.
CSmsHighBand::Levels& CSmsHighBand::Writable()
{
    if (!levels_)
        levels_ = std::make_unique<Levels>();  // zeros, as the table read before
    return *levels_;
}

void CSmsHighBand::fill(double v)
{
    // Only +0.0 frees the table, since a missing table reads as zeros; -0.0 keeps storage so its
    // sign survives.
    if (v == 0.0 && !std::signbit(v))
        levels_.reset();
    else
        Writable().fill(v);
}

// Equals gain at f = 0 and bends away from it by slopeDepth times e^(slope f) - 1; a slope of 0
// gives gain at every f.
double CSmsResonanceSet::ExcitationAt(double f) const
{
    return gain + slopeDepth * (std::exp(slope * f) - 1.0);
}

// 32768 maps to 0 dB and 3276.8 to -20 dB; zero, negative and NaN inputs all give -100 dB because
// the test x > 0.0 fails for them.
double LevelDb(double x)
{
    // 20 log10(x / 32768) = (20 / ln 10) ln x - 20 log10 32768
    constexpr double kDbPerNeper = 8.6858896380650365;
    constexpr double kDbOfFullScale = 90.308998699194358;
    return x > 0.0 ? kDbPerNeper * std::log(x) - kDbOfFullScale : -100.0;
}

// The inverse of LevelDb: 32768 times 10^(d / 20), so -20 dB gives 3276.8. There is no floor here,
// unlike LevelDb's -100.
double LevelLinear(double d)
{
    return std::exp2(d * 0.1151292546497 * std::numbers::log2e) * 32768.0;
}

// Truncates toward zero, then clamps: 40000.7 gives 32767, -1.9 gives -1, and NaN, which clamp
// cannot order, is caught first and gives 0.
int16_t SampleFromDouble(double x)
{
    if (std::isnan(x))
        return 0;
    return int16_t(std::clamp(std::trunc(x), -32768.0, 32767.0));
}

// Exactly six owner tags count as plain; any other tag gives false.
bool CSmsFrame::IsPlainOwner(uint32_t tag)
{
    static const uint32_t plain[] = {ChunkTag("STAp"), ChunkTag("VIBp"), ChunkTag("NOTu"),
                                     ChunkTag("NTNp"), ChunkTag("NATp"), ChunkTag("NRLp")};
    return std::find(std::begin(plain), std::end(plain), tag) != std::end(plain);
}

CSmsFrame::CSmsFrame()
    : CChunk(ChunkTag("FRM "))
{
}

CSmsFrame::CSmsFrame(uint32_t tag)
    : CChunk(ChunkTag("FRM ")), ownerTag(tag)
{
    // The high-band table is always defined here (the plain owners never read it).
}

CSmsFrame::~CSmsFrame() = default;

// Writes no body and reports 0.
int CSmsFrame::WriteBody(CChunkStream&)
{
    return 0;
}

// Without FRM_PITCH_IN_CENTS pitch is already Hz. In cents it is 440 * 2^(c / 1200), so 1200 gives
// 880 Hz; the unvoiced mark gives 0 Hz.
double CSmsFrame::PitchHz() const
{
    if (!(contentFlags & FRM_PITCH_IN_CENTS))
        return pitch;
    if (pitch == kUnvoicedPitch)
        return 0.0;
    return std::exp2(double(pitch) * 0.00083333335) * 440.0;
}

int CSmsFrame::Allocate(const CSmsAllocRequest& rq, int32_t clear)
{
    const uint32_t mask = rq.contentMask;
    // The excitation (gain and slope) stands without an excitation resonance: its bit is
    // allocated even for a count of 0.
    // A requested excitation resonance is allocated (and counted) also where the frame holds the
    // excitation already: a frame whose points were dropped gets them back.
    uint32_t fresh = mask & ~contentFlags;
    // A count below 1 zeroes the excitation resonance count but keeps the bit as it was, so gain
    // and slope stay; a count of 1 or more marks the bit fresh even when held.
    for (int s = 0; s < 2; ++s) {
        if (!(mask & kExcitationBit[s]))
            continue;
        if (rq.excitationCount[s] < 1)
            resonanceSets[s].excitationResonanceCount = 0;
        else
            fresh |= kExcitationBit[s];
    }
    // Snapshot before any change, so each section below judges held arrays by the state on entry.
    const uint32_t held = contentFlags;

    // Any bad_alloc returns FRM_NO_MEMORY before fresh is merged into contentFlags.
    try {
        // Sinusoids.
        const uint32_t heldSin = held & mask & FRM_SINUSOID_GROUP;
        // A held requested array is grown only when the request exceeds sinusoidCount; e.g. held
        // with 64 and a request of 32 leaves all sinusoid arrays alone.
        if ((fresh & FRM_SINUSOID_GROUP) || (heldSin && rq.sinusoidCount > sinusoidCount)) {
            const int32_t n = rq.sinusoidCount;
            if (n < 0 || n > kMaxElements)
                return FRM_BAD_SINUSOID_COUNT;
            // Amplitudes clear to kNoAmplitude, phases and frequencies to 0.0.
            const CountedArray arrays[] = {{&phases, FRM_PHASES, 0.0f},
                                           {&amplitudes, FRM_AMPLITUDES, kNoAmplitude},
                                           {&frequencies, FRM_FREQUENCIES, 0.0f}};
            // held is the whole of contentFlags, not only the requested part, so when growing,
            // held arrays outside the mask are also kept and grown.
            SizeCountedArrays(arrays, sinusoidCount, n, held, fresh, clear);
        }

        // Residual bins. A held array is grown with its values kept, never dropped while held.
        const uint32_t residualBits = FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES;
        const uint32_t heldRes = held & mask & residualBits;
        // Same rule as the sinusoids, for the two residual arrays sharing residualCount.
        if ((fresh & residualBits) || (heldRes && rq.residualCount > residualCount)) {
            const int32_t n = rq.residualCount;
            if (n < 0 || n > kMaxElements)
                return FRM_BAD_RESIDUAL_COUNT;
            const CountedArray arrays[] = {{&residualMagnitudes, FRM_RESIDUAL_MAGNITUDES, 0.0f},
                                           {&residualPhases, FRM_RESIDUAL_PHASES, 0.0f}};
            SizeCountedArrays(arrays, residualCount, n, held, fresh, clear);
        }

        // Sample block.
        if ((fresh & FRM_SAMPLES) || ((held & mask & FRM_SAMPLES) && rq.sampleCount > sampleCount)) {
            const int32_t n = rq.sampleCount;
            if (n < 0 || n > kMaxElements)
                return FRM_BAD_SAMPLE_COUNT;
            // Growing zero-fills and copies the held prefix; when the samples were not held the
            // new block is all zeros whatever clear says.
            if (n > sampleCount) {
                std::vector<int16_t> grown(size_t(n), 0);
                if (held & FRM_SAMPLES)
                    CopyPrefix(samples, grown, sampleCount, int16_t(0));
                samples.swap(grown);
            } else {
                if (samples.size() < size_t(n))
                    samples.resize(size_t(n));
                if (clear)
                    std::fill_n(samples.begin(), n, int16_t(0));
            }
            sampleCount = n;
        }

        // Envelopes and blocks.
        if ((fresh & FRM_SPECTRAL_ENVELOPE) && !spectralEnvelope)
            spectralEnvelope = std::make_unique<CEnvelope>(0);
        // A requested envelope is reset whether it was just made or already held.
        if ((mask & FRM_SPECTRAL_ENVELOPE) && spectralEnvelope)
            spectralEnvelope->Reset();
        if ((fresh & FRM_RESIDUAL_ENVELOPE) && !residualEnvelope)
            residualEnvelope = std::make_unique<CEnvelope>(3);
        if ((mask & FRM_RESIDUAL_ENVELOPE) && residualEnvelope)
            residualEnvelope->Reset();
        // The blocks are made only when fresh and missing; an existing block keeps its content.
        if ((fresh & FRM_EXTRA_BLOCK) && !extraBlock)
            extraBlock = std::make_unique<CSmsExtraBlock>();
        if ((fresh & FRM_BLOCK36) && !block36)
            block36 = std::make_unique<CSmsBlock36>();
        if ((fresh & FRM_ANCHORS) && !anchorEnvelope)
            anchorEnvelope = std::make_unique<CEnvelope>();

        // Resonance sets.
        for (int s = 0; s < 2; ++s) {
            CSmsResonanceSet& set = resonanceSets[s];
            const uint32_t rb = kResonanceBit[s];
            // Handled when requested whether fresh or held.
            if ((fresh & rb) || (held & mask & rb)) {
                int32_t n = rq.resonanceCount[s];
                // Shrinking to a positive count destroys the resonances from n on; a count of 0 or
                // less keeps the objects.
                if (n > 0 && n < set.resonanceCount)
                    for (int i = n; i < kMaxResonances; ++i)
                        set.resonances[size_t(i)].reset();
                n = std::clamp(n, 0, kMaxResonances);
                for (int i = 0; i < n; ++i)
                    if (!set.resonances[size_t(i)])
                        set.resonances[size_t(i)] = std::make_unique<CResonance>();
                set.resonanceCount = n;
                // A count below 1 leaves the set not held: the bit leaves fresh and contentFlags
                // alike.
                if (n < 1) {
                    fresh &= ~rb;
                    contentFlags &= ~rb;
                }
            }
            const uint32_t eb = kExcitationBit[s];
            // At most one excitation resonance is counted; its object is made even when the count
            // is 0, so gain and slope have a resonance to go with.
            if (fresh & eb) {
                set.excitationResonanceCount = std::clamp(rq.excitationCount[s], 0, 1);
                if (!set.excitationResonance)
                    set.excitationResonance = std::make_unique<CResonance>();
            }
            const uint32_t tb = kTableBit[s];
            // The table is created and configured only once; every request afterwards just resets
            // it.
            if ((fresh & tb) && !set.residualTable) {
                set.residualTable = std::make_unique<CEnvelopeTable>();
                ConfigureResidualTable(*set.residualTable);
            }
            if ((mask & tb) && set.residualTable)
                set.residualTable->Reset();
        }
    } catch (const std::bad_alloc&) {
        return FRM_NO_MEMORY;
    }

    // Fresh bits are merged only once every section has succeeded.
    contentFlags |= fresh;
    return FRM_OK;
}

int CSmsFrame::AllocSinusoids(int32_t count, uint32_t mask, int32_t clear)
{
    // Only the sinusoid count is set; Allocate's growth and clearing rules apply unchanged.
    CSmsAllocRequest rq;
    rq.contentMask = mask & ~uint32_t(0x7FFFFF0);
    rq.sinusoidCount = count;
    return Allocate(rq, clear);
}

int CSmsFrame::AllocResonances(int8_t set, int32_t count, int32_t clear)
{
    // Any nonzero set selects set 1.
    const int s = set ? 1 : 0;
    CSmsAllocRequest rq;
    rq.contentMask = kResonanceBit[s];
    rq.resonanceCount[s] = count;
    return Allocate(rq, clear);
}

int CSmsFrame::AllocSetPoints(int8_t set, int32_t count, int32_t clear)
{
    const int s = set ? 1 : 0;
    CSmsAllocRequest rq;
    rq.contentMask = kExcitationBit[s];
    // A count of 0 keeps the excitation gain and slope without counting a resonance; 1 or more
    // re-allocates even a held excitation.
    rq.excitationCount[s] = count;
    return Allocate(rq, clear);
}

int CSmsFrame::AllocSetBlock(int8_t set, int32_t clear)
{
    const int s = set ? 1 : 0;
    // The first call creates the table; every call resets it.
    CSmsAllocRequest rq;
    rq.contentMask = kTableBit[s];
    return Allocate(rq, clear);
}

int CSmsFrame::Free(uint32_t mask, int32_t keep)
{
    // Only held bits are acted on, and the compact-resonance and pitch-companion bits are never
    // freed here.
    const uint32_t touched = mask & contentFlags & FRM_CONTENT_MASK &
                             ~uint32_t(FRM_COMPACT_RESONANCES | FRM_PITCH_COMPANION);
    if (touched & FRM_SINUSOID_GROUP) {
        // The aux arrays are released and their counts zeroed even when keep is set.
        if (touched & FRM_AUX_ARRAYS) {
            Release(auxA1);
            Release(auxA2);
            Release(auxB1);
            Release(auxB2);
            auxCountA = auxCountB = 0;
            contentFlags &= ~uint32_t(FRM_AUX_ARRAYS);
        }
        if (touched & FRM_PHASES && !keep)
            Release(phases);
        if (touched & FRM_AMPLITUDES && !keep)
            Release(amplitudes);
        if (touched & FRM_FREQUENCIES && !keep)
            Release(frequencies);
        contentFlags &= ~(touched & FRM_SINUSOID_GROUP);
        // sinusoidCount drops to 0 only when no sinusoid array stays held and storage is not kept;
        // freeing phases while amplitudes stay held keeps the count.
        if (!keep && !(contentFlags & FRM_SINUSOID_GROUP))
            sinusoidCount = 0;
    }
    if (touched & (FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES)) {
        if (touched & FRM_RESIDUAL_MAGNITUDES && !keep)
            Release(residualMagnitudes);
        if (touched & FRM_RESIDUAL_PHASES && !keep)
            Release(residualPhases);
        contentFlags &= ~(touched & (FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES));
        if (!keep && !(contentFlags & (FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES)))
            residualCount = 0;
    }
    if (touched & FRM_SAMPLES) {
        // With keep the samples and their count stay; only the bit goes.
        if (!keep) {
            Release(samples);
            sampleCount = 0;
        }
        contentFlags &= ~uint32_t(FRM_SAMPLES);
    }
    // With keep an existing envelope is reset instead of destroyed; the bit goes either way.
    auto envelope = [&](std::unique_ptr<CEnvelope>& e, uint32_t bit) {
        if (!(touched & bit))
            return;
        if (keep && e)
            e->Reset();
        else
            e.reset();
        contentFlags &= ~bit;
    };
    envelope(spectralEnvelope, FRM_SPECTRAL_ENVELOPE);
    envelope(residualEnvelope, FRM_RESIDUAL_ENVELOPE);
    // The scalars return to their unset values: 0.0, and -1 for byteField.
    if (touched & FRM_PITCH)
        pitch = 0.0f;
    if (touched & FRM_AMPLITUDE_LEVEL)
        amplitudeLevel = 0.0f;
    if (touched & FRM_RESIDUAL_LEVEL)
        residualLevel = 0.0f;
    if (touched & FRM_SAMPLE_SCALE)
        sampleScale = 0.0f;
    if (touched & FRM_EXTRA_BLOCK && !keep)
        extraBlock.reset();
    if (touched & FRM_BLOCK36 && !keep)
        block36.reset();
    if (touched & FRM_ANCHORS && !keep)
        anchorEnvelope.reset();
    if (touched & FRM_BYTE_FIELD)
        byteField = -1;
    if (touched & FRM_WORD_FIELD)
        wordField = 0;
    contentFlags &= ~(touched & (FRM_PITCH | FRM_AMPLITUDE_LEVEL | FRM_RESIDUAL_LEVEL |
                                 FRM_SAMPLE_SCALE | FRM_EXTRA_BLOCK | FRM_BLOCK36 | FRM_ANCHORS |
                                 FRM_BYTE_FIELD | FRM_WORD_FIELD));
    for (int s = 0; s < 2; ++s) {
        CSmsResonanceSet& set = resonanceSets[s];
        // resonanceCount is zeroed even with keep, which retains only the objects.
        if (touched & kResonanceBit[s]) {
            if (!keep)
                for (auto& r : set.resonances)
                    r.reset();
            set.resonanceCount = 0;
            contentFlags &= ~kResonanceBit[s];
        }
        if (touched & kExcitationBit[s]) {
            if (!keep)
                set.excitationResonance.reset();
            set.excitationResonanceCount = 0;
            contentFlags &= ~kExcitationBit[s];
        }
        if (touched & kTableBit[s]) {
            if (keep && set.residualTable)
                set.residualTable->Reset();
            else
                set.residualTable.reset();
            contentFlags &= ~kTableBit[s];
        }
    }
    // Freeing never fails.
    return FRM_OK;
}

int CSmsFrame::CopyTo(CSmsFrame& d, uint32_t mask, int32_t copyTime) const
{
    // Copying onto itself would be a no-op anyway; returning early avoids the Allocate call.
    if (&d == this)
        return FRM_OK;
    // Only bits the source holds are copied.
    const uint32_t m = mask & contentFlags;
    CSmsAllocRequest rq;
    rq.contentMask = m;
    rq.sinusoidCount = sinusoidCount;
    rq.residualCount = residualCount;
    rq.sampleCount = sampleCount;
    for (int s = 0; s < 2; ++s) {
        rq.resonanceCount[s] = resonanceSets[s].resonanceCount;
        rq.excitationCount[s] = resonanceSets[s].excitationResonanceCount;
    }
    // clear is 1, so the destination is sized to the source's counts with cleared values; an error
    // returns before anything is copied.
    if (const int r = d.Allocate(rq, 1))
        return r;

    try {
        if ((m & FRM_SINUSOID_GROUP) && sinusoidCount > 0) {
            // The aux arrays are copied by vector assignment, which can allocate; hence the try.
            if (m & FRM_AUX_ARRAYS) {
                d.auxCountA = auxCountA;
                d.auxA1 = auxA1;
                d.auxA2 = auxA2;
                d.auxCountB = auxCountB;
                d.auxB1 = auxB1;
                d.auxB2 = auxB2;
            }
            const int n = sinusoidCount;
            if (m & FRM_PHASES)
                std::copy_n(phases.begin(), n, d.phases.begin());
            if (m & FRM_AMPLITUDES)
                std::copy_n(amplitudes.begin(), n, d.amplitudes.begin());
            if (m & FRM_FREQUENCIES)
                std::copy_n(frequencies.begin(), n, d.frequencies.begin());
            // The sinusoid byte flag follows the copied sinusoids.
            d.contentFlags = (d.contentFlags & ~uint32_t(FRM_SINUSOID_BYTES)) |
                             (contentFlags & FRM_SINUSOID_BYTES);
        }
    } catch (const std::bad_alloc&) {
        return FRM_NO_MEMORY;
    }
    if (m & FRM_RESIDUAL_MAGNITUDES)
        std::copy_n(residualMagnitudes.begin(), residualCount, d.residualMagnitudes.begin());
    if (m & FRM_RESIDUAL_PHASES)
        std::copy_n(residualPhases.begin(), residualCount, d.residualPhases.begin());
    if (m & FRM_SAMPLES)
        std::copy_n(samples.begin(), sampleCount, d.samples.begin());
    if (m & FRM_PITCH) {
        d.pitch = pitch;
        // The unit flag travels with pitch so the destination reads the value in the same unit.
        d.contentFlags = (d.contentFlags & ~uint32_t(FRM_PITCH_IN_CENTS)) |
                         (contentFlags & FRM_PITCH_IN_CENTS);
    }
    if (m & FRM_PITCH_COMPANION)
        d.pitchCompanion = pitchCompanion;
    if (m & FRM_AMPLITUDE_LEVEL)
        d.amplitudeLevel = amplitudeLevel;
    if (m & FRM_RESIDUAL_LEVEL)
        d.residualLevel = residualLevel;
    if (m & FRM_SAMPLE_SCALE)
        d.sampleScale = sampleScale;
    // Envelopes, anchors and blocks are copied only when both sides have them.
    if ((m & FRM_SPECTRAL_ENVELOPE) && spectralEnvelope && d.spectralEnvelope)
        spectralEnvelope->CopyTo(*d.spectralEnvelope);
    if ((m & FRM_RESIDUAL_ENVELOPE) && residualEnvelope && d.residualEnvelope)
        residualEnvelope->CopyTo(*d.residualEnvelope);
    if ((m & FRM_ANCHORS) && anchorEnvelope && d.anchorEnvelope)
        anchorEnvelope->CopyTo(*d.anchorEnvelope);
    if ((m & FRM_EXTRA_BLOCK) && extraBlock && d.extraBlock)
        *d.extraBlock = *extraBlock;
    if ((m & FRM_BLOCK36) && block36 && d.block36)
        *d.block36 = *block36;
    if (m & FRM_BYTE_FIELD)
        d.byteField = byteField;
    if (m & FRM_WORD_FIELD)
        d.wordField = wordField;
    for (int s = 0; s < 2; ++s) {
        const CSmsResonanceSet& src = resonanceSets[s];
        CSmsResonanceSet& dst = d.resonanceSets[s];
        // Copies up to the smaller of the two counts.
        if (m & kResonanceBit[s])
            for (int i = 0; i < src.resonanceCount && i < dst.resonanceCount; ++i)
                src.resonances[size_t(i)]->CopyTo(dst.resonances[size_t(i)].get());
        if (m & kExcitationBit[s]) {
            dst.gain = src.gain;
            dst.slopeDepth = src.slopeDepth;
            dst.slope = src.slope;
            if (src.excitationResonance && dst.excitationResonance)
                src.excitationResonance->CopyTo(dst.excitationResonance.get());
        }
        if ((m & kTableBit[s]) && src.residualTable && dst.residualTable)
            src.residualTable->CopyTo(*dst.residualTable);
    }
    if (copyTime)
        d.time = time;
    // FRM_RESONANCES_0 also carries set 1's gain, slope and slopeDepth, and the high band.
    if (m & FRM_RESONANCES_0) {
        d.resonanceSets[1].gain = resonanceSets[1].gain;
        d.resonanceSets[1].slope = resonanceSets[1].slope;
        d.resonanceSets[1].slopeDepth = resonanceSets[1].slopeDepth;
        d.highBand = highBand;
    }
    return FRM_OK;
}

}  // namespace cx
