/*
 * Checks CSynthParams, a bank of numbered parameters read and written by id and time. In these
 * cases ids 0 to 145 are envelopes read with GetValue at a time, higher ids are scalars, and a few
 * ids hold strings. The tests cover how SetValue limits and rounds scalars, which ids refuse
 * values, how timeMode and timeScale change the time at which an envelope is written, the values
 * and default marks of a fresh bank, envelope value ranges and the string ids.
 */
#include "engine/db/SynthParams.h"

#include <gtest/gtest.h>

#include <string>

using namespace cx;

TEST(SynthParams, SetValueStoresClampedScalars)
{
    struct Case {
        int id;
        float value;
        int rc;
        double stored;
    };
    // Worked cases: 147 is held to 10000 to 44100. 158 truncates and is held to 0 to 12 (12.7 →
    // 12, 3.9 → 3). 160 rounds down to a power of two within 4 to 65536 (1000 → 512, 7.9 → 4). 153
    // truncates 0.99 to 0. 159 is held to 1 to 64, and 164 truncates toward zero.
    const Case cases[] = {
        {147, 5000.0f, 0, 10000.0},  {147, 50000.0f, 0, 44100.0}, {147, 22050.0f, 0, 22050.0},
        {148, -3.0f, 0, 0.0},        {151, 300.0f, 0, 100.0},     {149, 20000.0f, 0, 10000.0},
        {152, 5.5f, 0, 5.5},         {153, 0.99f, 0, 0.0},        {153, 1.0f, 0, 1.0},
        {171, 7.0f, 0, 1.0},         {158, 12.7f, 0, 12.0},       {158, 13.0f, 0, 12.0},
        {158, -1.0f, 0, 0.0},        {158, 3.9f, 0, 3.0},         {159, 0.5f, 0, 1.0},
        {159, 100.0f, 0, 64.0},      {160, 1000.0f, 0, 512.0},    {160, 3.0f, 0, 4.0},
        {160, 7.9f, 0, 4.0},         {160, 8.0f, 0, 8.0},         {160, 1e9f, 0, 65536.0},
        {161, 51.0f, 0, 50.0},       {163, -2.0f, 0, 0.0},        {163, 9.9f, 0, 9.0},
        {164, 123456.7f, 0, 123456.0}, {164, -5.0f, 0, 0.0},      {173, -1.0f, 0, 0.0},
        {174, 2.5f, 0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
        CSynthParams params;
        EXPECT_EQ(params.SetValue(c.id, c.value, 0.0), c.rc);
        EXPECT_DOUBLE_EQ(params.GetValue(c.id, 0.0), c.stored);
    }
}

TEST(SynthParams, IdsThatAreNotSettable)
{
    CSynthParams params;
    for (int id : {146, 154, 155, 166, 168, 172, 175, 1000, -1}) {
        SCOPED_TRACE(id);
        // A refused id returns 1, and GetValue then reports 1.0 for it.
        EXPECT_EQ(params.SetValue(id, 5.0f, 0.0), 1);
        EXPECT_EQ(params.GetValue(id, 0.0), 1.0);
    }
}

TEST(SynthParams, TimeModesMapEnvelopeTimes)
{
    CSynthParams params;
    for (int id : {30, 5})
        params.Envelope(id).Configure(CEnvelope::kTable, 1, 1, 0.0f, 100.0f, 0.0f, 2, 0, 0);
    params.timeMode = 2;
    // In time mode 2, a write to id 30 is placed at time / timeScale.
    params.timeScale = 2.0;
    // Id 30 is written at time / scale but read at the time as given.
    params.SetValue(30, 10.0f, 0.8);
    ASSERT_EQ(params.Envelope(30).pointCount(), 3);
    EXPECT_DOUBLE_EQ(params.Envelope(30).Point(1).time, 0.4);
    EXPECT_DOUBLE_EQ(params.GetValue(30, 0.8), params.Envelope(30).ValueAt(0.8));
    // Id 5 takes times as given either way.
    params.SetValue(5, 10.0f, 0.8);
    EXPECT_DOUBLE_EQ(params.Envelope(5).Point(1).time, 0.8);
    // The whole-envelope time is not scaled.
    params.SetValue(30, 7.0f, kWholeEnvelopeTime);
    EXPECT_EQ(params.Envelope(30).pointCount(), 2);
    EXPECT_EQ(params.GetValue(30, 0.3), 7.0);

    params.timeMode = 1;
    // In mode 1, writing 9 at time 0.6 sets the first point. At 0.9 the envelope then reads 9 + (7
    // − 9)·0.9 = 7.2, interpolated toward the 7 written earlier.
    params.SetValue(30, 9.0f, 0.6);
    EXPECT_EQ(params.Envelope(30).Point(0).value, 9.0f);
    // Id 30 is read at the time as given even in mode 1.
    EXPECT_NEAR(params.GetValue(30, 0.9), 9.0 + (7.0 - 9.0) * 0.9, 1e-6);

    // A sample-array envelope always takes the time as given.
    params.Envelope(40 + 1).Configure(CEnvelope::kSampleArray, 1, 1, 0.0f, 100.0f, 0.0f, 1, 0, 0);
    params.SetValue(41, 3.0f, 4.0);
    // Writing at time 4.0 in a sample array gives samples 0 to 4, five in all.
    EXPECT_EQ(params.Envelope(41).sampleCount(), 5);
    EXPECT_EQ(params.GetValue(41, 4.0), 3.0);

    // Reset empties the samples but keeps their capacity.
    params.Reset();
    EXPECT_EQ(params.Envelope(41).sampleCount(), 0);
    EXPECT_GT(params.Envelope(41).sampleCapacity(), 0);
}

TEST(SynthParams, DefaultsOfANewBank)
{
    CSynthParams params;
    // A new bank starts in time mode 3 with a time scale of 0.
    EXPECT_EQ(params.timeMode, 3);
    EXPECT_EQ(params.timeScale, 0.0);
    struct Case {
        int id;
        double time;
        double value;
    };
    const Case cases[] = {
        {0, 0.5, 7.0},      {1, 0.3, 1.0},       {4, 0.3, 0.0},        {14, 12.0, 1.0},       {19, 0.0, 0.0},
        {30, 0.0, 0.0},     {30, 0.5, 0.5},      {30, 1.0, 1.0},       {50, 0.2, -30.0},      {69, 0.4, 0.0},
        {75, 0.4, 1.0},     {76, 0.4, 1.0},      {77, 0.0, 0.78539819}, {78, 0.0, 1.0},       {79, 0.0, 2000.0},
        {81, 0.0, 3.14159274}, {84, 0.0, 0.5},  {105, 0.0, 1.0},      {110, 0.0, -100.0},    {114, 0.0, 2.0},
        {121, 0.0, 2500.0}, {127, 0.0, 1.04719758}, {132, 0.0, 250.0}, {132, 2.0, 1500.0},   {132, 3.0, 22050.0},
        {134, 1.0, 4.0},    {140, 0.0, 0.14f},   {147, 0.0, 22050.0},  {150, 0.0, 1000.0},    {152, 0.0, 1000.0},
        {158, 0.0, 11.0},   {159, 0.0, 2.0},     {160, 0.0, 128.0},    {161, 0.0, 50.0},      {162, 0.0, 1.0},
        {163, 0.0, 1.0},    {164, 0.0, 193.0},   {167, 0.0, 0.0},      {169, 0.0, 1.0},       {171, 0.0, 1.0},
        {173, 0.0, 0.0},    {175, 0.0, 1.0},     {200, 0.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(params.GetValue(c.id, c.time), c.value, 1e-6) << "id " << c.id << " at " << c.time;
    // Envelope 14 starts with 400 samples and envelope 133 with 4.
    EXPECT_EQ(params.Envelope(14).sampleCount(), 400);
    EXPECT_EQ(params.Envelope(133).sampleCount(), 4);
    EXPECT_FALSE(params.Envelope(0).IsSampleArray());
}

TEST(SynthParams, EnvelopesOfANewBankCarryTheDefaultMark)
{
    CSynthParams params;
    // Every envelope holds its configured defaults, also those given a point at time 1.0; the
    // band tables written after their configuration do not.
    for (int id = 0; id <= 145; ++id) {
        const bool band = id >= 132 && id <= 134;
        EXPECT_EQ(params.Envelope(id).HasDefaultMark(), !band) << "id " << id;
    }
    for (int id : {103, 104}) {
        const CEnvelope& e = params.Envelope(id);
        ASSERT_EQ(e.pointCount(), 2) << "id " << id;
        EXPECT_EQ(e.Point(1).time, 1.0);
        EXPECT_EQ(e.Point(1).value, 0.0f);
    }
    // Any write clears the default mark.
    params.SetValue(103, -50.0f, 0.5);
    EXPECT_FALSE(params.Envelope(103).HasDefaultMark());
}

TEST(SynthParams, EnvelopesKeepTheirRanges)
{
    struct Case {
        int id;
        float value;
        double stored;
    };
    // Envelope values are limited to each id's range. Id 0 holds 9 to 7 and truncates 2.7 to 2, id
    // 50 holds 5 to 0, id 46 holds -30000 to -20000, and id 108 holds 0 to 0.0001.
    const Case cases[] = {
        {0, 9.0f, 7.0},       {0, 2.7f, 2.0},     {19, -5.0f, -0.99f}, {73, 1.7f, 1.0},     {77, 10.0f, 6.28318531},
        {108, 0.0f, 0.0001f}, {50, 5.0f, 0.0},    {46, -30000.0f, -20000.0},
    };
    for (const Case& c : cases) {
        CSynthParams params;
        params.SetValue(c.id, c.value, kWholeEnvelopeTime);
        EXPECT_NEAR(params.GetValue(c.id, 0.5), c.stored, 1e-6) << "id " << c.id;
    }
}

TEST(SynthParams, Strings)
{
    CSynthParams params;
    std::string text = "unchanged";
    // An unset string returns 2 and leaves the output untouched.
    EXPECT_EQ(params.GetString(168, text), 2);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(params.SetString(168, "a"), 0);
    EXPECT_EQ(params.GetString(168, text), 0);
    EXPECT_EQ(text, "a");

    const std::string longest(249, 'x'), tooLong(250, 'y');
    EXPECT_EQ(params.SetString(146, longest.c_str()), 0);
    // Id 146 takes up to 249 characters. A 250-character string is refused with 1, and the old
    // value stays.
    EXPECT_EQ(params.SetString(146, tooLong.c_str()), 1);
    EXPECT_EQ(params.GetString(146, text), 0);
    EXPECT_EQ(text, longest);
    // Ids that are not strings return 1 from both calls.
    for (int id : {145, 147, 153, 176, -1}) {
        EXPECT_EQ(params.SetString(id, "b"), 1) << id;
        EXPECT_EQ(params.GetString(id, text), 1) << id;
    }
    // Defaults empty every string again.
    params.SetDefaults();
    EXPECT_EQ(params.GetString(146, text), 2);
}
