/*
 * Tests the random generator's draws, the note randomizer's shift rules and pitch fluctuation
 * writer, and the fluctuation pattern tables. Tracks come from TrackBuilder wrapped in
 * TrackUnderTest, and a randomizer built with Counter gets repeatable seeds for the generators it
 * makes. Each test sets the region with SetSpread, as start, length and the earliest clock a note
 * may move to, before shifting with ApplyToEvent or rewriting pitch-bend points with
 * ApplyPitchFluctuation. An invalid level, pattern or resolution makes those calls return false
 * and leave the track as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "editor/app/FluctuationTables.h"
#include "editor/app/NoteRandomizer.h"
#include "editor/app/RandomGenerator.h"
#include "editor/model/EditItem.h"
#include "editor/model/TrackFixture.h"
#include "seqlib/icons/IconObject.h"

namespace {

struct NoteSpan {
    uint32_t clock;
    uint32_t length;
};

std::vector<NoteSpan> Notes(CEditTrack& track)
{
    // Collects every note's clock and length in track order; GetNextNote advances pos and the loop
    // ends once pos is null.
    std::vector<NoteSpan> notes;
    POSITION pos = track.GetFirstNotePosition();
    while (pos) {
        CEditNoteItem* note = track.GetNextNote(pos);
        notes.push_back({note->GetClock(), note->GetLength()});
    }
    return notes;
}

// Seeds 1, 2, 3, ... for the generators a randomizer makes.
CNoteRandomizer::SeedSource Counter(uint32_t first)
{
    // The lambda holds its own copy of the counter, so each randomizer built from a Counter gets
    // the sequence first, first + 1, ... independently of any other.
    return [next = first]() mutable { return next++; };
}

TEST(RandomGeneratorTest, DrawsStayInsideTheLevelBounds)
{
    CRandomGenerator generator(12345);
    // The first draw is one linear step from the seed, computed in unsigned 32-bit arithmetic with
    // wrap-around.
    EXPECT_EQ(generator.Next(), 12345u * 1566083941u + 1u);
    EXPECT_FALSE(generator.SetLevel(5));
    EXPECT_FALSE(generator.SetLevel(-1));
    // Both out-of-range levels are refused and the generator keeps the level it had, 2.
    EXPECT_EQ(generator.GetLevel(), 2);
    // The outer bound of GaussianInt for levels 0 to 4; every draw at a level must fall within
    // plus or minus its bound.
    static const int bounds[5] = {20, 40, 60, 120, 240};
    for (int level = 0; level < 5; ++level) {
        ASSERT_TRUE(generator.SetLevel(level));
        int low = 0;
        int high = 0;
        double sum = 0;
        double squares = 0;
        const int draws = 50000;
        for (int i = 0; i < draws; ++i) {
            const int x = generator.GaussianInt();
            low = std::min(low, x);
            high = std::max(high, x);
            sum += x;
            squares += static_cast<double>(x) * x;
        }
        EXPECT_GE(low, -bounds[level]);
        EXPECT_LE(high, bounds[level]);
        // The spread is the level's sigma, a little less for the draws held at two sigmas.
        const double mean = sum / draws;
        // Population standard deviation from the running sums, sqrt(E[x²] − mean²).
        const double spread = std::sqrt(squares / draws - mean * mean);
        EXPECT_GT(spread, 0.85 * generator.GetSigma());
        EXPECT_LT(spread, 0.95 * generator.GetSigma());
        // The tolerance grows with the level's sigma, so the same check holds for the narrow and
        // the wide levels.
        EXPECT_NEAR(mean, -0.5, 0.05 * generator.GetSigma());
    }
    for (int i = 0; i < 1000; ++i) {
        // UniformInt(n) returns a value in 0..n-1, here 0, 1 or 2.
        const int n = generator.UniformInt(3);
        ASSERT_TRUE(n >= 0 && n < 3);
    }
}

TEST(NoteRandomizerTest, ShiftRulesAsTables)
{
    CNoteRandomizer randomizer;
    // The region runs from clock 1920 for 7680 clocks, and no note may start before 1920.
    randomizer.SetSpread(1920, 7680, 1920);
    struct Case {
        int32_t shift;
        uint32_t position, length;
        int32_t expected;
    };
    // Notes of 480 clocks or more keep the drawn shift; shorter notes scale it by length/480, e.g.
    // 200 × 220 / 480 = 91.7 → 92. A later start shortens the note, and any shift that would leave
    // less than 30 clocks is dropped to 0: 460 on 480 leaves 20, but 450 leaves exactly 30.
    const Case shifts[] = {
        {240, 3840, 480, 240},     // long notes keep the drawn shift
        {-240, 3840, 960, -240},
        {240, 3840, 240, 120},     // a note of 240 clocks moves at most half as far
        {-240, 3840, 240, -120},
        {7, 3840, 240, 4},         // 3.5 rounds away from zero
        {-7, 3840, 240, -4},
        {-100, 1950, 480, -30},    // not before the song start: exactly onto it
        {60, 3840, 80, 10},        // short notes: scaled, 70 clocks left
        {200, 3840, 220, 92},      // 91.7 rounds to 92
        {240, 3840, 50, 0},        // 25 would leave 25 clocks
        {460, 3840, 480, 0},       // 20 clocks would be left
        {450, 3840, 480, 450},     // exactly 30 clocks left
    };
    for (const Case& c : shifts) {
        const int32_t expected = c.expected;
        EXPECT_EQ(randomizer.ComputeShift(c.shift, c.position, c.length), expected)
            << c.shift << " " << c.position << " " << c.length;
    }

    struct AfterCase {
        int32_t shift;
        uint32_t position, length, prevPosition, prevLength;
        int32_t expected;
    };
    // A start moved onto an overlapping previous note must stay at least 30 clocks after that
    // note's start: 3840 − 470 = 3370 is only 10 after 3360 and is refused, while 3840 − 450 =
    // 3390 is allowed.
    const AfterCase after[] = {
        {-100, 3840, 480, 3360, 480, -100},  // overlaps the previous note, 380 after its start
        {-470, 3840, 960, 3360, 480, 0},     // 10 clocks after the previous start: refused
        {-450, 3840, 960, 3360, 480, -450},  // exactly 30 after it
        {-480, 3840, 960, 3360, 480, 0},     // onto the previous start
        {-500, 3840, 960, 3360, 480, 0},     // before it
        {100, 3840, 480, 3360, 480, 100},    // later: no overlap
        {-20, 3840, 480, 3000, 600, -20},    // previous ended before: free
        {0, 3840, 480, 3360, 480, 0},
    };
    for (const AfterCase& c : after) {
        EXPECT_EQ(randomizer.ComputeShiftAfter(c.shift, c.position, c.length, c.prevPosition, c.prevLength), c.expected)
            << c.shift << " " << c.position;
    }
}

TEST(NoteRandomizerTest, ShiftedNotesKeepTheirEndsAndTheirOrder)
{
    // Tightly packed notes (some short) at the strongest level, many seeds.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TrackBuilder builder;
        builder.Singer(0, 0);
        std::vector<NoteSpan> before;
        // Sixty back-to-back notes from clock 2400: every fifth is 60 clocks, other multiples of
        // three 240, the rest 480; every fourth note starting at index 1 has a vibrato delayed by
        // a third of its length.
        uint32_t clock = 2400;
        for (int i = 0; i < 60; ++i) {
            const uint32_t length = (i % 5 == 0) ? 60 : (i % 3 == 0 ? 240 : 480);
            NoteSetup note{clock, length};
            note.vibrato = (i % 4 == 1);
            note.vibratoDelay = static_cast<int32_t>(length / 3);
            builder.Note(note);
            before.push_back({clock, length});
            clock += length;
        }
        TrackUnderTest track(builder.Build());
        CNoteRandomizer randomizer(Counter(seed));
        // The region starts at the second note; the first lies before it.
        const uint32_t regionStart = before[1].clock;
        // Notes 1 to 49 start inside the region, and note 50 onward lies at or past its end.
        const uint32_t regionEnd = before[50].clock;
        randomizer.SetSpread(regionStart, regionEnd - regionStart, 1920);
        // Level 4 is the widest, so the shift bound below is 240 clocks.
        ASSERT_TRUE(randomizer.ApplyToEvent(&track.track, 4));
        ASSERT_EQ(CheckItemsMatchStream(track.track), "");
        const std::vector<NoteSpan> after = Notes(track.track);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[0].clock, before[0].clock);  // before the region: not moved
        bool moved = false;
        for (size_t i = 0; i < after.size(); ++i) {
            const uint32_t end = after[i].clock + after[i].length;
            if (i >= 1 && i < 50) {
                const int64_t shift = static_cast<int64_t>(after[i].clock) - before[i].clock;
                moved |= shift != 0;
                // Short notes move at most their scaled bound plus one for rounding; a 60-clock
                // note, for example, moves at most 240 × 60 / 480 + 1 = 31.
                EXPECT_LE(std::abs(shift), before[i].length < 480 ? 240 * static_cast<int64_t>(before[i].length) / 480 + 1 : 240);
                EXPECT_GE(after[i].clock, 1920u);
                EXPECT_GE(after[i].length, 30u);
            } else if (i >= 50) {
                EXPECT_EQ(after[i].clock, before[i].clock);
            }
            if (i > 0) {
                EXPECT_GT(after[i].clock, after[i - 1].clock) << "seed " << seed << " note " << i;
                // The previous note ends where it did, or where this one now starts.
                const uint32_t prevEnd = after[i - 1].clock + after[i - 1].length;
                const uint32_t oldPrevEnd = before[i - 1].clock + before[i - 1].length;
                // A shift may trim the previous note to the new start but never moves its end
                // anywhere else.
                EXPECT_TRUE(prevEnd == oldPrevEnd || prevEnd == after[i].clock) << "seed " << seed << " note " << i;
                EXPECT_LE(prevEnd, std::max(after[i].clock, oldPrevEnd));
            }
            (void)end;
        }
        // Over the 49 notes in the region, at least one shift must be non-zero, or the randomizer
        // did nothing.
        EXPECT_TRUE(moved);
        // Every vibrato ends inside its note and starts in it.
        POSITION pos = track.track.GetFirstNotePosition();
        while (pos) {
            CEditNoteItem* note = track.track.GetNextNote(pos);
            // A handle of 0 means the note has no vibrato.
            if (note->GetVibratoIconHandle() == 0) continue;
            const uint32_t delay = static_cast<uint32_t>(note->GetVibratoDelay());
            const CIconObject* icon = track.sequence->LookupIconObject(note->GetVibratoIconHandle());
            EXPECT_LT(delay, note->GetLength());
            // The vibrato icon, from its delay on, has to end within the note after the note's
            // length may have changed.
            EXPECT_LE(delay + icon->GetLength(), note->GetLength());
        }
    }
}

TEST(NoteRandomizerTest, InvalidLevelOrPatternChangesNothing)
{
    TrackBuilder builder;
    builder.Singer(0, 0).Note({1920, 480}).Points(21, {{1000, 5, 0}, {2000, 6, 0}});
    TrackUnderTest track(builder.Build());
    const std::string before = DumpTrack(track.track);
    CNoteRandomizer randomizer(Counter(1));
    randomizer.SetSpread(0, 7680, 1920);
    // Level 5 is past the highest level, 4.
    EXPECT_FALSE(randomizer.ApplyToEvent(&track.track, 5));
    // Pattern 4 is past the last pattern, 3.
    EXPECT_FALSE(randomizer.ApplyPitchFluctuation(&track.track, 5, 4, 2));
    // Pattern 1 is valid here, but level 5 is not.
    EXPECT_FALSE(randomizer.ApplyPitchFluctuation(&track.track, 5, 1, 5));
    // A resolution of 0 is refused.
    EXPECT_FALSE(randomizer.ApplyPitchFluctuation(&track.track, 0, 1, 2));
    EXPECT_EQ(DumpTrack(track.track), before);
}

TEST(NoteRandomizerTest, FluctuationReplacesTheRegionOnly)
{
    struct Case {
        uint32_t start, length;
        int resolution;
    };
    // The expected point counts are ceilings of length/resolution: 1920/5 = 384, 1000/7 → 143,
    // 29/30 → 1, 3/1 → 3.
    for (const Case& c : {Case{1920, 1920, 5}, Case{1920, 1000, 7}, Case{2000, 29, 30}, Case{1921, 3, 1}}) {
        TrackBuilder builder;
        const uint32_t end = c.start + c.length;
        builder.Singer(0, 0).Note({1920, 1920}).Points(
            21, {{100, 11, 0}, {c.start, 12, 0}, {c.start + 1, 13, 0}, {end - 1, 14, 0}, {end, 15, 0x8000}, {9000, 16, 0}});
        TrackUnderTest track(builder.Build());
        CNoteRandomizer randomizer(Counter(7));
        randomizer.SetSpread(c.start, c.length, 1920);
        ASSERT_TRUE(randomizer.ApplyPitchFluctuation(&track.track, c.resolution, 2, 4));
        const CBreakPointList& list = *track.track.GetPitchBendBreakPointList();
        std::vector<tagBreakPoint> inside;
        std::vector<tagBreakPoint> outside;
        // Sorts the points into those in [start, end) and the rest.
        for (const tagBreakPoint& p : list) (p.clock >= c.start && p.clock < end ? inside : outside).push_back(p);
        EXPECT_EQ(inside.size(), (c.length + c.resolution - 1) / c.resolution);
        ASSERT_EQ(outside.size(), 3u);
        EXPECT_EQ(outside[0].clock, 100u);
        EXPECT_EQ(outside[1].clock, end);  // the point at the region's end stays, flags and all
        EXPECT_EQ(outside[1].value, 15);
        EXPECT_EQ(outside[1].flags, 0x8000);
        EXPECT_EQ(outside[2].clock, 9000u);
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](const tagBreakPoint& a, const tagBreakPoint& b) { return a.clock < b.clock; }));
        for (size_t i = 0; i < inside.size(); ++i) {
            EXPECT_EQ(inside[i].clock, c.start + i * c.resolution);
            EXPECT_EQ(inside[i].flags, 0);
            const uint32_t index = (inside[i].clock + static_cast<uint32_t>(randomizer.GetLastOffset())) % kFluctuationPattern2Length;
            // Each new value is the pattern-2 table value at the clock plus the last phase offset,
            // modulo the table length, times 8192, truncated to int and then to int16; a table
            // value of 0.1, for example, gives 819.
            EXPECT_EQ(inside[i].value, static_cast<int16_t>(static_cast<int>(8192 * kFluctuationPattern2[index])));
        }
    }

    // A point at the same clock takes the new value and keeps its flags; others go in order.
    CBreakPointList list{{10, 1, 0x8000}, {20, 2, 0}};
    CNoteRandomizer::SetBreakPoint(list, {10, 5, 0});
    CNoteRandomizer::SetBreakPoint(list, {5, 6, 0});
    CNoteRandomizer::SetBreakPoint(list, {15, 7, 0});
    CNoteRandomizer::SetBreakPoint(list, {25, 8, 0});
    const std::vector<tagBreakPoint> got(list.begin(), list.end());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].clock, 5u);
    EXPECT_EQ(got[1].clock, 10u);
    EXPECT_EQ(got[1].value, 5);
    EXPECT_EQ(got[1].flags, 0x8000);
    EXPECT_EQ(got[2].clock, 15u);
    EXPECT_EQ(got[4].clock, 25u);
}

TEST(NoteRandomizerTest, AutomaticPatternAndPhaseVaryBetweenRuns)
{
    std::vector<int> patterns;
    std::vector<int> offsets;
    // Twenty runs with widely spaced seeds; with pattern 0 the randomizer picks a pattern and a
    // phase offset itself each time.
    for (uint32_t seed = 100; seed < 140; seed += 2) {
        CNoteRandomizer randomizer(Counter(seed * 7919));
        randomizer.SetSpread(0, 100, 0);
        CBreakPointList list;
        ASSERT_TRUE(randomizer.GenerateFluctuation(list, 0, 512, 10));
        // The 100-clock span set by SetSpread comes out as ten points.
        EXPECT_EQ(list.size(), 10u);
        patterns.push_back(randomizer.GetLastPattern());
        offsets.push_back(randomizer.GetLastOffset());
    }
    // Each of patterns 1, 2 and 3 must be picked at least once in the twenty runs.
    for (int p = 1; p <= 3; ++p) EXPECT_NE(std::count(patterns.begin(), patterns.end(), p), 0) << p;
    std::sort(offsets.begin(), offsets.end());
    // More than 15 of the twenty offsets must be distinct after sorting.
    EXPECT_GT(std::unique(offsets.begin(), offsets.end()) - offsets.begin(), 15);
    CBreakPointList list;
    CNoteRandomizer randomizer(Counter(1));
    // Pattern 4 is refused here too.
    EXPECT_FALSE(randomizer.GenerateFluctuation(list, 4, 512, 10));
}

TEST(FluctuationTablesTest, PatternsAreSmoothClosedCurves)
{
    struct Expect {
        int pattern;
        int length;
        double step;
        double low, high;
    };
    for (const Expect& e : {Expect{1, 4060, 0.000952148, -0.0292969, 0.174683}, Expect{2, 3400, 0.000476074, -0.165161, 0.0872803},
                            Expect{3, 3960, 0.000952148, -0.356201, 0.116943}}) {
        int length = 0;
        const double* table = CNoteRandomizer::PatternTable(e.pattern, length);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(length, e.length);
        EXPECT_EQ(table[0], 0.0);
        // Each table starts at 0 and rises in equal steps of the given size over its first
        // entries.
        for (int i = 1; i < 4; ++i) EXPECT_NEAR(table[i], i * e.step, 1e-8) << e.pattern;
        const auto [low, high] = std::minmax_element(table, table + length);
        EXPECT_NEAR(*low, e.low, 1e-7) << e.pattern;
        EXPECT_NEAR(*high, e.high, 1e-7) << e.pattern;
        // Slowly varying, and the cycle closes without a jump (the last step is like the others).
        double largestStep = 0;
        double largestBend = 0;
        for (int i = 0; i < length; ++i) {
            const double a = table[i];
            const double b = table[(i + 1) % length];
            const double c = table[(i + 2) % length];
            largestStep = std::max(largestStep, std::abs(b - a));
            // The step and second difference are taken cyclically, so the wrap from the last entry
            // back to table[0] is held to the same limits.
            largestBend = std::max(largestBend, std::abs(c - 2 * b + a));
        }
        EXPECT_LT(largestStep, 0.0011) << e.pattern;
        EXPECT_LT(largestBend, 0.0002) << e.pattern;
        // The last entry lies within one step of zero, so the wrap back to table[0] = 0 is no
        // larger than any other step.
        EXPECT_LT(std::abs(table[length - 1]), 0.0011) << e.pattern;
    }
    int length = 0;
    const double* one = CNoteRandomizer::PatternTable(1, length);
    EXPECT_EQ(std::max_element(one, one + length) - one, 710);
    // Pattern 1 closes with two steps of about 0.001, −0.002 to −0.001 and then to table[0] = 0.
    EXPECT_NEAR(one[length - 2], -0.00200195, 1e-9);
    EXPECT_NEAR(one[length - 1], -0.00100098, 1e-9);
    // Pattern 0 has no table of its own.
    EXPECT_EQ(CNoteRandomizer::PatternTable(0, length), nullptr);
}

}  // namespace
