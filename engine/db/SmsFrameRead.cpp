// The "FRM " body reader of CSmsFrame and the processing right after a read.
#include "engine/db/SmsFrame.h"

#include "engine/db/ChunkFactory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace cx {

namespace {

// Tag of embedded envelope chunks, checked before each envelope or table read.
constexpr uint32_t kEnvTag = ChunkTag("ENV ");

// Reads n stored elements of the given width into a byte buffer; false when the chunk or the
// file holds fewer bytes (a count beyond them is corrupt, and nothing is allocated for it).
bool ReadBlock(CChunkStream& s, int64_t n, size_t width, std::vector<uint8_t>& buf)
{
    // The count is checked against the bytes left before resizing. With 10 bytes left and width 4,
    // any n above 2 fails and no buffer is allocated.
    if (n < 0 || n > s.Left() / int64_t(width))
        return false;
    buf.resize(size_t(n) * width);
    return s.ReadBytes(buf.data(), buf.size()) == buf.size();
}

float F32At(const uint8_t* p)
{
    // Stored floats are little-endian and are rebuilt byte by byte, independent of host order.
    return std::bit_cast<float>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

uint32_t U32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 8-bit levels: 255 is "none"; otherwise -100..+100 dB with a level, -100..0 dB without.
float ByteLevel(uint8_t b, bool relative)
{
    if (b == 255)
        return kNoAmplitude;
    // Byte 0 gives -100 dB in both scales. 254 gives +100 dB when relative and 0 dB otherwise. 127
    // gives 0 dB relative and 50 dB below 0 otherwise.
    return relative ? float(b * (200.0 / 254.0) - 100.0) : float(b * (100.0 / 254.0) - 100.0);
}

// Reads an array of n float32 (or n bytes decoded by decode) into out.
template <class Decode>
bool ReadFloats(CChunkStream& s, int32_t n, bool bytes, std::vector<float>& out, Decode decode)
{
    std::vector<uint8_t> buf;
    if (!ReadBlock(s, n, bytes ? 1 : 4, buf))
        return false;
    // out is resized only after the whole block has been read, so a short read leaves it
    // unchanged.
    out.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        out[size_t(i)] = bytes ? decode(i, buf[size_t(i)]) : F32At(&buf[size_t(i) * 4]);
    return true;
}

bool ReadWords(CChunkStream& s, int32_t n, std::vector<uint32_t>& out)
{
    std::vector<uint8_t> buf;
    if (!ReadBlock(s, n, 4, buf))
        return false;
    out.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        out[size_t(i)] = U32At(&buf[size_t(i) * 4]);
    return true;
}

// The next chunk must be an "ENV " chunk.
bool NextIsEnvelope(CChunkStream& s)
{
    uint32_t tag = 0, size = 0;
    // Reads only the header, so a non-envelope chunk is refused without being consumed.
    return PeekChunkHeader(s, tag, size) == kChunkOk && tag == kEnvTag;
}

// The model residual lies within [-100, 10] dB: bounds and values are limited to it.
void BoundResidualTable(CEnvelopeTable& t)
{
    const int32_t n = t.pointCount();
    // Values are copied out before Configure and written back after it, clamped to [-100, 10].
    float values[CEnvelopeTable::kMaxValues];
    for (int32_t i = 0; i < n; ++i)
        values[i] = std::clamp(t.Value(i), -100.0f, 10.0f);
    t.Configure(t.representation(), t.valueMode(), t.interpolation(), -100.0f, 10.0f,
                std::clamp(t.defaultValue(), -100.0f, 10.0f), n, t.evenlySpaced(), t.holdAtMinimum());
    // Also bounded by the point count after Configure, so values are never written past the
    // reconfigured table.
    for (int32_t i = 0; i < n && i < t.pointCount(); ++i)
        t.SetValue(i, values[i]);
}

}  // namespace

// Reads one frame body from the stream. On success it runs PostReadProcessing unless the owner is
// plain. On any failure, including an allocation failure, the frame is emptied and the error
// returned.
int CSmsFrame::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return FRM_NO_FILE;
    // Content from an earlier read is released before the new body fills it.
    Free(0x7FFFFF7, 0);
    int rc = FRM_CORRUPT;
    try {
        rc = ReadFrameBody(stream);
    } catch (const std::bad_alloc&) {
        rc = FRM_NO_MEMORY;
    }
    if (rc != FRM_OK) {
        // A refused frame keeps nothing of what it read.
        Free(FRM_CONTENT_MASK, 0);
        contentFlags = 0;
        return rc;
    }
    if (!IsPlainOwner(ownerTag))
        PostReadProcessing();
    return FRM_OK;
}

// The layout is fixed: lead word, time and content flags, then each group in flag order:
// sinusoids, residual, samples, pitch and scalars, blocks, resonance sets, then embedded envelope
// chunks. Any short or out-of-range read yields FRM_CORRUPT.
int CSmsFrame::ReadFrameBody(CChunkStream& s)
{
    uint32_t lead = 0, flags = 0;
    double t = 0.0;
    if (!s.ReadU32(lead) || !s.ReadF64(t) || !s.ReadU32(flags))
        return FRM_CORRUPT;
    leadWord = lead;
    time = t;
    contentFlags = flags;
    const bool plain = IsPlainOwner(ownerTag);

    if (flags & FRM_SINUSOID_GROUP) {
        int32_t n = 0;
        if (!s.ReadI32(n))
            return FRM_CORRUPT;
        // Aux arrays sit inside the sinusoid group, before the count is checked, and are read even
        // when n <= 0. A nonpositive aux count stores nothing.
        if (flags & FRM_AUX_ARRAYS) {
            int32_t a = 0, b = 0;
            if (!s.ReadI32(a))
                return FRM_CORRUPT;
            if (a > 0 && (!ReadWords(s, a, auxA1) || !ReadWords(s, a, auxA2)))
                return FRM_CORRUPT;
            auxCountA = std::max(a, 0);
            if (!s.ReadI32(b))
                return FRM_CORRUPT;
            if (b > 0 && (!ReadWords(s, b, auxB1) || !ReadWords(s, b, auxB2)))
                return FRM_CORRUPT;
            auxCountB = std::max(b, 0);
        }
        if (n <= 0) {
            // An empty or negative sinusoid count clears the group's bits, so later code never
            // sees a held group with no elements.
            contentFlags &= ~FRM_SINUSOID_GROUP;
        } else {
            const bool bytes = flags & FRM_SINUSOID_BYTES;
            const bool relative = flags & FRM_AMPLITUDE_LEVEL;
            if ((flags & FRM_FREQUENCIES) &&
                !ReadFloats(s, n, bytes, frequencies,
                            [](int32_t i, uint8_t b) { return float(i + b / 127.5); }))
                return FRM_CORRUPT;
            if ((flags & FRM_AMPLITUDES) &&
                !ReadFloats(s, n, bytes, amplitudes,
                            [relative](int32_t, uint8_t b) { return ByteLevel(b, relative); }))
                return FRM_CORRUPT;
            if ((flags & FRM_PHASES) &&
                !ReadFloats(s, n, bytes, phases,
                            [](int32_t, uint8_t b) { return float(b * kTwoPi / 255.0); }))
                return FRM_CORRUPT;
            sinusoidCount = n;
        }
    }

    if (flags & (FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES)) {
        int32_t m = 0;
        if (!s.ReadI32(m) || m < 0)
            return FRM_CORRUPT;
        // The byte form of the residual applies only when phases are present, and then it also
        // covers magnitudes.
        const bool bytes = (flags & FRM_RESIDUAL_PHASES) && (flags & FRM_RESIDUAL_BYTES);
        const bool relative = flags & FRM_RESIDUAL_LEVEL;
        if ((flags & FRM_RESIDUAL_MAGNITUDES) &&
            !ReadFloats(s, m, bytes, residualMagnitudes,
                        [relative](int32_t, uint8_t b) { return ByteLevel(b, relative); }))
            return FRM_CORRUPT;
        if ((flags & FRM_RESIDUAL_PHASES) &&
            !ReadFloats(s, m, bytes, residualPhases, [](int32_t, uint8_t b) {
                // Byte phases map to [0, 2pi) and are then folded into (-pi, pi]: byte 200 gives
                // about 4.93, stored as about -1.36.
                double p = b * kTwoPi / 255.0;
                if (p > std::numbers::pi)
                    p -= kTwoPi;
                return float(p);
            }))
            return FRM_CORRUPT;
        residualCount = m;
    }

    if (flags & FRM_SAMPLES) {
        int32_t k = 0;
        if (!s.ReadI32(k))
            return FRM_CORRUPT;
        if (k > 0) {
            std::vector<uint8_t> buf;
            if (!ReadBlock(s, k, 2, buf))
                return FRM_CORRUPT;
            samples.resize(size_t(k));
            for (int32_t i = 0; i < k; ++i)
                samples[size_t(i)] = int16_t(uint16_t(buf[size_t(i) * 2] | buf[size_t(i) * 2 + 1] << 8));
        }
        sampleCount = std::max(k, 0);
    }

    if (flags & FRM_PITCH) {
        float p = 0.0f;
        if (!s.ReadF32(p))
            return FRM_CORRUPT;
        if (!(flags & FRM_PITCH_IN_CENTS)) {
            // Hz to cents from 440 Hz: ln(p / 440) * 1200 / ln 2
            p = p > 0.0f ? float(std::log(p / 440.0) * 1731.2340490668694) : kUnvoicedPitch;
            // Pitch is always held in cents after a read. Hz input sets the cents flag, and 0 or a
            // negative pitch becomes kUnvoicedPitch.
            contentFlags |= FRM_PITCH_IN_CENTS;
        }
        pitch = p;
    }
    if ((flags & FRM_PITCH_COMPANION) && !s.ReadF32(pitchCompanion))
        return FRM_CORRUPT;
    if ((flags & FRM_AMPLITUDE_LEVEL) && !s.ReadF32(amplitudeLevel))
        return FRM_CORRUPT;
    if ((flags & FRM_RESIDUAL_LEVEL) && !s.ReadF32(residualLevel))
        return FRM_CORRUPT;
    if ((flags & FRM_SAMPLE_SCALE) && !s.ReadF32(sampleScale))
        return FRM_CORRUPT;

    if (flags & FRM_EXTRA_BLOCK) {
        auto block = std::make_unique<CSmsExtraBlock>();
        if (!s.ReadU32(block->subMask))
            return FRM_CORRUPT;
        const uint32_t sub = block->subMask;
        // Stored words by sub-mask bit: {bit, first word, word count}.
        struct Span {
            uint32_t bit;
            int first;
            int count;
        };
        // Each set sub-mask bit reads its words in table order into value[first - 1 .. first +
        // count - 2]. Words of unset bits keep their initial values.
        static constexpr Span spans[] = {
            {0x1, 1, 1},     {0x2, 2, 1},      {0x4, 3, 1},      {0x8, 4, 1},      {0x10, 5, 1},
            {0x20, 6, 1},    {0x40, 7, 1},     {0x80, 8, 1},     {0x100, 9, 1},    {0x200, 10, 1},
            {0x400, 11, 40}, {0x800, 51, 40},  {0x1000, 91, 20}, {0x2000, 111, 20}, {0x4000, 131, 1},
            {0x8000, 133, 1}, {0x10000, 134, 1}, {0x20000, 135, 1},
        };
        for (const Span& span : spans) {
            if (!(sub & span.bit))
                continue;
            for (int w = span.first; w < span.first + span.count; ++w)
                if (!s.ReadF32(block->value[w - 1]))
                    return FRM_CORRUPT;
        }
        extraBlock = std::move(block);
    }
    if (flags & FRM_BLOCK36) {
        auto block = std::make_unique<CSmsBlock36>();
        uint8_t dropped = 0;
        // The block stores 36 bytes. 35 are kept and the last is read and discarded.
        if (s.ReadBytes(block->data(), 35) != 35 || !s.ReadU8(dropped))
            return FRM_CORRUPT;
        block36 = std::move(block);
    }
    if (flags & FRM_BYTE_FIELD) {
        uint8_t b = 0;
        if (!s.ReadU8(b))
            return FRM_CORRUPT;
        byteField = int8_t(b);
    }
    if ((flags & FRM_WORD_FIELD) && !s.ReadU32(wordField))
        return FRM_CORRUPT;

    for (int si = 0; si < 2; ++si) {
        CSmsResonanceSet& set = resonanceSets[si];
        if (flags & kResonanceBit[si]) {
            int32_t r = 0;
            if (!s.ReadI32(r))
                return FRM_CORRUPT;
            // More records than the set has slots (or a negative count) is a corrupt frame.
            if (r < 0 || r > kMaxResonances)
                return FRM_CORRUPT;
            for (int32_t i = 0; i < r; ++i) {
                double f = 0, g = 0, bw = 0;
                if (flags & FRM_COMPACT_RESONANCES) {
                    uint32_t F = 0, G = 0, B = 0;
                    if (!s.ReadU32(F) || !s.ReadU32(G) || !s.ReadU32(B))
                        return FRM_CORRUPT;
                    // Compact records hold scaled integers: F = 65535 gives 22050 Hz. G values
                    // 0xFFFF, 0xFFFE and 0 are fixed gains of 200, 20 and -200. B = 0xFFFF gives
                    // 1500.
                    f = F * (22050.0 / 65535.0);
                    g = G == 0xFFFF ? 200.0
                        : G == 0xFFFE ? 20.0
                        : G == 0      ? -200.0
                                      : G * 0.0018311385103688218 - 100.0;
                    bw = B == 0xFFFF ? 1500.0 : B * 0.02288853284504463;
                } else if (!s.ReadF64(f) || !s.ReadF64(g) || !s.ReadF64(bw)) {
                    return FRM_CORRUPT;
                }
                auto& slot = set.resonances[size_t(i)];
                if (!slot)
                    slot = std::make_unique<CResonance>();
                slot->Set(f, g, bw);
            }
            set.resonanceCount = r;
        }
        if (flags & kExcitationBit[si]) {
            if (!s.ReadF32(set.gain))
                return FRM_CORRUPT;
            // The slope-depth field is stored only in files whose id is SMS2; otherwise slopeDepth
            // keeps its value.
            if (s.fileId == ChunkTag("SMS2") && !s.ReadF32(set.slopeDepth))
                return FRM_CORRUPT;
            int32_t c = 0;
            if (!s.ReadF32(set.slope) || !s.ReadI32(c))
                return FRM_CORRUPT;
            // The excitation holds at most one resonance, so a count outside 0..1 is corrupt.
            if (c < 0 || c > 1)
                return FRM_CORRUPT;
            for (int32_t i = 0; i < c; ++i) {
                double f = 0, g = 0, bw = 0;
                if (!s.ReadF64(f) || !s.ReadF64(g) || !s.ReadF64(bw))
                    return FRM_CORRUPT;
                if (!set.excitationResonance)
                    set.excitationResonance = std::make_unique<CResonance>();
                set.excitationResonance->Set(f, g, bw);
            }
            set.excitationResonanceCount = c;
        }
    }

    // Embedded envelope chunks.
    auto readEnvelope = [&](std::unique_ptr<CEnvelope>& e, int kind) {
        // Each embedded envelope must be the next chunk and carry the ENV tag. kind < 0 uses the
        // default envelope constructor.
        if (!NextIsEnvelope(s))
            return false;
        e = kind < 0 ? std::make_unique<CEnvelope>() : std::make_unique<CEnvelope>(kind);
        return e->Read(s) == kChunkOk;
    };
    auto skip = [&](uint32_t bit) {
        // Plain owners drop the flag and skip the chunk, so later code never sees a held bit
        // without its envelope.
        contentFlags &= ~bit;
        uint32_t tag = 0, size = 0;
        return PeekChunkHeader(s, tag, size) == kChunkOk && SkipChunk(s) == kChunkOk;
    };
    if (flags & FRM_SPECTRAL_ENVELOPE) {
        // Plain owners skip spectral envelopes, anchors and tables, but the residual envelope is
        // always read.
        if (plain ? !skip(FRM_SPECTRAL_ENVELOPE) : !readEnvelope(spectralEnvelope, 0))
            return FRM_CORRUPT;
    }
    if ((flags & FRM_RESIDUAL_ENVELOPE) && !readEnvelope(residualEnvelope, 3))
        return FRM_CORRUPT;
    if (flags & FRM_ANCHORS) {
        if (plain ? !skip(FRM_ANCHORS) : !readEnvelope(anchorEnvelope, -1))
            return FRM_CORRUPT;
    }
    for (int si = 0; si < 2; ++si) {
        if (!(flags & kTableBit[si]))
            continue;
        if (plain) {
            if (!skip(kTableBit[si]))
                return FRM_CORRUPT;
            continue;
        }
        CSmsResonanceSet& set = resonanceSets[si];
        if (!NextIsEnvelope(s))
            return FRM_CORRUPT;
        if (!set.residualTable)
            set.residualTable = std::make_unique<CEnvelopeTable>();
        if (set.residualTable->Read(s) != kChunkOk)
            return FRM_CORRUPT;
        // Tables are bounded right after reading, before any later use.
        BoundResidualTable(*set.residualTable);
    }
    return FRM_OK;
}

// Runs only for non-plain owners after a successful read, in a fixed order. It lowers the spectral
// envelope near 15.7 kHz, then builds the high-band table, then trims set-0 resonances at or above
// 8000 Hz. Envelope times are fractions of 22050 Hz.
void CSmsFrame::PostReadProcessing()
{
    // a. The analysis left a notch-shaped artefact around 15.7 kHz: lower it by 13 dB.
    if ((contentFlags & FRM_SPECTRAL_ENVELOPE) && spectralEnvelope && !spectralEnvelope->IsSampleArray()) {
        CEnvelope& env = *spectralEnvelope;
        // Walks from the last point downwards and stops at the first point below 15000 Hz. A time
        // of 0.71, about 15656 Hz, falls in the lowered band.
        for (int32_t i = env.pointCount() - 1; i >= 0; --i) {
            const double f = 22050.0 * env.Point(i).time;
            if (f > 15643.0 && f < 15843.0) {
                const float lowered = env.Point(i).value - 13.0f;
                env.SetValueAtIndex(i, lowered);
                // A previous point below 10000 Hz takes the lowered value too.
                if (i > 0 && 22050.0 * env.Point(i - 1).time < 10000.0)
                    env.SetValueAtIndex(i - 1, env.Point(i).value);
            }
            if (f < 15000.0)
                break;
        }
    }

    // b, c. High-band table from the spectral envelope less the set-0 excitation.
    highBand.fill(0.0);
    // First high-band index: 512 * 8000 / 22050 truncates to 185, about 7983 Hz with the k / 511
    // mapping below.
    constexpr int k0 = int(512 * 8000 / 22050);  // 185
    CSmsResonanceSet& set0 = resonanceSets[0];
    if ((contentFlags & FRM_RESIDUAL_TABLE_0) && set0.residualTable &&
        (contentFlags & FRM_SPECTRAL_ENVELOPE) && spectralEnvelope) {
        CEnvelopeTable& table = *set0.residualTable;
        // Table points at or above 8000 Hz are zeroed, since the high-band table covers that
        // range.
        for (int32_t i = 0; i < table.pointCount(); ++i)
            if (table.GridTime(i) >= 8000.0 / 22050.0)
                table.SetValue(i, 0.0f);
        const bool excitation = contentFlags & FRM_EXCITATION_0;
        for (int k = k0; k < kHighBandSize; ++k) {
            const double x = k / 511.0;
            const double f = 22050.0 * x;
            const double e = excitation ? set0.slopeDepth * (std::exp(f * set0.slope) - 1.0) : 0.0;
            // dB level at bin k: the envelope value minus the set-0 gain and its exponential slope
            // term, plus amplitudeLevel. LevelLinear then turns it to linear.
            const double v = spectralEnvelope->ValueAt(x) - (set0.gain + e) + amplitudeLevel;
            highBand[size_t(k)] = LevelLinear(v);
        }
        // Set 1 takes set 0's excitation parameters.
        resonanceSets[1].gain = set0.gain;
        resonanceSets[1].slope = set0.slope;
        resonanceSets[1].slopeDepth = set0.slopeDepth;
    }

    // d. Resonances from 8000 Hz up are replaced by the high-band table.
    if (contentFlags & FRM_RESONANCES_0) {
        // The first set-0 resonance at or above 8000 Hz and every one after it are released, and
        // the count is cut there. If none qualifies, the count is unchanged.
        int j0 = set0.resonanceCount;
        for (int i = 0; i < set0.resonanceCount; ++i) {
            if (set0.resonances[size_t(i)]->Frequency() >= 8000.0) {
                j0 = i;
                break;
            }
        }
        for (int i = j0; i < set0.resonanceCount; ++i)
            set0.resonances[size_t(i)].reset();
        set0.resonanceCount = j0;
    }
}

}  // namespace cx
