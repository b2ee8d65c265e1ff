/*
 * Checks that CEnvelope and CEnvelopeTable read envelope chunks, keep their bounds, write and
 * evaluate values, average them, track their default mark and morph with one another. Chunk tests
 * build bytes with EnvChunk, PutF32 and PutU16, pass them through ReadFrom into a CChunkStream and
 * then inspect the accessors. The other tests set up envelopes with Configure, mostly through the
 * Table helper, and then call SetValueAt, ValueAt, MeanValue or the morph methods. Every test
 * builds its own envelopes, so no state carries from one test to the next.
 */
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"

#include "engine/db/ChunkBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace cx;
using namespace cxtest;

namespace {

// Flag bits that the tests OR together into a chunk's flags word, with bit 0 marking a constant
// envelope. With neither kQ8 nor kQ16 set, values are 32-bit floats. The tests expect kTableAlt to
// give a table just as kTable does.
constexpr uint32_t kTable = 1u << 16, kReal = 1u << 17, kLinear = 1u << 18, kHold = 1u << 19, kEven = 1u << 20,
                   kQ8 = 1u << 21, kQ16 = 1u << 22, kTableAlt = 1u << 23;

// Works for both CEnvelope and CEnvelopeTable and returns the status from Read. mem is declared
// before the stream and lives until Read returns, so the stream never reads a buffer that is
// already gone.
template <class T>
int ReadFrom(T& chunk, const Bytes& bytes)
{
    MemoryFile mem(bytes);
    CChunkStream stream(mem.get(), 0);
    return chunk.Read(stream);
}

// A fresh linear table with real values over [lo, hi].
CEnvelope& Table(CEnvelope& e, float lo, float hi, float def, int n = 2, int even = 0)
{
    // The arguments after the bounds are the default, the count, the evenly-spaced flag and the
    // hold flag. The two 1s select real values and linear interpolation, which later read back as
    // valueMode() 1 and interpolation() 1.
    e.Configure(CEnvelope::kTable, 1, 1, lo, hi, def, n, even, 0);
    return e;
}

}  // namespace

// Runs every width (float, 16-bit, 8-bit), table or sample array, constant or not, six mode mixes
// and both table bits. For each case it encodes a body and checks what the envelope decodes.
TEST(Envelope, DecodesEveryFlagCombination)
{
    // min 0, max 10: a quantised q means 10 * q / 255 (8-bit) or 10 * q / 65535 (16-bit).
    const uint16_t q16[] = {0, 32768, 65535};
    // The quantised codes decode against the range 0..10. For example, 8-bit 51 gives 10 * 51 /
    // 255 = 2.0, and 16-bit 32768 gives about 5.00008.
    const uint8_t q8[] = {0, 51, 255};
    const float raw[] = {1.0f, 2.5f, 9.75f};
    for (uint32_t width : {4u, 2u, 1u})
        for (bool table : {false, true})
            for (bool constant : {false, true})
                for (uint32_t modes : {0u, kReal, kLinear, kReal | kLinear, kReal | kHold, kReal | kEven})
                    for (uint32_t tableBit : {kTable, kTableAlt}) {
                        // kTableAlt only matters together with a table, so the non-table runs skip
                        // it rather than repeat the kTable case.
                        if (!table && tableBit == kTableAlt)
                            continue;
                        uint32_t flags = modes | (table ? tableBit : 0) | (constant ? 1 : 0) |
                                         (width == 2 ? kQ16 : width == 1 ? kQ8 : 0);
                        SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
                        std::vector<float> values;
                        for (int i = 0; i < 3; ++i)
                            values.push_back(width == 4 ? raw[i] : width == 2 ? 10.0f * q16[i] / 65535.0f
                                                                              : 10.0f * q8[i] / 255.0f);
                        // A quantised table stores its times as 16-bit fractions taken from q16,
                        // so the middle time is 32768 / 65535 rather than exactly 0.5.
                        const double times[] = {0.0, width == 4 ? 0.5 : 32768 / 65535.0, 1.0};
                        Bytes data;
                        const int n = constant ? 1 : 3;
                        // A float table interleaves (time, value) pairs. A quantised table first
                        // writes all the 16-bit times and then all the values at the value width.
                        // A constant table takes the else branch and stores one bare value with no
                        // time.
                        if (table && !constant) {
                            for (int i = 0; i < n; ++i) {
                                if (width == 4) {
                                    PutF32(data, static_cast<float>(times[i]));
                                    PutF32(data, raw[i]);
                                } else {
                                    PutU16(data, q16[i]);
                                }
                            }
                            // This is the value block that follows the time block in quantised
                            // tables. Float tables already wrote their values inside the pairs.
                            for (int i = 0; i < n && width != 4; ++i)
                                width == 2 ? PutU16(data, q16[i]) : data.push_back(q8[i]);
                        } else {
                            for (int i = 0; i < n; ++i)
                                width == 4 ? PutF32(data, raw[i]) : width == 2 ? PutU16(data, q16[i])
                                                                                : data.push_back(q8[i]);
                        }
                        CEnvelope e;
                        // The chunk has minimum 0, maximum 10 and default 5. The default is never
                        // expected in any result, because every case stores its own values.
                        ASSERT_EQ(ReadFrom(e, EnvChunk(flags, 0.0f, 10.0f, 5.0f, data)), kChunkOk);
                        const bool real = modes & kReal;
                        EXPECT_EQ(e.representation(), table ? 3 : 2);
                        EXPECT_EQ(e.valueMode(), real ? 1 : 2);
                        EXPECT_EQ(e.interpolation(), (modes & kLinear) ? 1 : 2);
                        EXPECT_EQ(e.holdAtMinimum(), (modes & kHold) ? 1 : 0);
                        EXPECT_EQ(e.evenlySpaced(), (modes & kEven) ? 1 : 0);
                        // In integer mode a constant value is expected truncated toward zero. For
                        // example, 9.75 is stored as 9 and 5.00008 as 5.
                        auto stored = [&](float v) { return real ? v : std::trunc(v); };
                        // A constant table is expected as two points that both carry the single
                        // stored value.
                        if (constant && table) {
                            ASSERT_EQ(e.pointCount(), 2);
                            EXPECT_FLOAT_EQ(e.Point(0).value, stored(values[0]));
                            EXPECT_FLOAT_EQ(e.Point(1).value, stored(values[0]));
                        } else if (constant) {
                            ASSERT_EQ(e.sampleCount(), 1);
                            EXPECT_FLOAT_EQ(e.Sample(0), stored(values[0]));
                        } else if (table) {
                            // Stored entries are kept as they are, without rounding.
                            ASSERT_EQ(e.pointCount(), 3);
                            for (int i = 0; i < 3; ++i) {
                                EXPECT_NEAR(e.Point(i).time, times[i], 1e-6);
                                EXPECT_FLOAT_EQ(e.Point(i).value, values[static_cast<size_t>(i)]);
                            }
                        } else {
                            // A non-constant sample array is expected to keep every decoded value
                            // exactly, with no truncation in integer mode either.
                            ASSERT_EQ(e.sampleCount(), 3);
                            for (int i = 0; i < 3; ++i)
                                EXPECT_FLOAT_EQ(e.Sample(i), values[static_cast<size_t>(i)]);
                        }
                    }
}

TEST(Envelope, RefusesBodiesThatDoNotFitAndReadsNothingWithoutFile)
{
    // 16 bytes of zero body whose count field is then overwritten. Both envelope classes must
    // reject it as corrupt.
    Bytes tooLong = EnvChunk(kTable | kReal, 0.0f, 1.0f, 0.0f, Bytes(16, 0));
    tooLong[12] = 0xFF;  // N far beyond the chunk
    tooLong[13] = 0xFF;
    tooLong[14] = 0xFF;
    tooLong[15] = 0xFF;
    // An empty kReal envelope cut to 14 bytes, with byte 4 set to 14. Both classes must reject
    // this too.
    Bytes truncated = EnvChunk(kReal, 0.0f, 1.0f, 0.0f, {});
    truncated.resize(14);
    truncated[4] = 14;
    for (const Bytes& bytes : {tooLong, truncated}) {
        CEnvelope e;
        EXPECT_EQ(ReadFrom(e, bytes), kChunkCorrupt);
        CEnvelopeTable t;
        EXPECT_EQ(ReadFrom(t, bytes), kChunkCorrupt);
    }
    // A default-constructed stream has no file behind it, so ReadBody returns its own status
    // rather than a corrupt-chunk result.
    CChunkStream none;
    CEnvelope e;
    EXPECT_EQ(e.ReadBody(none), kEnvelopeReadNoFile);
}

TEST(Envelope, ConfigureClampsBoundsAndDefault)
{
    CEnvelope e;
    // The maximum 1 lies below the minimum 5, and the expected maximum is 5.
    e.Configure(CEnvelope::kTable, 1, 1, 5.0f, 1.0f, 5.0f, 2, 0, 0);
    EXPECT_EQ(e.maximum(), 5.0f);
    e.Configure(CEnvelope::kTable, 1, 1, 0.0f, 4.0f, 9.0f, 2, 0, 0);
    EXPECT_EQ(e.defaultValue(), 4.0f);
    // A default of -1 is below the minimum, yet it is expected to become 4, the maximum, just as
    // the default of 9 above the range does.
    e.Configure(CEnvelope::kTable, 1, 1, 0.0f, 4.0f, -1.0f, 2, 0, 0);
    EXPECT_EQ(e.defaultValue(), 4.0f);
    CEnvelope fresh;
    // The table has two points at times 0 and 1, both holding the default 3. ValueAt therefore
    // gives 3 at every time, including the times outside [0, 1].
    Table(fresh, 0.0f, 10.0f, 3.0f);
    ASSERT_EQ(fresh.pointCount(), 2);
    EXPECT_EQ(fresh.Point(0).time, 0.0);
    EXPECT_EQ(fresh.Point(1).time, 1.0);
    for (double t : {-1.0, 0.0, 0.3, 1.0, 2.0})
        EXPECT_EQ(fresh.ValueAt(t), 3.0);
    EXPECT_EQ(fresh.pointCapacity(), 25);
    CEnvelope kinds;
    // Kind 11 is refused. Kind 3 yields a sample array whose minimum is -200.
    EXPECT_EQ(kinds.SetupForKind(11), kChunkOutOfRange);
    EXPECT_EQ(kinds.SetupForKind(3), kChunkOk);
    EXPECT_TRUE(kinds.IsSampleArray());
    EXPECT_EQ(kinds.minimum(), -200.0f);
}

TEST(Envelope, SetValueAtCases)
{
    // Evenly spaced table 0, 1/3, 2/3, 1 of value 0: writing at 0.5 inserts a point.
    CEnvelope e;
    Table(e, -10.0f, 10.0f, 0.0f, 4, 1);
    ASSERT_EQ(e.evenlySpaced(), 1);
    // 0.5 falls between the points at 1/3 and 2/3, so a new point goes in at index 2. Because the
    // times are no longer a regular grid, the envelope stops being evenly spaced.
    e.SetValueAt(0.5, 7.0f);
    EXPECT_EQ(e.pointCount(), 5);
    EXPECT_EQ(e.evenlySpaced(), 0);
    EXPECT_EQ(e.Point(2).time, 0.5);
    // Writing at a time that already has a point changes that point's value and adds no new point.
    e.SetValueAt(0.5, 8.0f);
    EXPECT_EQ(e.pointCount(), 5);
    EXPECT_EQ(e.Point(2).value, 8.0f);
    e.SetValueAt(0.9, 99.0f);  // beyond the second-last point: inserted before the last, clamped
    EXPECT_EQ(e.pointCount(), 6);
    EXPECT_EQ(e.Point(4).time, 0.9);
    EXPECT_EQ(e.Point(4).value, 10.0f);
    // A time before the first point or after the last one writes the value of that end point; here
    // that is index 0 or index 5.
    e.SetValueAt(-1.0, 1.0f);
    e.SetValueAt(4.0, 2.0f);
    EXPECT_EQ(e.Point(0).value, 1.0f);
    EXPECT_EQ(e.Point(5).value, 2.0f);
    // kWholeEnvelopeTime replaces all six points with two points that both hold the written value.
    e.SetValueAt(kWholeEnvelopeTime, 4.0f);
    ASSERT_EQ(e.pointCount(), 2);
    EXPECT_EQ(e.Point(0).value, 4.0f);
    EXPECT_EQ(e.Point(1).value, 4.0f);

    // Integer values: written values are truncated, a reset default is rounded.
    CEnvelope integer;
    integer.Configure(CEnvelope::kTable, 2, 1, 0.0f, 10.0f, 2.5f, 2, 0, 0);
    integer.SetValueAt(0.0, 2.9f);
    EXPECT_EQ(integer.Point(0).value, 2.0f);
    integer.Reset();
    EXPECT_EQ(integer.Point(0).value, 3.0f);

    // Sample array of 10 samples.
    CEnvelope s;
    // A sample array of 10 samples with default -1. Positions between samples interpolate: 2.5
    // gives 2.5. From position 9.5 onward, beyond the last sample, ValueAt returns the default -1.
    s.Configure(CEnvelope::kSampleArray, 1, 1, -100.0f, 100.0f, -1.0f, 10, 0, 0);
    for (int i = 0; i < 10; ++i)
        s.SetValueAt(i, static_cast<float>(i));
    EXPECT_EQ(s.ValueAt(9.4), 9.0);
    EXPECT_EQ(s.ValueAt(9.5), -1.0);
    EXPECT_EQ(s.ValueAt(2.5), 2.5);
    // Writing past the end grows the array to 13 samples. The gap samples 10 and 11 are filled
    // with 0, not with the default -1.
    s.SetValueAt(12.0, 5.0f);
    ASSERT_EQ(s.sampleCount(), 13);
    EXPECT_EQ(s.Sample(10), 0.0f);
    EXPECT_EQ(s.Sample(11), 0.0f);
    EXPECT_EQ(s.Sample(12), 5.0f);
    s.SetValueAt(kWholeEnvelopeTime, 3.0f);
    for (int i = 0; i < s.sampleCount(); ++i)
        EXPECT_EQ(s.Sample(i), 3.0f);

    // A sample array never grows without bound.
    const double refused[] = {1e12, static_cast<double>(CEnvelope::kMaxSamples), std::nan("")};
    for (double t : refused) {
        EXPECT_EQ(s.SetValueAt(t, 1.0f), kEnvelopeRefused);
        EXPECT_EQ(s.sampleCount(), 13);
    }
    // kMaxSamples - 1 is the last index allowed, and writing to it grows the array to exactly
    // kMaxSamples.
    EXPECT_EQ(s.SetValueAt(CEnvelope::kMaxSamples - 1.0, 1.0f), kChunkOk);
    EXPECT_EQ(s.sampleCount(), CEnvelope::kMaxSamples);
}

TEST(Envelope, ValueAtRules)
{
    CEnvelope list;
    // A point-list envelope is expected to give 0 at 0.5, not its default 5.
    list.Configure(CEnvelope::kPointList, 1, 1, 0.0f, 10.0f, 5.0f, 2, 0, 0);
    EXPECT_EQ(list.ValueAt(0.5), 0.0);

    // Hold at minimum: no ramp between a point at the minimum and its neighbour.
    CEnvelope hold;
    // Three evenly spaced points at 0, 0.5 and 1, all at the minimum 0, with the last argument
    // turning hold on. Setting index 1 to 10 gives a segment from 0 to 10. At 0.25 the held
    // envelope jumps straight to 10, while the ramped one reaches halfway, 5.
    hold.Configure(CEnvelope::kTable, 1, 1, 0.0f, 10.0f, 0.0f, 3, 1, 1);
    hold.SetValueAtIndex(1, 10.0f);
    EXPECT_EQ(hold.ValueAt(0.25), 10.0);  // value[i] at minimum: the next value
    CEnvelope ramp;
    ramp.Configure(CEnvelope::kTable, 1, 1, 0.0f, 10.0f, 0.0f, 3, 1, 0);
    ramp.SetValueAtIndex(1, 10.0f);
    EXPECT_EQ(ramp.ValueAt(0.25), 5.0);

    // Non-even tables are searched; step interpolation holds the previous point.
    CEnvelope e;
    Table(e, 0.0f, 100.0f, 0.0f);
    // Points at i / 20 with value i. 0.525 lies halfway between 0.5 (value 10) and 0.55 (value
    // 11), so linear interpolation gives 10.5 and step interpolation holds 10.
    for (int i = 1; i < 20; ++i)
        e.SetValueAt(i / 20.0, static_cast<float>(i));
    EXPECT_NEAR(e.ValueAt(0.525), 10.5, 1e-9);
    CEnvelope step;
    step.Configure(CEnvelope::kTable, 1, 2, 0.0f, 100.0f, 0.0f, 2, 0, 0);
    for (int i = 1; i < 20; ++i)
        step.SetValueAt(i / 20.0, static_cast<float>(i));
    EXPECT_EQ(step.ValueAt(0.525), 10.0);
}

TEST(Envelope, MeanValue)
{
    CEnvelope linear;
    Table(linear, 0.0f, 10.0f, 0.0f);
    linear.SetValueAt(1.0, 2.0f);
    float mean = -1.0f;
    // A ramp from 0 to 2 over [0, 1] averages to 1. The step envelope holds 0 until the final
    // point, so its mean is 0.
    ASSERT_EQ(linear.MeanValue(0.0, 1.0, mean), kChunkOk);
    EXPECT_FLOAT_EQ(mean, 1.0f);
    CEnvelope step;
    step.Configure(CEnvelope::kTable, 1, 2, 0.0f, 10.0f, 0.0f, 2, 0, 0);
    step.SetValueAt(1.0, 2.0f);
    ASSERT_EQ(step.MeanValue(0.0, 1.0, mean), kChunkOk);
    EXPECT_FLOAT_EQ(mean, 0.0f);
    // Both a reversed range and a range that starts at the end return 1 rather than kChunkOk.
    EXPECT_EQ(linear.MeanValue(0.5, 0.2, mean), 1);
    EXPECT_EQ(linear.MeanValue(1.0, 2.0, mean), 1);
}

TEST(Envelope, TheDefaultMarkLastsUntilAWrite)
{
    CEnvelope fresh;
    // A default-constructed envelope carries no mark. Configure sets the mark, and CopyTo carries
    // it over to the copy.
    EXPECT_FALSE(fresh.HasDefaultMark());
    Table(fresh, 0.0f, 10.0f, 3.0f);
    EXPECT_TRUE(fresh.HasDefaultMark());
    CEnvelope copy;
    fresh.CopyTo(copy);
    EXPECT_TRUE(copy.HasDefaultMark());  // a copy of the defaults still holds them

    // Each kind of write clears it; a new configuration sets it again.
    const std::pair<const char*, std::function<void(CEnvelope&)>> writes[] = {
        {"a point", [](CEnvelope& e) { e.SetValueAt(0.5, 4.0f); }},
        {"the whole", [](CEnvelope& e) { e.SetValueAt(kWholeEnvelopeTime, 4.0f); }},
        {"by index", [](CEnvelope& e) { e.SetValueAtIndex(0, 4.0f); }},
        {"all values", [](CEnvelope& e) { const float v[] = {1.0f, 2.0f}; e.SetValues(v, 2); }},
        {"a clear", [](CEnvelope& e) { e.Clear(1); }},
        {"a morph", [](CEnvelope& e) {
             CEnvelope a, b;
             Table(a, 0.0f, 10.0f, 1.0f);
             Table(b, 0.0f, 10.0f, 2.0f);
             // Here e is the destination of the morph, so the morph counts as a write to e.
             a.MorphEnvelopes(b, e, 0.5f, nullptr);
         }},
    };
    // Each kind of write runs on a freshly configured envelope. Configuring again afterwards must
    // restore the mark.
    for (const auto& [name, write] : writes) {
        CEnvelope e;
        Table(e, 0.0f, 10.0f, 3.0f);
        write(e);
        EXPECT_FALSE(e.HasDefaultMark()) << name;
        Table(e, 0.0f, 10.0f, 3.0f);
        EXPECT_TRUE(e.HasDefaultMark()) << name;
    }
}

TEST(Envelope, MorphShortcutsAndWeights)
{
    CEnvelope a;
    Table(a, 0.0f, 100.0f, 0.0f);
    a.SetValueAt(0.5, 10.0f);
    CEnvelope b;
    Table(b, 0.0f, 100.0f, 20.0f);
    b.SetValueAt(0.25, 40.0f);
    CEnvelope d;
    // Weight 0 copies a, including its point count and the value 10 at its middle point. Weight 1
    // copies b.
    a.MorphEnvelopes(b, d, 0.0f, nullptr);
    ASSERT_EQ(d.pointCount(), a.pointCount());
    EXPECT_EQ(d.Point(1).value, 10.0f);
    a.MorphEnvelopes(b, d, 1.0f, nullptr);
    ASSERT_EQ(d.pointCount(), b.pointCount());
    EXPECT_EQ(d.Point(1).value, 40.0f);

    // With a weight envelope (constant 0) the merge runs: points of both, values of a.
    CEnvelope zero;
    Table(zero, 0.0f, 1.0f, 0.0f);
    // a has points at 0, 0.5 and 1, and b at 0, 0.25 and 1, so the merge has the 4 times 0, 0.25,
    // 0.5 and 1. The weight envelope is 0, so the values come from a even though the weight
    // argument is 1. At 0.25, a is halfway from 0 to 10, which gives 5.
    a.MorphEnvelopes(b, d, 1.0f, &zero);
    ASSERT_EQ(d.pointCount(), 4);
    EXPECT_EQ(d.Point(1).time, 0.25);
    EXPECT_FLOAT_EQ(d.Point(1).value, 5.0f);
    EXPECT_EQ(d.Point(2).value, 10.0f);

    // Sample arrays of unequal length mix at the same relative position.
    CEnvelope sa, sb, sd;
    sa.Configure(CEnvelope::kSampleArray, 1, 1, 0.0f, 100.0f, 0.0f, 4, 0, 0);
    sb.Configure(CEnvelope::kSampleArray, 1, 1, 0.0f, 100.0f, 10.0f, 2, 0, 0);
    // sa has 4 samples and sb has 2, and the result is expected to have sa's 4 samples.
    sa.MorphEnvelopes(sb, sd, 0.5f, &zero);
    EXPECT_EQ(sd.sampleCount(), 4);
    // A table cannot be morphed with a sample array. d therefore keeps the 4 points from the
    // earlier merge.
    a.MorphEnvelopes(sa, d, 0.5f, nullptr);  // different representations: nothing happens
    EXPECT_EQ(d.pointCount(), 4);
}

TEST(Envelope, WarpedMorphNeedsAMap)
{
    CEnvelope a, b, d;
    Table(a, 0.0f, 10.0f, 1.0f);
    Table(b, 0.0f, 10.0f, 3.0f);
    // A warped morph without a map returns kEnvelopeNoMap.
    EXPECT_EQ(a.MorphEnvelopesWarped(b, d, 0.5f, 0.5f, nullptr, 0.0), kEnvelopeNoMap);
    CEnvelope map;
    Table(map, 0.0f, 1.0f, 0.0f);
    map.SetValueAt(1.0, 1.0f);
    // With the identity map, the constants 1 and 3 mixed at 0.5 give 2 everywhere.
    EXPECT_EQ(a.MorphEnvelopesWarped(b, d, 0.5f, 0.5f, &map, 0.0), kChunkOk);
    EXPECT_FLOAT_EQ(static_cast<float>(d.ValueAt(0.5)), 2.0f);
    // A spacing of 0.25 resamples the result onto the even grid 0, 0.25, 0.5, 0.75 and 1, which is
    // 5 points.
    EXPECT_EQ(a.MorphEnvelopesWarped(b, d, 0.5f, 0.5f, &map, 0.25), kChunkOk);
    EXPECT_EQ(d.evenlySpaced(), 1);
    EXPECT_EQ(d.pointCount(), 5);
}

TEST(EnvelopeTable, ReadsTwoOr736ValuesAndRefusesOtherCounts)
{
    struct Case {
        size_t entries;
        int expected;
    };
    // The cases show that a table body is accepted only with 0, 2 or 736 entries.
    const Case cases[] = {{0, kChunkOk}, {2, kChunkOk}, {3, kChunkCorrupt}, {735, kChunkCorrupt},
                          {736, kChunkOk}, {737, kChunkCorrupt}, {5000, kChunkCorrupt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Bytes data;
        // The body holds all the 16-bit times first and then all the 8-bit values. The range
        // 0..255 makes each decoded value equal to its byte, i % 251.
        for (size_t i = 0; i < c.entries; ++i)
            PutU16(data, static_cast<uint16_t>(i));
        for (size_t i = 0; i < c.entries; ++i)
            data.push_back(static_cast<uint8_t>(i % 251));
        CEnvelopeTable t;
        ASSERT_EQ(ReadFrom(t, EnvChunk(kTable | kReal | kLinear | kEven | kQ8, 0.0f, 255.0f, 7.0f, data)), c.expected);
        if (c.expected != kChunkOk)
            continue;
        // An empty body still leaves two points, both holding the default 7.
        const int32_t n = std::max<int32_t>(static_cast<int32_t>(c.entries), 2);
        EXPECT_EQ(t.pointCount(), n);
        if (c.entries == 0) {
            EXPECT_EQ(t.Value(1), 7.0f);
        }
        if (c.entries == 736) {
            EXPECT_FLOAT_EQ(t.Value(735), 735 % 251);
            double time = 0;
            float value = 0;
            // The stored time code at index 735 is only 735, yet the point's time is expected to
            // be 1.0. This shows that even spacing places point i at i / 735. Index 736 is past
            // the end and reads back as zero time and zero value.
            t.GetPoint(735, &time, &value);
            EXPECT_DOUBLE_EQ(time, 1.0);
            t.GetPoint(736, &time, &value);
            EXPECT_EQ(time, 0.0);
            EXPECT_EQ(value, 0.0f);
            // 1.5 / 735 lies midway between the values 1 and 2, so it gives 1.5. A time past the
            // end returns the last value.
            EXPECT_NEAR(t.ValueAt(1.5 / 735.0), 1.5, 1e-5);
            EXPECT_FLOAT_EQ(static_cast<float>(t.ValueAt(5.0)), t.Value(735));
        }
    }
    CEnvelopeTable t;
    // 737 values exceed the limit, so Configure refuses them and leaves the table empty.
    EXPECT_EQ(t.Configure(3, 1, 1, 0.0f, 1.0f, 0.0f, 737, 1, 0), kChunkOutOfRange);
    EXPECT_EQ(t.pointCount(), 0);
}

TEST(EnvelopeTable, FillAndGridMorph)
{
    CEnvelopeTable templ;
    // A full evenly spaced table where slot i holds i, so the value at time t is 735 * t.
    templ.Configure(3, 1, 1, 0.0f, 1000.0f, 0.0f, CEnvelopeTable::kMaxValues, 1, 0);
    for (int i = 0; i < CEnvelopeTable::kMaxValues; ++i)
        templ.SetValue(i, static_cast<float>(i));  // value = 735 * t
    CEnvelope source;
    Table(source, 0.0f, 1.0f, 0.5f);  // constant 0.5: every grid point looks up 0.5
    CEnvelopeTable filled;
    // source is constant 0.5. Slot 100 is expected to hold templ's value at 0.5, which is 367.5,
    // while slot 0 is expected to stay 0.
    templ.FillEnvelope(source, filled);
    EXPECT_EQ(filled.pointCount(), CEnvelopeTable::kMaxValues);
    EXPECT_FLOAT_EQ(filled.Value(100), 367.5f);
    EXPECT_EQ(filled.Value(0), 0.0f);

    CEnvelope map;
    Table(map, 0.0f, 1.0f, 0.0f);
    map.SetValueAt(1.0, 1.0f);
    CEnvelopeTable out;
    // MorphOnGrid needs a map and an evenly spaced partner table, and returns a separate status
    // for each one that is missing.
    EXPECT_EQ(templ.MorphOnGrid(templ, out, 0.5f, 0.5f, nullptr), kEnvelopeNoMap);
    CEnvelopeTable uneven;
    uneven.Configure(3, 1, 1, 0.0f, 1.0f, 0.0f, 2, 0, 0);
    EXPECT_EQ(templ.MorphOnGrid(uneven, out, 0.5f, 0.5f, &map), kEnvelopeNotEvenlySpaced);
    // Morphing templ with itself through the identity map must give back its own values, with slot
    // i holding i.
    ASSERT_EQ(templ.MorphOnGrid(templ, out, 0.5f, 0.5f, &map), kChunkOk);
    EXPECT_NEAR(out.Value(200), 200.0f, 1e-3);
    EXPECT_NEAR(out.Value(735), 735.0f, 1e-3);

    // A map far outside 0..1 (as a corrupt file may give) writes no slot beyond the table.
    CEnvelope wild;
    Table(wild, -1e30f, 1e30f, 0.0f);
    wild.SetValueAt(0.0, -1e30f);
    wild.SetValueAt(1.0, 1e30f);
    EXPECT_EQ(templ.MorphOnGrid(templ, out, 0.5f, 0.5f, &wild), kChunkOk);
    EXPECT_EQ(out.pointCount(), CEnvelopeTable::kMaxValues);
}
