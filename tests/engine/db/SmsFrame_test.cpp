/*
 * Checks how CSmsFrame reads "FRM " chunk bodies, allocates, frees and copies its content groups,
 * and how CSmsHighBand stores its 512 levels. Each read test builds a body with Head (lead word,
 * time, content flags), then appends the group payloads in the order Read consumes them. ReadFrame
 * wraps that body into a one-chunk memory file. The stream's fileId and the frame's owner tag
 * decide how the body is interpreted and which post-read processing runs. ModelFrame gives the
 * body shared by the owner-dependent tests. The allocation tests call AllocSinusoids, Allocate,
 * AllocResonances, AllocSetPoints, Free and CopyTo directly on fresh frames.
 */
#include "engine/db/SmsFrame.h"

#include "engine/db/ChunkFactory.h"
#include "engine/db/ChunkStream.h"
#include "engine/db/ChunkBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace cx {
namespace {

using cxtest::Bytes;
using cxtest::PutF32;
using cxtest::PutU32;

// Signed counts go out as their two's-complement bit pattern, so -1 is written as 0xFFFFFFFF and
// the corrupt-count cases can store negative values.
void PutI32(Bytes& b, int32_t v) { PutU32(b, uint32_t(v)); }
void PutF64(Bytes& b, double v)
{
    // bit_cast keeps the exact IEEE-754 bits, so the reader gets back the same double and not a
    // rounded conversion.
    const uint64_t u = std::bit_cast<uint64_t>(v);
    // Low word first, then high word. Swapping the two halves would make the reader assemble a
    // different double.
    PutU32(b, uint32_t(u));
    PutU32(b, uint32_t(u >> 32));
}

// The fixed start of every "FRM " body: lead word, time, content flags.
Bytes Head(uint32_t flags, double time = 0.5)
{
    Bytes b;
    // The lead word comes back unchanged as frame.leadWord, which EightBitSinusoidsDecode checks.
    PutU32(b, 0xABCD);
    PutF64(b, time);
    PutU32(b, flags);
    return b;
}

// Reads one "FRM " chunk whose body is given into the frame.
int ReadFrame(CSmsFrame& frame, const Bytes& body, uint32_t fileId = ChunkTag("SMS2"))
{
    // The body becomes one complete "FRM " chunk with its header, so Read sees the same framing as
    // in a real file.
    cxtest::MemoryFile file(cxtest::Chunk("FRM ", body));
    CChunkStream stream(file.get(), 0);
    // fileId is the container tag the frame reads under. OlderFilesStoreNoSlopeDepth passes "FORM"
    // to get the layout without a slope depth.
    stream.fileId = fileId;
    // Returns Read's code: 0 on success, FRM_CORRUPT for a refused body.
    return frame.Read(stream);
}

// A float breakpoint table "ENV " chunk with the given points (normalised times, dB values).
Bytes TableEnv(const std::vector<std::pair<float, float>>& points, float lo = -200, float hi = 200)
{
    Bytes data;
    // Each point adds 8 bytes, a float32 time followed by a float32 value.
    for (auto [t, v] : points) {
        PutF32(data, t);
        PutF32(data, v);
    }
    // lo and hi are the envelope's value range. The default of -200 to 200 covers every dB value
    // ModelFrame stores.
    return cxtest::EnvChunk((1u << 16) | (1u << 17) | (1u << 18), lo, hi, 0.0f, data);
}

// A 736-value evenly spaced table, all at one value.
Bytes FlatTable(float value)
{
    Bytes data;
    for (int i = 0; i < 736; ++i) {
        // Times i / 735 run from 0.0 at i = 0 to exactly 1.0 at i = 735, so the 736 points span
        // the whole normalised range.
        PutF32(data, float(i / 735.0));
        PutF32(data, value);
    }
    // This differs from TableEnv's chunk only by the extra 1 << 20 flag bit.
    return cxtest::EnvChunk((1u << 16) | (1u << 17) | (1u << 18) | (1u << 20), -200, 200, 0.0f, data);
}

// With FRM_SINUSOID_BYTES every value is one byte. Amplitude byte 255 means no amplitude in both
// modes and byte 0 reads -100. Byte 254 reads 0 without FRM_AMPLITUDE_LEVEL and 100 with it.
TEST(SmsFrameRead, EightBitSinusoidsDecode)
{
    struct Case {
        uint32_t extra;
        uint8_t amplitudeByte;
        float amplitude;
    } cases[] = {
        {0, 255, kNoAmplitude}, {FRM_AMPLITUDE_LEVEL, 255, kNoAmplitude}, {0, 0, -100.0f},
        {FRM_AMPLITUDE_LEVEL, 0, -100.0f}, {0, 254, 0.0f}, {FRM_AMPLITUDE_LEVEL, 254, 100.0f},
    };
    for (const Case& c : cases) {
        const uint32_t flags = FRM_SINUSOID_BYTES | FRM_AMPLITUDES | FRM_FREQUENCIES | FRM_PHASES | c.extra;
        Bytes body = Head(flags);
        PutI32(body, 2);
        // Frequency byte 0 reads 0.0 and byte 255 reads 1 + 255 / 127.5 = 3.0.
        body.insert(body.end(), {0, 255});               // frequencies
        body.insert(body.end(), {c.amplitudeByte, 127}); // amplitudes
        // Phase byte 255 reads a full turn, 2π.
        body.insert(body.end(), {0, 255});               // phases
        // The amplitude level float comes after all three byte arrays.
        if (c.extra)
            PutF32(body, -20.0f);
        CSmsFrame frame;
        ASSERT_EQ(ReadFrame(frame, body), 0);
        SCOPED_TRACE(int(c.amplitudeByte));
        EXPECT_EQ(frame.sinusoidCount, 2);
        EXPECT_FLOAT_EQ(frame.amplitudes[0], c.amplitude);
        EXPECT_FLOAT_EQ(frame.frequencies[0], 0.0f);
        EXPECT_FLOAT_EQ(frame.frequencies[1], 1.0f + 255 / 127.5f);
        EXPECT_FLOAT_EQ(frame.phases[1], float(2 * std::numbers::pi));
        EXPECT_EQ(frame.leadWord, 0xABCDu);
        EXPECT_EQ(frame.time, 0.5);
    }
}

// With FRM_RESIDUAL_BYTES and both residual groups, each value after the count is one byte.
// Magnitude 255 is kNoAmplitude, 0 is -100 and 254 is 0. Phase byte 127 stays positive, while 128
// maps to 128·2π/255 − 2π, just below zero.
TEST(SmsFrameRead, ResidualBytesAndFloats)
{
    Bytes body = Head(FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES | FRM_RESIDUAL_BYTES);
    PutI32(body, 3);
    body.insert(body.end(), {255, 0, 254});  // magnitudes
    body.insert(body.end(), {127, 128, 0});  // phases
    CSmsFrame frame;
    ASSERT_EQ(ReadFrame(frame, body), 0);
    ASSERT_EQ(frame.residualCount, 3);
    EXPECT_EQ(frame.residualMagnitudes[0], kNoAmplitude);
    EXPECT_FLOAT_EQ(frame.residualMagnitudes[1], -100.0f);
    EXPECT_FLOAT_EQ(frame.residualMagnitudes[2], 0.0f);
    EXPECT_GT(frame.residualPhases[0], 0.0f);
    EXPECT_FLOAT_EQ(frame.residualPhases[1], float(128 * 2 * std::numbers::pi / 255 - 2 * std::numbers::pi));
    EXPECT_LT(frame.residualPhases[1], 0.0f);

    // Magnitudes alone are always float32.
    Bytes only = Head(FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_BYTES);
    PutI32(only, 2);
    PutF32(only, -12.5f);
    PutF32(only, 3.0f);
    CSmsFrame f2;
    ASSERT_EQ(ReadFrame(f2, only), 0);
    EXPECT_EQ(f2.residualMagnitudes[0], -12.5f);
    EXPECT_EQ(f2.residualMagnitudes[1], 3.0f);
}

// The cases fit 1200·log2(f/440): 440 Hz gives 0 cents and 880 Hz gives 1200. Zero and negative Hz
// become kUnvoicedPitch, and a value already flagged as cents is kept. The cents flag is set after
// every read.
TEST(SmsFrameRead, PitchAlwaysEndsInCents)
{
    struct Case {
        uint32_t extra;
        float stored;
        float cents;
    } cases[] = {{0, 440.0f, 0.0f}, {0, 880.0f, 1200.0f}, {0, 0.0f, kUnvoicedPitch}, {0, -5.0f, kUnvoicedPitch},
                 {FRM_PITCH_IN_CENTS, 350.0f, 350.0f}};
    for (const Case& c : cases) {
        Bytes body = Head(FRM_PITCH | c.extra);
        PutF32(body, c.stored);
        CSmsFrame frame;
        ASSERT_EQ(ReadFrame(frame, body), 0);
        EXPECT_TRUE(frame.contentFlags & FRM_PITCH_IN_CENTS);
        EXPECT_NEAR(frame.pitch, c.cents, 1e-3) << c.stored;
    }
}

// FRM_COMPACT_RESONANCES stores each resonance as three uint32 codes for frequency, gain and
// bandwidth. Frequency code 65535 gives 22050 Hz and 1000 gives 1000·22050/65535 ≈ 336.46 Hz.
TEST(SmsFrameRead, CompactResonanceCodes)
{
    struct Case {
        uint32_t f, g, b;
        double frequency, gain, bandwidth;
    } cases[] = {
        {65535, 0xFFFE, 0xFFFF, 22050.0, 20.0, 1500.0},
        {1000, 0xFFFF, 1000, 336.4614328221561, 200.0, 22.88853284504463},
        {0, 0, 20000, 0.0, -200.0, 457.7706569},
        {2, 54613, 8738, 0.6729228656, 54613 * 0.0018311385103688218 - 100.0, 199.9999999},
    };
    Bytes body = Head(FRM_RESONANCES_1 | FRM_COMPACT_RESONANCES);
    PutI32(body, 4);
    for (const Case& c : cases) {
        PutU32(body, c.f);
        PutU32(body, c.g);
        PutU32(body, c.b);
    }
    // With the plain owner "NOTu" the frame keeps all four decoded resonances, including the one
    // at 22050 Hz. The flag FRM_RESONANCES_1 places them in set 1.
    CSmsFrame frame(ChunkTag("NOTu"));
    ASSERT_EQ(ReadFrame(frame, body), 0);
    const CSmsResonanceSet& set = frame.resonanceSets[1];
    ASSERT_EQ(set.resonanceCount, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(set.resonances[i]->Frequency(), cases[i].frequency, 1e-6);
        EXPECT_NEAR(set.resonances[i]->Gain(), cases[i].gain, 1e-6);
        // Expected bandwidths are limited to 20 to 1500 Hz, the range Bandwidth() reports within.
        EXPECT_NEAR(set.resonances[i]->Bandwidth(), std::clamp(cases[i].bandwidth, 20.0, 1500.0), 1e-6);
    }
}

// A frame with a set-0 excitation, resonances at 1000 and 9000 Hz, a spectral envelope with
// points at 15743 and 15900 Hz, and a set-0 residual table.
Bytes ModelFrame(uint32_t fileIdFlags = 0)
{
    // The payload follows the flag order Read uses: amplitude level, set-0 resonances, set-0
    // excitation, envelope chunk, residual table chunk.
    Bytes body = Head(FRM_RESONANCES_0 | FRM_EXCITATION_0 | FRM_SPECTRAL_ENVELOPE | FRM_RESIDUAL_TABLE_0 |
                      FRM_AMPLITUDE_LEVEL | fileIdFlags);
    PutF32(body, -6.0f);  // amplitude level
    PutI32(body, 2);
    for (double f : {1000.0, 9000.0}) {
        // Each resonance is three doubles: frequency, gain, bandwidth.
        PutF64(body, f);
        PutF64(body, -10.0);
        PutF64(body, 100.0);
    }
    PutF32(body, -3.0f);    // gain
    PutF32(body, 2.0f);     // slope depth
    PutF32(body, -0.001f);  // slope
    // The excitation holds no resonances, so the envelope chunk follows right after this count.
    PutI32(body, 0);
    // Times are Hz divided by 22050, so 9000 Hz is about 0.408. The two points at 15743 and 15900
    // Hz straddle the band correction that PostReadProcessingWithoutOwner checks.
    cxtest::PutBytes(body, TableEnv({{0.0f, -20.0f}, {float(9000 / 22050.0), -30.0f},
                                     {float(15743 / 22050.0), -40.0f}, {float(15900 / 22050.0), -40.0f},
                                     {1.0f, -60.0f}}));
    cxtest::PutBytes(body, FlatTable(5.0f));
    return body;
}

// For a plain owner, Read drops the spectral envelope and residual table, clears their flags and
// skips both resonance dropping and the high band. Its band stays all zeros.
TEST(SmsFrameRead, PlainOwnersSkipModelContent)
{
    CSmsFrame plain(ChunkTag("NOTu"));
    ASSERT_EQ(ReadFrame(plain, ModelFrame()), 0);
    EXPECT_FALSE(plain.contentFlags & FRM_SPECTRAL_ENVELOPE);
    EXPECT_FALSE(plain.contentFlags & FRM_RESIDUAL_TABLE_0);
    EXPECT_EQ(plain.spectralEnvelope, nullptr);
    EXPECT_EQ(plain.resonanceSets[0].resonanceCount, 2);  // the 9000 Hz resonance stays
    EXPECT_FALSE(plain.highBand.held());  // a table of zeros takes no memory
    EXPECT_EQ(plain.highBand[300], 0.0);

    // These six owner tags count as plain; "VIBu" and tag 0 do not.
    for (uint32_t tag : {ChunkTag("STAp"), ChunkTag("VIBp"), ChunkTag("NOTu"), ChunkTag("NTNp"),
                         ChunkTag("NATp"), ChunkTag("NRLp")})
        EXPECT_TRUE(CSmsFrame::IsPlainOwner(tag)) << tag;
    EXPECT_FALSE(CSmsFrame::IsPlainOwner(ChunkTag("VIBu")));
    EXPECT_FALSE(CSmsFrame::IsPlainOwner(0));
}

TEST(SmsFrameRead, ReadingBuildsNoResonanceTable)
{
    // RowsBuilt is read before and after the frame is read, so any resonance rows built while
    // reading would show as a difference.
    const int rows = CResonance::RowsBuilt();
    CSmsFrame frame;
    ASSERT_EQ(ReadFrame(frame, ModelFrame()), 0);
    ASSERT_GT(frame.resonanceSets[0].resonanceCount, 0);
    EXPECT_EQ(CResonance::RowsBuilt(), rows);
}

TEST(SmsHighBand, TakesMemoryOnlyForValuesOtherThanZero)
{
    CSmsHighBand band;
    // Reads go through the const reference, which uses the const operator[] and const iteration,
    // and the test expects these never to allocate.
    const CSmsHighBand& reader = band;
    EXPECT_FALSE(band.held());
    EXPECT_EQ(band.size(), size_t(kHighBandSize));
    EXPECT_EQ(reader[511], 0.0);
    double sum = 0.0;
    for (double level : reader)
        sum += level;
    EXPECT_EQ(sum, 0.0);
    EXPECT_FALSE(band.held());  // reading never allocates

    // Filling an unheld band with zeros keeps it unheld.
    band.fill(0.0);
    EXPECT_FALSE(band.held());
    // A nonzero write through the non-const operator[] allocates the storage.
    band[7] = 2.5;
    ASSERT_TRUE(band.held());
    EXPECT_EQ(reader[7], 2.5);
    EXPECT_EQ(reader[8], 0.0);

    // Copies are deep, and a copy of zeros frees the destination.
    CSmsHighBand copy = band;
    copy[7] = 4.0;
    EXPECT_EQ(reader[7], 2.5);
    CSmsHighBand empty;
    // Assigning an unheld band makes the destination unheld too, and it then reads zeros again.
    copy = empty;
    EXPECT_FALSE(copy.held());
    EXPECT_EQ(copy[7], 0.0);
    copy = band;
    EXPECT_EQ(copy[7], 2.5);

    // fill: zeros hand the memory back; -0.0 and other values are kept as written.
    band.fill(0.0);
    EXPECT_FALSE(band.held());
    // -0.0 compares equal to 0.0 but still counts as a value to keep, so the band holds storage
    // and signbit shows the sign survived.
    band.fill(-0.0);
    ASSERT_TRUE(band.held());
    EXPECT_TRUE(std::signbit(reader[3]));
    band.fill(1.5);
    // Non-const iteration writes through held storage: 1.5 doubled reads back as 3.0 at both ends.
    for (double& level : band)
        level *= 2.0;
    EXPECT_EQ(reader[0], 3.0);
    EXPECT_EQ(reader[511], 3.0);
}

TEST(SmsFrameRead, PostReadProcessingWithoutOwner)
{
    CSmsFrame frame;
    ASSERT_EQ(ReadFrame(frame, ModelFrame()), 0);
    const CSmsResonanceSet& set0 = frame.resonanceSets[0];
    EXPECT_EQ(set0.resonanceCount, 1);  // resonances from 8000 Hz up are dropped
    EXPECT_EQ(set0.resonances[1], nullptr);

    // Band correction: 15743 Hz lowered by 13 dB, 15900 Hz not; 9000 Hz (below 10 kHz, just
    // before the lowered point) takes the lowered value.
    const CEnvelope& env = *frame.spectralEnvelope;
    ASSERT_EQ(env.pointCount(), 5);
    // The 15743 Hz point goes from -40 to -40 − 13 = -53 dB.
    EXPECT_FLOAT_EQ(env.Point(2).value, -53.0f);
    EXPECT_FLOAT_EQ(env.Point(3).value, -40.0f);
    EXPECT_FLOAT_EQ(env.Point(1).value, -53.0f);

    // The residual table is cleared from 8000 Hz up; below it keeps its values.
    const CEnvelopeTable& table = *set0.residualTable;
    // The residual table's range is -100 to 10 here, whatever the -200 to 200 range of the source
    // chunk.
    EXPECT_EQ(table.minimum(), -100.0f);
    EXPECT_EQ(table.maximum(), 10.0f);
    // Time 0.1 is 2205 Hz, below 8000 Hz, so it keeps 5.0. Time 0.5 is 11025 Hz and is cleared.
    EXPECT_EQ(table.ValueAt(0.1), 5.0);
    EXPECT_EQ(table.ValueAt(0.5), 0.0);

    // High band from k = 185: envelope less excitation plus the level.
    EXPECT_TRUE(frame.highBand.held());
    EXPECT_EQ(frame.highBand[184], 0.0);
    for (int k : {185, 300, 511}) {
        // Bin k maps to k/511 of 22050 Hz: k = 185 is about 7983 Hz and k = 184 about 7940 Hz, so
        // the high band starts just below 8000 Hz.
        const double x = k / 511.0, f = 22050 * x;
        // The excitation curve, gain + slopeDepth·(exp(f·slope) − 1), is subtracted from the
        // envelope, and the amplitude level of -6 dB is added.
        const double v = env.ValueAt(x) - (-3.0 + 2.0 * (std::exp(f * -0.001f) - 1)) + -6.0;
        // The dB result becomes a linear level scaled by 32768, checked to a relative tolerance of
        // 1e-6.
        EXPECT_NEAR(frame.highBand[k], 32768 * std::pow(10.0, v / 20), 1e-6 * frame.highBand[k]) << k;
    }
    // The excitation was read under FRM_EXCITATION_0, yet the test expects its gain, slope depth
    // and slope in resonanceSets[1].
    EXPECT_EQ(frame.resonanceSets[1].gain, -3.0f);
    EXPECT_EQ(frame.resonanceSets[1].slopeDepth, 2.0f);
    EXPECT_EQ(frame.resonanceSets[1].slope, -0.001f);
}

// Under fileId "FORM" the excitation stores only gain and slope before its count. slopeDepth keeps
// 10000, and the one excitation resonance follows as three doubles.
TEST(SmsFrameRead, OlderFilesStoreNoSlopeDepth)
{
    Bytes body = Head(FRM_EXCITATION_1);
    PutF32(body, -3.0f);    // gain
    PutF32(body, -0.002f);  // slope
    PutI32(body, 1);
    PutF64(body, 500.0);
    PutF64(body, -6.0);
    PutF64(body, 80.0);
    CSmsFrame frame(ChunkTag("NOTu"));
    ASSERT_EQ(ReadFrame(frame, body, ChunkTag("FORM")), 0);
    const CSmsResonanceSet& set = frame.resonanceSets[1];
    EXPECT_EQ(set.gain, -3.0f);
    EXPECT_EQ(set.slopeDepth, 10000.0f);
    EXPECT_EQ(set.slope, -0.002f);
    ASSERT_EQ(set.excitationResonanceCount, 1);
    EXPECT_EQ(set.excitationResonance->Frequency(), 500.0);
}

TEST(SmsFrameRead, ZeroSinusoidsKeepTheAuxArrays)
{
    // FRM_AUX_ARRAYS is read after the sinusoid groups, so a zero sinusoid count must not stop the
    // aux counts and words from being read.
    Bytes body = Head(FRM_AMPLITUDES | FRM_FREQUENCIES | FRM_PHASES | FRM_AUX_ARRAYS);
    PutI32(body, 0);
    // Aux count 2 is followed by four words, and auxA2[1] reads the last of them, 4.
    PutI32(body, 2);  // aux A
    for (uint32_t v : {1u, 2u, 3u, 4u})
        PutU32(body, v);
    PutI32(body, 0);  // aux B
    CSmsFrame frame;
    ASSERT_EQ(ReadFrame(frame, body), 0);
    // A zero sinusoid count clears every sinusoid flag and leaves the arrays empty.
    EXPECT_EQ(frame.contentFlags & FRM_SINUSOID_GROUP, 0u);
    EXPECT_TRUE(frame.contentFlags & FRM_AUX_ARRAYS);
    EXPECT_TRUE(frame.amplitudes.empty());
    ASSERT_EQ(frame.auxCountA, 2);
    EXPECT_EQ(frame.auxA2[1], 4u);
}

TEST(SmsFrameRead, CorruptFramesAreRefused)
{
    // Each record is three doubles. records may be fewer than count, which gives a truncated body.
    auto resonances = [](int32_t count, int records) {
        Bytes b = Head(FRM_RESONANCES_0);
        PutI32(b, count);
        for (int i = 0; i < records * 3; ++i)
            PutF64(b, 100.0);
        return b;
    };
    auto excitation = [](int32_t count) {
        Bytes b = Head(FRM_EXCITATION_0);
        PutF32(b, 0);
        PutF32(b, 0);
        PutF32(b, 0);
        PutI32(b, count);
        for (int i = 0; i < 6; ++i)
            PutF64(b, 100.0);
        return b;
    };
    // The count of 1000 promises 4000 bytes of amplitudes, but only one float follows.
    Bytes truncated = Head(FRM_AMPLITUDES);
    PutI32(truncated, 1000);
    PutF32(truncated, 1.0f);
    Bytes negativeResidual = Head(FRM_RESIDUAL_MAGNITUDES);
    PutI32(negativeResidual, -4);
    Bytes huge = Head(FRM_SAMPLES);
    PutI32(huge, 0x7FFFFFFF);
    Bytes notEnvelope = Head(FRM_SPECTRAL_ENVELOPE);
    cxtest::PutBytes(notEnvelope, cxtest::Chunk("ARR ", Bytes(12, 0)));
    // The refused bodies are: 26 resonances (25 is the most); negative resonance and excitation
    // counts; an excitation count of 2; a truncated amplitude array; a negative residual count; a
    // sample count of 0x7FFFFFFF; an "ARR " chunk where the envelope belongs; and 3 bytes, too
    // short for the head.
    const Bytes cases[] = {resonances(26, 26), resonances(-1, 0), excitation(2), excitation(-1),
                           truncated,          negativeResidual,  huge,          notEnvelope,
                           Bytes{1, 2, 3}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        CSmsFrame frame;
        EXPECT_EQ(ReadFrame(frame, cases[i]), FRM_CORRUPT) << "case " << i;
        // A refused read leaves the frame's flags and resonance count at zero, with nothing
        // half-read kept.
        EXPECT_EQ(frame.contentFlags, 0u) << "case " << i;
        EXPECT_EQ(frame.resonanceSets[0].resonanceCount, 0);
    }
    // A full set of 25 is fine.
    CSmsFrame full;
    EXPECT_EQ(ReadFrame(full, resonances(25, 25)), 0);
    EXPECT_EQ(full.resonanceSets[0].resonanceCount, 25);

    // No file: nothing read.
    CChunkStream none;
    CSmsFrame frame;
    EXPECT_EQ(frame.ReadBody(none), FRM_NO_FILE);
}

TEST(SmsFrameRead, FactoryCreatesFrames)
{
    // The factory maps the "FRM " tag to a CSmsFrame.
    auto chunk = ChunkFactory::Instance().Create(ChunkTag("FRM "));
    ASSERT_NE(dynamic_cast<CSmsFrame*>(chunk.get()), nullptr);
    CSmsFrame frame;
    EXPECT_EQ(frame.Tag(), ChunkTag("FRM "));
    EXPECT_EQ(frame.ownerTag, 0u);
    // Defaults of a new frame: amplitude level -200, byteField -1, set-1 gain 10000 and no owner.
    EXPECT_EQ(frame.amplitudeLevel, -200.0f);
    EXPECT_EQ(frame.byteField, -1);
    EXPECT_EQ(frame.resonanceSets[1].gain, 10000.0f);
}

TEST(SmsFrameAllocate, SinusoidGrowthKeepsValues)
{
    CSmsFrame frame;
    // The last argument 1 asks for fresh values to be cleared, which the test expects to give
    // kNoAmplitude.
    ASSERT_EQ(frame.AllocSinusoids(2, FRM_AMPLITUDES, 1), 0);
    EXPECT_EQ(frame.amplitudes[1], kNoAmplitude);  // fresh with clear: none
    frame.amplitudes = {-3.0f, -4.0f};
    ASSERT_EQ(frame.AllocSinusoids(4, FRM_AMPLITUDES | FRM_FREQUENCIES, 1), 0);
    ASSERT_EQ(frame.sinusoidCount, 4);
    EXPECT_EQ(frame.amplitudes[0], -3.0f);
    EXPECT_EQ(frame.amplitudes[1], -4.0f);
    EXPECT_EQ(frame.amplitudes[3], 0.0f);  // grown tail: 0 dB, not none
    EXPECT_EQ(frame.frequencies.size(), 4u);
    EXPECT_TRUE(frame.Has(FRM_AMPLITUDES | FRM_FREQUENCIES));
    // Held arrays alone that do not grow change nothing; a new array sets the count.
    ASSERT_EQ(frame.AllocSinusoids(3, FRM_AMPLITUDES, 0), 0);
    EXPECT_EQ(frame.sinusoidCount, 4);
    // FRM_PHASES is new, so its allocation sets the count to 3 even though that is lower than 4.
    // The held amplitudes keep their values.
    ASSERT_EQ(frame.AllocSinusoids(3, FRM_PHASES, 1), 0);
    EXPECT_EQ(frame.sinusoidCount, 3);
    EXPECT_EQ(frame.phases[2], 0.0f);
    EXPECT_EQ(frame.amplitudes[0], -3.0f);

    CSmsFrame empty;
    CSmsAllocRequest bad;
    bad.contentMask = FRM_PHASES;
    bad.sinusoidCount = -1;
    // A negative sinusoid count gives FRM_BAD_SINUSOID_COUNT, a negative residual count gives
    // FRM_BAD_RESIDUAL_COUNT, and a sample count of 1 << 30 gives FRM_BAD_SAMPLE_COUNT.
    EXPECT_EQ(empty.Allocate(bad, 1), FRM_BAD_SINUSOID_COUNT);
    bad = {};
    bad.contentMask = FRM_RESIDUAL_PHASES;
    bad.residualCount = -1;
    EXPECT_EQ(empty.Allocate(bad, 1), FRM_BAD_RESIDUAL_COUNT);
    bad = {};
    bad.contentMask = FRM_SAMPLES;
    bad.sampleCount = 1 << 30;
    EXPECT_EQ(empty.Allocate(bad, 1), FRM_BAD_SAMPLE_COUNT);
}

TEST(SmsFrameAllocate, ResidualGrowthKeepsTheHeldArray)
{
    // Growing while one residual bit is new must keep the array that is held.
    CSmsFrame frame;
    CSmsAllocRequest rq;
    rq.contentMask = FRM_RESIDUAL_MAGNITUDES;
    rq.residualCount = 3;
    ASSERT_EQ(frame.Allocate(rq, 1), 0);
    frame.residualMagnitudes = {-1.0f, -2.0f, -3.0f};
    rq.contentMask = FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES;
    rq.residualCount = 5;
    ASSERT_EQ(frame.Allocate(rq, 1), 0);
    ASSERT_TRUE(frame.Has(FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES));
    ASSERT_EQ(frame.residualCount, 5);
    ASSERT_EQ(frame.residualMagnitudes.size(), 5u);
    ASSERT_EQ(frame.residualPhases.size(), 5u);
    EXPECT_EQ(frame.residualMagnitudes[2], -3.0f);
    // The grown tail reads 0, and the first three values are kept.
    EXPECT_EQ(frame.residualMagnitudes[4], 0.0f);
    // A held array alone is grown too when the count rises.
    rq.contentMask = FRM_RESIDUAL_PHASES;
    rq.residualCount = 9;
    // With clear 0, both held residual arrays still grow to at least 9.
    ASSERT_EQ(frame.Allocate(rq, 0), 0);
    EXPECT_EQ(frame.residualCount, 9);
    EXPECT_GE(frame.residualMagnitudes.size(), 9u);
    EXPECT_GE(frame.residualPhases.size(), 9u);
}

TEST(SmsFrameAllocate, SetsEnvelopesAndFree)
{
    CSmsFrame frame;
    CSmsAllocRequest rq;
    rq.contentMask = FRM_SPECTRAL_ENVELOPE | FRM_RESONANCES_0 | FRM_EXCITATION_1 | FRM_RESIDUAL_TABLE_0 |
                     FRM_EXTRA_BLOCK | FRM_RESONANCES_1;
    rq.resonanceCount[0] = 40;
    rq.resonanceCount[1] = 0;
    rq.excitationCount[1] = 3;
    ASSERT_EQ(frame.Allocate(rq, 1), 0);
    // The request for 40 resonances is limited to 25, and the last slot holds an object.
    EXPECT_EQ(frame.resonanceSets[0].resonanceCount, 25);
    EXPECT_NE(frame.resonanceSets[0].resonances[24], nullptr);
    EXPECT_FALSE(frame.contentFlags & FRM_RESONANCES_1);  // a count below 1 holds no resonances
    // The request for 3 excitation resonances is limited to 1.
    EXPECT_EQ(frame.resonanceSets[1].excitationResonanceCount, 1);
    ASSERT_NE(frame.resonanceSets[0].residualTable, nullptr);
    // A new residual table has two points and a maximum of 10.
    EXPECT_EQ(frame.resonanceSets[0].residualTable->pointCount(), 2);
    EXPECT_EQ(frame.resonanceSets[0].residualTable->maximum(), 10.0f);
    ASSERT_NE(frame.spectralEnvelope, nullptr);

    // Shrinking the resonances deletes the objects beyond the count.
    ASSERT_EQ(frame.AllocResonances(0, 3, 0), 0);
    EXPECT_EQ(frame.resonanceSets[0].resonanceCount, 3);
    EXPECT_EQ(frame.resonanceSets[0].resonances[3], nullptr);

    // Free with keep: the envelope is reset to its two default points, not deleted.
    frame.spectralEnvelope->SetValueAt(0.5, 7.0f);
    ASSERT_EQ(frame.Free(FRM_SPECTRAL_ENVELOPE | FRM_RESIDUAL_TABLE_0, 1), 0);
    ASSERT_NE(frame.spectralEnvelope, nullptr);
    EXPECT_EQ(frame.spectralEnvelope->pointCount(), 2);
    EXPECT_FALSE(frame.contentFlags & FRM_SPECTRAL_ENVELOPE);
    EXPECT_NE(frame.resonanceSets[0].residualTable, nullptr);
    // Without keep everything goes.
    ASSERT_EQ(frame.Free(FRM_CONTENT_MASK, 0), 0);
    EXPECT_EQ(frame.contentFlags, 0u);
    EXPECT_EQ(frame.resonanceSets[0].resonances[0], nullptr);
    EXPECT_EQ(frame.extraBlock, nullptr);
}

// A composed frame drops its excitation resonance but keeps the excitation's values; asking
// for the resonance again brings it back, the values untouched.
TEST(SmsFrameAllocate, ExcitationResonanceReturnsToAFrameHoldingTheExcitation)
{
    CSmsFrame frame;
    ASSERT_EQ(frame.AllocSetPoints(0, 1, 1), 0);
    CSmsResonanceSet& set = frame.resonanceSets[0];
    set.gain = -12.0f;
    set.slope = -0.0003f;
    ASSERT_EQ(set.excitationResonanceCount, 1);
    // AllocSetPoints(0, 0, 0) removes the excitation resonance but keeps the FRM_EXCITATION_0 flag
    // and the set's gain and slope.
    ASSERT_EQ(frame.AllocSetPoints(0, 0, 0), 0);
    EXPECT_EQ(set.excitationResonanceCount, 0);
    EXPECT_TRUE(frame.Has(FRM_EXCITATION_0));

    ASSERT_EQ(frame.AllocSetPoints(0, 1, 1), 0);
    EXPECT_EQ(set.excitationResonanceCount, 1);
    ASSERT_NE(set.excitationResonance, nullptr);
    EXPECT_EQ(set.gain, -12.0f);
    EXPECT_EQ(set.slope, -0.0003f);
}

TEST(SmsFrameCopy, CopiesTheMaskedGroups)
{
    CSmsFrame src;
    ASSERT_EQ(src.AllocSinusoids(3, FRM_AMPLITUDES | FRM_FREQUENCIES, 1), 0);
    src.amplitudes = {-1, -2, -3};
    src.frequencies = {100, 200, 300};
    ASSERT_EQ(src.AllocResonances(0, 2, 0), 0);
    // Set(2000, -7, 150) gives frequency, gain and bandwidth, and the copy is checked for the
    // frequency.
    src.resonanceSets[0].resonances[1]->Set(2000, -7, 150);
    src.resonanceSets[1].gain = -4.0f;
    src.highBand[200] = 123.0;
    src.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
    src.pitch = 100.0f;
    src.time = 3.0;

    CSmsFrame dst;
    // FRM_CONTENT_MASK copies sinusoid arrays, resonance objects, set gains, the high band, pitch
    // and the cents flag. The last argument 0 leaves the time out.
    ASSERT_EQ(src.CopyTo(dst, FRM_CONTENT_MASK, 0), 0);
    EXPECT_EQ(dst.amplitudes, src.amplitudes);
    EXPECT_EQ(dst.frequencies, src.frequencies);
    EXPECT_EQ(dst.resonanceSets[0].resonances[1]->Frequency(), 2000.0);
    EXPECT_EQ(dst.resonanceSets[1].gain, -4.0f);
    EXPECT_EQ(dst.highBand[200], 123.0);
    EXPECT_EQ(dst.pitch, 100.0f);
    EXPECT_TRUE(dst.contentFlags & FRM_PITCH_IN_CENTS);
    EXPECT_EQ(dst.time, 0.0);  // not copied without copyTime
    // With copyTime 1 the time is copied even when only FRM_AMPLITUDES is masked.
    ASSERT_EQ(src.CopyTo(dst, FRM_AMPLITUDES, 1), 0);
    EXPECT_EQ(dst.time, 3.0);
}

}  // namespace
}  // namespace cx
