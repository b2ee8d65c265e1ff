// The region's frame array: time order, tolerance, growth, and mixing appends with inserts.
#include "engine/db/FrameArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace cx {
namespace {

std::unique_ptr<CSmsFrame> At(double t, uint32_t tag = 0)
{
    auto f = std::make_unique<CSmsFrame>();
    f->time = t;
    f->leadWord = tag;
    return f;
}

std::vector<uint32_t> Tags(const CFrameArray& a)
{
    std::vector<uint32_t> tags;
    for (int i = 0; i < a.FrameCount(); ++i)
        tags.push_back(a.FrameAt(i)->leadWord);
    return tags;
}

TEST(FrameArray, InsertKeepsTimeOrderWithEqualTimesAfterTheirTwins)
{
    struct Case {
        std::vector<double> before;  // frames 1..n (lead words 1..n)
        double t;                    // the new frame (lead word 99)
        std::vector<uint32_t> order;
    } cases[] = {
        {{0.3, 0.1, 0.2}, 0.15, {2, 99, 3, 1}},
        {{0.1, 0.2, 0.3}, 0.0, {99, 1, 2, 3}},
        {{0.1, 0.2, 0.3}, 0.2, {1, 2, 99, 3}},          // equal to an inner frame: after it
        {{0.1, 0.2, 0.3}, 0.3, {1, 2, 3, 99}},          // equal to the last: at the end
        {{0.1, 0.2, 0.3}, 0.2 + 5e-9, {1, 2, 99, 3}},   // within the tolerance counts as equal
    };
    for (const Case& c : cases) {
        CFrameArray a;
        for (size_t i = 0; i < c.before.size(); ++i)
            a.InsertFrame(At(c.before[i], uint32_t(i + 1)));
        a.InsertFrame(At(c.t, 99));
        EXPECT_EQ(Tags(a), c.order) << c.t;
    }
    // The same inner-equal rule in an array long enough for the bisection.
    CFrameArray big;
    for (int i = 0; i < 50; ++i)
        big.InsertFrame(At(0.01 * (i + 1), uint32_t(i)));
    big.InsertFrame(At(0.01 * 21, 99));
    EXPECT_EQ(big.FrameAt(20)->leadWord, 20u);
    EXPECT_EQ(big.FrameAt(21)->leadWord, 99u);
    for (int i = 1; i < big.FrameCount(); ++i)
        EXPECT_LE(big.FrameAt(i - 1)->time, big.FrameAt(i)->time + 1e-8);
    EXPECT_DOUBLE_EQ(big.latestTime, 0.5);
}

TEST(FrameArray, GrowthStepsAndMixedUse)
{
    CFrameArray inserted;
    for (int i = 0; i < 10; ++i)
        inserted.InsertFrame(At(i));
    EXPECT_EQ(inserted.Capacity(), 10);
    inserted.InsertFrame(At(10));
    EXPECT_EQ(inserted.Capacity(), 20);

    CFrameArray appended;
    for (int i = 0; i < 1000; ++i)
        appended.AppendFrame(At(i));
    EXPECT_EQ(appended.Capacity(), 1000);
    appended.AppendFrame(At(1000));
    EXPECT_EQ(appended.Capacity(), 2000);

    // Inserting into an appended array and appending to an inserted one stay inside the slots.
    CFrameArray mixed;
    for (int i = 0; i < 10; ++i)
        mixed.InsertFrame(At(i * 0.1, uint32_t(i)));
    mixed.AppendFrame(At(5.0, 100));
    for (int i = 0; i < 25; ++i)
        mixed.InsertFrame(At(0.05 + i * 0.01, uint32_t(200 + i)));
    mixed.AppendFrame(At(9.0, 101));
    EXPECT_EQ(mixed.FrameCount(), 37);
    EXPECT_GE(mixed.Capacity(), mixed.FrameCount());
    EXPECT_EQ(mixed.FrameAt(36)->leadWord, 101u);
    EXPECT_DOUBLE_EQ(mixed.latestTime, 9.0);
    EXPECT_EQ(mixed.InsertFrame(nullptr), 1);
    EXPECT_EQ(mixed.framePeriod, -1.0);
}

}  // namespace
}  // namespace cx
