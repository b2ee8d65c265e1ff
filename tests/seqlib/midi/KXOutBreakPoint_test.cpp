// Break-point output: thinning in a MIDI file, point-for-point output for synthesis, linear
// sampling at the set resolutions, the presend time, and the sampled list the editor draws.
#include <gtest/gtest.h>

#include <vector>

#include "ArdelStreamReader.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/midi/KXOutBreakPoint.h"

namespace {

using cxtest::Group;
using cxtest::Groups;

// 480000 us per quarter: one tick is one millisecond, so ticks read as ms.
const CSequenceTimeMap kMsMap = {{480000, 0, 0}, CArdelMidiClock::kTerminator};

// Points the realtime info at kMsMap, so every tick the tests check can be read directly as
// milliseconds. The channel defaults to 2, which the pitch-bend test then expects back in each
// group's channel.
tagArdelMidiRealtimeInfo Info(int channel = 2)
{
    tagArdelMidiRealtimeInfo info;
    info.map = &kMsMap;
    info.channel = channel;
    return info;
}

// Builds count points starting at tick from, each one step ticks and dv units after the last, all
// with flags 0. For example, Ramp(2500, 1, 20, 60, 1) gives ticks 2500..2519 with values 60..79.
CBreakPointList Ramp(uint32_t from, uint32_t step, int count, int value, int dv)
{
    CBreakPointList list;
    for (int i = 0; i < count; ++i) {
        list.push_back({from + step * i, static_cast<int16_t>(value + dv * i), 0});
    }
    return list;
}

// Reads parameter 2 of each group as its value. In 14-bit mode the value is msb * 128 + lsb, so a
// group without parameter 2 reads as -1 * 128 + -1 = -129.
std::vector<int> Values(const std::vector<Group>& groups, bool fourteenBit = false)
{
    std::vector<int> out;
    for (const Group& g : groups) {
        out.push_back(fourteenBit ? g.Msb(2) * 128 + g.Lsb(2) : g.Msb(2));
    }
    return out;
}

// Gives, for each group, the tick of the stream entry that opened it (its parameter 0).
std::vector<uint32_t> Ticks(const std::vector<Group>& groups)
{
    std::vector<uint32_t> out;
    for (const Group& g : groups) {
        out.push_back(g.tick);
    }
    return out;
}

// The points rise from 0 to 808 over ticks 3000..3010, and the sent values carry the 8192 centre.
// Point 1 (80, giving 8272) is below 8320, so the middle group must be point 2 (161, giving 8353).
// Point 3 (242, giving 8434) would fail the upper bound of 8401.
TEST(KXOutBreakPoint, PitchBendRampInAFileKeepsTheLandmarks)
{
    CArdelMidiBuffer buffer;
    ASSERT_EQ(buffer.Create(CArdelMidiBuffer::kFileMode, 2000, 0), 1);
    CBreakPointList bend;
    for (int i = 0; i <= 10; ++i) {
        bend.push_back({static_cast<uint32_t>(3000 + i), static_cast<int16_t>(808 * i / 10), 0});
    }
    CxKXOutPitchBend out;
    out.AttachObject(&bend);
    ASSERT_EQ(out.OutputParamInterbal(&buffer, Info(), 0), 1);
    const std::vector<Group> groups = Groups(buffer);
    // Only three groups are expected: the first point, the first point past the merge step, and
    // the last point.
    ASSERT_EQ(groups.size(), 3u);
    const std::vector<int> values = Values(groups, true);
    EXPECT_EQ(values[0], 8192);
    EXPECT_GE(values[1], 8320);
    EXPECT_LT(values[1], 8320 + 81);  // the first point past the merge step, not a later one
    EXPECT_EQ(values[2], 9000);
    for (const Group& g : groups) {
        EXPECT_EQ(g.group, kArdelGroupPitchBend);
        EXPECT_EQ(g.channel, 2);
        EXPECT_EQ(g.Delay(), 2000);
    }
    // Sent the presend time ahead of the point: tick 3000 - 2000.
    EXPECT_EQ(groups[0].tick, 1000u);
    // The end position is the last point's own tick (3010), not its earlier send tick.
    EXPECT_EQ(buffer.GetEndTickPosition(), 3010u);
}

// In synthesis mode no point is dropped. Point i, at tick 2500 + i, is sent 2000 ms early, which
// gives time 500 + i.
TEST(KXOutBreakPoint, SynthesisBufferTakesEveryPointAtItsSendTime)
{
    CArdelMidiBuffer buffer;
    ASSERT_EQ(buffer.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0), 1);
    const CBreakPointList dyn = Ramp(2500, 1, 20, 60, 1);
    CxKXOutDynamics out;
    out.AttachObject(&dyn);
    ASSERT_EQ(out.OutputParam(&buffer, Info()), 1);
    const std::vector<Group> groups = Groups(buffer);
    ASSERT_EQ(groups.size(), 20u);
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].group, kArdelGroupDynamics);
        EXPECT_EQ(groups[i].Msb(2), 60 + static_cast<int>(i));
        EXPECT_EQ(groups[i].time, 500u + i) << "sent presend ahead of " << 2500 + i;
    }
    // One entry per group in synthesis mode.
    EXPECT_EQ(cxtest::Entries(buffer).size(), 20u);
}

// A crescendo 480 ticks long rises by 40 from 64, attached at tick 3000. The same request for step
// 8 is expected to come out 30 ticks apart in a file buffer and 8 ticks apart in a synthesis
// buffer.
TEST(KXOutBreakPoint, DynamicsIconResolutionByBufferMode)
{
    CIconDynamics cresc(kIconDynamics, kCrescendo, 0);
    cresc.SetLength(480);
    ASSERT_EQ(cresc.SetEndDynamics(40), 1);
    // Each case pairs a buffer mode with the spacing of samples expected in that mode.
    struct Case {
        int mode;
        uint32_t step;
    } cases[] = {{CArdelMidiBuffer::kFileMode, 30}, {CArdelMidiBuffer::kSynthesisMode, 8}};
    for (const Case& c : cases) {
        CArdelMidiBuffer buffer;
        ASSERT_EQ(buffer.Create(c.mode, 2000, 0), 1);
        CxKXOutDynamics out;
        ASSERT_EQ(out.AttachObject(&cresc, 3000, 64), 1);
        ASSERT_EQ(out.OutputParamLinear(&buffer, Info(), 8), 1);
        const std::vector<uint32_t> ticks = Ticks(Groups(buffer));
        ASSERT_GE(ticks.size(), 3u);
        for (size_t i = 0; i + 1 < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i + 1] - ticks[i], c.step) << "mode " << c.mode << " sample " << i;
        }
        const std::vector<int> values = Values(Groups(buffer));
        EXPECT_EQ(values.front(), 64);
        EXPECT_EQ(values.back(), 104) << "the curve's end: 64 + 40";
        // 3000 + 480: the end is the curve's end tick.
        EXPECT_EQ(buffer.GetEndTickPosition(), 3480u);
    }
}

// Every point (ticks 100..1000) lies before the 2000 ms presend, so none can be sent ahead of
// time. Both the thinned and the linear output still move the end tick and time to the last point.
TEST(KXOutBreakPoint, PointsBeforeThePresendTimeAreSkippedButStillEndTheCurve)
{
    for (int mode : {CArdelMidiBuffer::kFileMode, CArdelMidiBuffer::kSynthesisMode}) {
        CArdelMidiBuffer buffer;
        ASSERT_EQ(buffer.Create(mode, 2000, 0), 1);
        const CBreakPointList list = Ramp(100, 100, 10, 10, 5);  // up to 1000 ms
        CxKXOutTremoloDepth thinned;
        thinned.AttachObject(&list);
        EXPECT_EQ(thinned.OutputParamInterbal(&buffer, Info(), 0), 1);
        CxKXOutDynamics linear;
        linear.AttachObject(&list);
        EXPECT_EQ(linear.OutputParamLinear(&buffer, Info(), 30), 1);
        EXPECT_EQ(buffer.GetEntryCount(), 0u);
        EXPECT_EQ(buffer.GetEndTickPosition(), 1000u);
        EXPECT_EQ(buffer.GetEndTimePosition(), 1000u);
    }
}

// Runs of equal values collapse. For example, 2, 2, 3, 3, 3, 12, 2, 2, 24 sends 2, 3, 12, 2, 24,
// and the 2 after the 12 is a change, so it goes out again. Each group's LSB is 0.
TEST(KXOutBreakPoint, BendSensitivityWritesEveryChangeOnce)
{
    CArdelMidiBuffer buffer;
    ASSERT_EQ(buffer.Create(CArdelMidiBuffer::kFileMode, 2000, 0), 1);
    CBreakPointList list;
    const int values[] = {2, 2, 3, 3, 3, 12, 2, 2, 24};
    uint32_t tick = 2000;
    for (int v : values) {
        list.push_back({tick++, static_cast<int16_t>(v), 0});
    }
    CxKXOutPitchBendSens out;
    out.AttachObject(&list);
    ASSERT_EQ(out.OutputParamInterbal(&buffer, Info(), 0), 1);
    const std::vector<Group> groups = Groups(buffer);
    EXPECT_EQ(Values(groups), (std::vector<int>{2, 3, 12, 2, 24}));
    for (const Group& g : groups) {
        EXPECT_EQ(g.Lsb(2), 0);
    }
}

// The values go from 50 to 80 at ticks 2000..2300. With the known id 48 each group carries the id
// in parameter 2 and the value in parameter 3. The expected sends step by 4 (40 ms apart), with 64
// and the final 80 also included.
TEST(KXOutBreakPoint, VoiceControlIsThinnedBySpacingMergeAndCentre)
{
    CArdelMidiBuffer buffer;
    ASSERT_EQ(buffer.Create(CArdelMidiBuffer::kFileMode, 2000, 0), 1);
    const CBreakPointList list = Ramp(2000, 10, 31, 50, 1);  // 50..80, one step every 10 ms
    CxKXOutVoiceControl out;
    out.AttachObject(&list, 48);
    ASSERT_EQ(out.OutputParamInterbal(&buffer, Info(), 48), 1);
    const std::vector<Group> groups = Groups(buffer);
    // 31 ms spacing with a changed multiple of 4; 64 is the centre; 80 is the last point.
        std::vector<int> sent;
    for (const Group& g : groups) {
        EXPECT_EQ(g.group, kArdelGroupVoiceControl);
        EXPECT_EQ(g.Msb(2), 48);
        sent.push_back(g.Msb(3));
    }
    EXPECT_EQ(sent, (std::vector<int>{50, 54, 58, 62, 64, 68, 72, 76, 80}));
    // An id the engine does not know never counts as spaced: only the centre crossings and the
    // last point go out.
    CArdelMidiBuffer other;
    ASSERT_EQ(other.Create(CArdelMidiBuffer::kFileMode, 2000, 0), 1);
    CxKXOutVoiceControl unknown;
    unknown.AttachObject(&list, 40);
    unknown.OutputParamInterbal(&other, Info(), 40);
    sent.clear();
    for (const Group& g : Groups(other)) {
        sent.push_back(g.Msb(3));
    }
    EXPECT_EQ(sent, (std::vector<int>{64, 68, 80}));
}

// The decrescendo falls by 60 over 120 ticks from 100 at tick 1000. Sampled every 30 ticks, that
// is 15 per sample: 100, 85, 70, 55, 40. The list's seeded point does not survive, and every flag
// is 0.
TEST(KXOutBreakPoint, LinearSamplingIntoAListForDrawing)
{
    CIconDynamics dim(kIconDynamics, kDecrescendo, 0);
    dim.SetLength(120);
    ASSERT_EQ(dim.SetEndDynamics(-60), 1);
    CxKXOutDynamics out;
    ASSERT_EQ(out.AttachObject(&dim, 1000, 100), 1);
    CBreakPointList list{{1, 1, 1}};
    ASSERT_EQ(out.OutputParamLinear(&list, 30), 1);
    std::vector<std::pair<uint32_t, int>> points;
    for (const tagBreakPoint& p : list) {
        points.emplace_back(p.clock, p.value);
        EXPECT_EQ(p.flags, 0);
    }
    EXPECT_EQ(points, (std::vector<std::pair<uint32_t, int>>{{1000, 100}, {1030, 85}, {1060, 70}, {1090, 55},
                                                             {1120, 40}}));
    // Flat stretches are not repeated; an empty curve gives 0.
    CBreakPointList flat = {{0, 50, 0}, {100, 50, 0}, {200, 70, 0}};
    CxKXOutDynamics f;
    f.AttachObject(&flat);
    // With step 60, tick 60 repeats 50 and is skipped. Tick 120 is 50 + 20 * 20/100 = 54, tick 180
    // is 50 + 20 * 80/100 = 66, and the last point, 200, is added.
    ASSERT_EQ(f.OutputParamLinear(&list, 60), 1);
    points.clear();
    for (const tagBreakPoint& p : list) {
        points.emplace_back(p.clock, p.value);
    }
    EXPECT_EQ(points, (std::vector<std::pair<uint32_t, int>>{{0, 50}, {120, 54}, {180, 66}, {200, 70}}));
    // A null list returns 0 and still leaves the output list empty.
    CxKXOutDynamics empty;
    empty.AttachObject(static_cast<const CBreakPointList*>(nullptr));
    EXPECT_EQ(empty.OutputParamLinear(&list, 30), 0);
    EXPECT_TRUE(list.empty());
}

// The depth rises from 10 to 110 over ticks 3000..3100. Steps of 60 reach 3060 (value 70), and the
// next step would pass 3100, so the last point is written on its own. The ticks shown are send
// ticks, 2000 before each point.
TEST(KXOutBreakPoint, LinearOutputWritesTheLastPointWhenTheStepsMissIt)
{
    CArdelMidiBuffer buffer;
    ASSERT_EQ(buffer.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0), 1);
    CBreakPointList depth = {{3000, 10, 0}, {3100, 110, 0}};
    CxKXOutVibrato out(kArdelGroupVibratoDepth);
    out.AttachBreakPointList(&depth);
    ASSERT_EQ(out.OutputParamLinear(&buffer, Info(), 60), 1);
    const std::vector<Group> groups = Groups(buffer);
    EXPECT_EQ(Ticks(groups), (std::vector<uint32_t>{1000, 1060, 1100}));
    EXPECT_EQ(Values(groups), (std::vector<int>{10, 70, 110}));
}

}  // namespace
