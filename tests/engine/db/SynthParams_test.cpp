#include "engine/db/SynthParams.h"

#include <gtest/gtest.h>

using namespace cx;

TEST(SynthParams, SetValueStoresClampedScalars)
{
    struct Case {
        int id;
        float value;
        int rc;
        double stored;
    };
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
    params.SetValue(30, 9.0f, 0.6);
    EXPECT_EQ(params.Envelope(30).Point(0).value, 9.0f);
    // Id 30 is read at the time as given even in mode 1.
    EXPECT_NEAR(params.GetValue(30, 0.9), 9.0 + (7.0 - 9.0) * 0.9, 1e-6);

    // A sample-array envelope always takes the time as given.
    params.Envelope(40 + 1).Configure(CEnvelope::kSampleArray, 1, 1, 0.0f, 100.0f, 0.0f, 1, 0, 0);
    params.SetValue(41, 3.0f, 4.0);
    EXPECT_EQ(params.Envelope(41).sampleCount(), 5);
    EXPECT_EQ(params.GetValue(41, 4.0), 3.0);

    params.Reset();
    EXPECT_EQ(params.Envelope(41).sampleCount(), 0);
    EXPECT_GT(params.Envelope(41).sampleCapacity(), 0);
}
