// Tick and millisecond conversions, the maps derived from the master track's changes, measure
// arithmetic and copies of a master track.
#include <gtest/gtest.h>

#include <vector>

#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// The tempo is in microseconds per quarter: at 500000, 480 ticks come to 500 ms below.
tagMasterEventEntry Tempo(uint32_t delta, uint32_t tempo)
{
    return {delta, kMasterTempo, 0, tempo, 0};
}

tagMasterEventEntry TimeSig(uint32_t delta, uint8_t num, uint8_t exp)
{
    // The numerator sits in the low byte and the exponent in the next. Exponent 2 gives a
    // quarter-note beat of 480 ticks.
    return {delta, kMasterTimeSignature, 0, uint32_t{num} | uint32_t{exp} << 8, 0};
}

TEST(TickConversion, RoundingAndTruncation)
{
    struct Case {
        uint32_t ticks, tempo, time, time2;
    };
    // At 480 ticks per quarter: 480 ticks at 500000 is 500 ms, tempo 0 gives 0, and the largest
    // inputs clamp to 0xFFFFFFFF.
    const Case cases[] = {
        {480, 500000, 500, 500},
        {1, 500000, 1, 1},        // 1041.67 us: rounded at the first division, then truncated
        {0, 500000, 0, 0},
        {479, 500000, 498, 498},  // 498958 us
        {480, 0, 0, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},  // saturates instead of wrapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMasterTrack::TicksToTime(c.ticks, c.tempo), c.time) << c.ticks << "@" << c.tempo;
        EXPECT_EQ(CMasterTrack::TicksToTime2(c.ticks, c.tempo), c.time2) << c.ticks << "@" << c.tempo;
    }
    // TimeToTicks rounds, so 1 ms, which is 0.96 ticks, becomes 1, while TimeToTicks2 drops the
    // fraction. Tempo 0 counts as 1 us per quarter: 1000 ms then makes 1000000 quarters of 480
    // ticks.
    EXPECT_EQ(CMasterTrack::TimeToTicks(500, 500000), 480u);
    EXPECT_EQ(CMasterTrack::TimeToTicks(1, 500000), 1u);   // 0.96 rounds up
    EXPECT_EQ(CMasterTrack::TimeToTicks2(1, 500000), 0u);  // truncated
    EXPECT_EQ(CMasterTrack::TimeToTicks(1000, 0), 480000000u);  // tempo 0 counts as 1
}

TEST(TickConversion, CarryKeepsSubMillisecondRest)
{
    // The carry holds the microseconds left under a whole millisecond. One tick at 500000 is 1041
    // us, giving 1 ms plus 41 carried, and each call adds another 41.
    uint32_t carry = 0;
    const struct {
        uint32_t ms, carry;
    } expected[] = {{1, 41}, {1, 82}, {1, 123}};
    for (const auto& e : expected) {
        EXPECT_EQ(CMasterTrack::TicksToTime3(1, 500000, carry), e.ms);
        EXPECT_EQ(carry, e.carry);
    }
    // 960 calls of one tick at 500000: the carried microseconds are not lost (each call keeps
    // 1041 us; only the fraction below a microsecond is).
    carry = 0;
    uint32_t total = 0;
    for (int i = 0; i < 960; ++i) {
        total += CMasterTrack::TicksToTime3(1, 500000, carry);
    }
    // 960 ticks would be exactly 1000 ms, but 960 times 1041 us is 999360 us: 999 ms with 360
    // carried.
    EXPECT_EQ(total, 999u);
    EXPECT_EQ(carry, 360u);
}

TEST(MasterTrackMaps, SequenceTimeMap)
{
    CMasterTrack m;
    ASSERT_EQ(m.Create(), 1);
    std::vector<tagSequenceTimeMap> map;
    // A freshly created track yields one segment at 500000 starting at clock 0.
    ASSERT_EQ(m.GetSequenceTimeMap(map), 1);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].tempo, 500000u);
    EXPECT_EQ(map[0].startClock, 0u);

    // Deltas add up, so t1 falls at clock 960 and t2 at 1440. A change at delta 0 replaces the
    // first segment's tempo, which is why the map stays at three entries.
    auto t0 = Tempo(0, 600000);    // replaces the starting segment's tempo
    auto t1 = Tempo(960, 250000);  // two quarters at 600000: 1200 ms
    auto t2 = Tempo(480, 1000000);  // one quarter at 250000: 250 ms
    m.AddEvent(&t0);
    m.AddEvent(&t1);
    m.AddEvent(&t2);
    ASSERT_EQ(m.GetSequenceTimeMap(map), 1);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].tempo, 600000u);
    EXPECT_EQ(map[1].startClock, 960u);
    EXPECT_EQ(map[1].startTime, 1200u);
    EXPECT_EQ(map[2].startClock, 1440u);
    EXPECT_EQ(map[2].startTime, 1450u);

    struct Case {
        uint32_t clock, ms;
    };
    // At 1200: 1200 ms plus 240 ticks at 250 ms a quarter gives 1325. At 1920: 1450 plus 480 ticks
    // at 1000 ms a quarter gives 2450. Each pair is also converted back.
    const Case cases[] = {{0, 0}, {480, 600}, {960, 1200}, {1200, 1325}, {1440, 1450}, {1920, 2450}};
    int hint = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(CMasterTrack::SearchTimePosition(c.clock, map, hint), c.ms) << c.clock;
        EXPECT_EQ(CMasterTrack::SearchTickPosition(c.ms, map, hint), c.clock) << c.ms;
    }
    // A hint past the end, or after the clock, still finds the segment.
    hint = 99;
    EXPECT_EQ(CMasterTrack::SearchTimePosition(480, map, hint), 600u);
    std::vector<tagSequenceTimeMap> empty;
    // An empty map gives 0 for any clock.
    EXPECT_EQ(CMasterTrack::SearchTimePosition(480, empty, hint), 0u);

    std::vector<tagTempoMap> tempo;
    ASSERT_EQ(m.GetTempoMap(tempo), 1);
    ASSERT_EQ(tempo.size(), 3u);
    EXPECT_EQ(tempo[0].tempo, 600000u);
    ASSERT_EQ(m.GetTempoMap2(tempo), 1);
    EXPECT_EQ(tempo.size(), 3u);
}

TEST(MasterTrackMaps, ThreeFourThenFourFour)
{
    CMasterTrack m;
    ASSERT_EQ(m.Create(), 1);
    m.SetInitialTimeSig({3, 2});
    auto sig = TimeSig(2880, 4, 2);
    m.AddEvent(&sig);
    std::vector<tagTimeSignatureMap> map;
    // 3/4 makes a measure 1440 ticks long, so the change at 2880 begins measure 2. This map
    // includes the initial signature at measure 0; the second map lists only the change.
    ASSERT_EQ(m.GetTimeSignatureMap(map), 1);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].measure, 0);
    EXPECT_EQ(map[0].timeSignature.numerator, 3);
    EXPECT_EQ(map[1].measure, 2);
    EXPECT_EQ(map[1].timeSignature.numerator, 4);
    ASSERT_EQ(m.GetTimeSignatureMap2(map), 1);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].measure, 2);

    struct Case {
        uint32_t measure, ticks;
    };
    // After measure 2 every measure is 1920 ticks, so measure 10 is 2880 plus 8 times 1920.
    const Case cases[] = {{0, 0}, {1, 1440}, {2, 2880}, {3, 4800}, {10, 2880 + 8 * 1920}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.MeasureToTicks(c.measure), c.ticks) << c.measure;
    }
}

TEST(MasterTrackMaps, MalformedSignatureDoesNotDivideByZero)
{
    CMasterTrack m;
    ASSERT_EQ(m.Create(), 1);
    // Numerator 0 with exponent 200 would give a measure length of 0, which is used as a divisor
    // when the change's measure is derived.
    m.SetInitialTimeSig({0, 200});
    auto sig = TimeSig(1000, 4, 2);
    m.AddEvent(&sig);
    std::vector<tagTimeSignatureMap> map;
    ASSERT_EQ(m.GetTimeSignatureMap(map), 1);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[1].measure, 1000);  // one tick per measure
}

TEST(MasterTrackMaps, TicksPerBeat)
{
    const struct {
        uint32_t exponent, ticks;
    } cases[] = {{0, 1920}, {1, 960}, {2, 480}, {3, 240}, {5, 60}, {40, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMasterTrack::GetTicksPerBeat(c.exponent, 480), c.ticks) << c.exponent;
    }
}

TEST(MasterTrack, TimeEditsAndCopies)
{
    CMasterTrack m;
    ASSERT_EQ(m.Create(), 1);
    auto t1 = Tempo(480, 400000);
    auto t2 = Tempo(480, 300000);
    m.AddEvent(&t1);
    m.AddEvent(&t2);
    m.SetAmplitude(3, 90);
    // The two tempo changes sit at 480 and 960. Inserting 20 ticks at 100 moves the last to 980,
    // which becomes the length.
    EXPECT_EQ(m.InsertTime(100, 20), 1);
    EXPECT_EQ(m.GetLength(), 980u);
    EXPECT_EQ(m.RemoveTime(960, 1000), 1);  // only the 20 ticks up to the end go
    EXPECT_EQ(m.GetLength(), 960u);

    CMasterTrack copy(m);
    // The copy owns its own event buffer and its mixer values, so clearing it leaves the source
    // intact.
    EXPECT_NE(copy.GetEventBuffer(), m.GetEventBuffer());
    EXPECT_EQ(copy.GetAmplitude(3), 90);
    EXPECT_EQ(copy.GetLength(), 960u);
    copy.RemoveAll();
    EXPECT_EQ(copy.GetLength(), 0u);
    EXPECT_EQ(m.GetLength(), 960u);  // the source keeps its changes

    m.SeekToBegin();
    // Forward seeking visits both tempo changes and then the end mark. Backward seeking returns
    // 0xFFFFFFFF once it passes the first event.
    EXPECT_EQ(m.SeekNext(), kMasterTempo);
    EXPECT_EQ(m.SeekNext(), kMasterTempo);
    EXPECT_EQ(m.SeekNext(), kEndMarkWord);
    EXPECT_EQ(m.SeekPrev(), kMasterTempo);
    EXPECT_EQ(m.SeekPrev(), kMasterTempo);
    EXPECT_EQ(m.SeekPrev(), 0xFFFFFFFFu);
    // Track indexes outside the mixer's 16 read 0 and change nothing.
    m.SetSolo(16, 1);
    EXPECT_EQ(m.GetSolo(16), 0);
    EXPECT_EQ(m.GetSolo(-1), 0);
}

TEST(NoteLength, TableDottedTriplet)
{
    struct Case {
        int index, dotted, triplet;
        uint32_t ticks;
    };
    // Index 0 is 1920 and each index halves it, so index 2 is 480 and index 7 is 15. A dot
    // multiplies by 3/2 and a triplet by 2/3. Applied in whole ticks, index 7 with both comes to
    // 14 instead of 15. Indexes 8 and -1 give 0.
    const Case cases[] = {{2, 0, 0, 480}, {2, 1, 0, 720}, {2, 0, 1, 320}, {2, 1, 1, 480},
                          {0, 0, 0, 1920}, {7, 0, 0, 15}, {7, 1, 1, 14}, {8, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CSequenceObject::CalcNoteLength(c.index, c.dotted, c.triplet), c.ticks)
            << c.index << c.dotted << c.triplet;
    }
    // The measure length is the numerator times the beat length: 6 beats of 240 ticks make 1440.
    // Exponent 9 gives 0.
    EXPECT_EQ(CSequenceObject::CalcMeasureClock(4, 2), 1920u);
    EXPECT_EQ(CSequenceObject::CalcMeasureClock(6, 3), 1440u);
    EXPECT_EQ(CSequenceObject::CalcMeasureClock(3, 9), 0u);
}

}  // namespace
