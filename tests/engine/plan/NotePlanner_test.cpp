// The note planner: the velocity factor, the jitter table and its counter, the approach of a
// first note, the sustain drift, the interval rules for rising and falling leaps, the held
// transition, onset shifts, the contour's release dip in seconds, and planning being repeatable.
#include "engine/plan/NotePlanner.h"
#include "engine/plan/StylePreset.h"
#include "engine/plan/TrackScoreBuilder.h"
#include "tests/engine/plan/PlanFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace cx {
namespace {

// The leap test writes 127 or 0 into this slot's curve at 0 s before planning; the pull column
// shows that 127 gives a late glide and 0 an early pull.
constexpr int32_t kSlotPortamento = kSlotFirstVoiceControl + 4;

// A preset with every value 0: no drawn deviation, no lengths but those a test sets.
CStylePreset QuietPreset()
{
    // Starts from the preset's defaults, so any field missing from the list below keeps its
    // default value.
    CStylePreset preset;
    // The loop goes over pointers to the listed fields. A new length or deviation field in the
    // preset must be added here, or the quiet tests will pick up its default and draw or place
    // more than they expect.
    for (double* value : {&preset.AttackEndDeviation, &preset.DecayEndDeviation, &preset.SustainDeviation,
                          &preset.DecayDip, &preset.DecayDipRange, &preset.FirstAttackLength,
                          &preset.FirstAttackLengthRange, &preset.AttackLength, &preset.AttackLengthRange,
                          &preset.DecayLength, &preset.DecayLengthRange, &preset.MinDecayLength,
                          &preset.TransitionLength, &preset.TransitionLengthRange, &preset.ApproachDrop,
                          &preset.ApproachDropRange, &preset.OnsetDrop, &preset.OnsetDropRange,
                          &preset.ApproachLeadTime, &preset.GlideDip, &preset.GlideDipRange,
                          &preset.GlideExponent, &preset.ReleaseDrop, &preset.ReleaseDropRange,
                          &preset.ReleaseDropTime, &preset.ReleaseFall, &preset.ReleaseFallTime,
                          &preset.RisingShift, &preset.FallingShift, &preset.ContourOnsetDip,
                          &preset.ContourReleaseDip, &preset.ContourVelocityOffset, &preset.OnsetShift})
        *value = 0.0;
    return preset;
}

// A started builder over the synthetic singer, whose planner draws into its curves.
class NotePlannerTest : public cxtest::PlanFixture {
protected:
    // Runs the base fixture's setup first, because the start record below points at the fixture's
    // dictionary, maps and expression info.
    void SetUp() override
    {
        PlanFixture::SetUp();
        // Every test starts with a started builder; tests that plan again call Restart, which does
        // not reset the jitter counter.
        Restart();
    }

    // A fresh score; the jitter counter runs on.
    void Restart() { StartBuilder(builder); }

    // Fills a start record from the fixture's members and requires Start to return 1. The last
    // test also uses it to start a second builder the same way.
    void StartBuilder(CTrackScoreBuilder& b)
    {
        CScoreStartRecord r;
        r.dictionary = japanese->Dictionary();
        r.voiceInfo = &expressionInfo;
        r.voiceMap = &voiceMap;
        r.expressionInfo = &expressionInfo;
        r.expressionMap = &expressionMap;
        r.stepDuration = kStep;
        ASSERT_EQ(b.Start(&r), 1);
        // The step is read back from the builder rather than taken from kStep, so sample times in
        // the tests follow whatever step Start settled on.
        step = double(b.stepDuration);
    }

    // Notes use the single syllable "a". The message arrives 500 ms before the onset, and the
    // velocity defaults to 72.
    CNoteEvent& At(double onsetMs, double durationMs, int noteNumber, uint32_t velocity = 72)
    {
        CNoteEvent& e = Note(onsetMs, durationMs, {"a"}, noteNumber);
        // The onset-shift test checks that this time moves by the same shift as the onset.
        e.messageTime = onsetMs - 500.0;
        e.velocity = velocity;
        return e;
    }

    // Returns the builder's result: 1 when the event was planned, 0 for a null event or an
    // unstarted builder.
    int Plan(CSynthEvent& event) { return builder.PlanNote(&event); }
    // t is in seconds. Pitches are in cents from note 69, as the expected values show: 60 gives
    // -900, 67 gives -200, 72 gives 300.
    double Pitch(double t) { return builder.curves[kSlotPitch].ValueAt(t); }
    // Returns a reference, so assigning to it or selecting a style changes what the next PlanNote
    // uses.
    CStylePreset& preset() { return *builder.Preset(); }
    // Indexes the builder's ring of note shapes. Slot 0 is the first note planned after a start.
    const CNoteShape& Shape(int slot) const { return builder.shapes[size_t(slot)]; }

    CTrackScoreBuilder builder;
    double step = 0.0;
};

// The expected factors lie on two lines that meet at 1.0 for velocity 64. Below 64 the factor
// rises 1.5 per 64 steps, so 32 gives 1.75. Above 64 it falls 0.75 per 64 steps, so 127 gives 1 -
// 0.75 × 63/64 = 0.26171875.
TEST(NotePlannerVelocity, FactorScalesTransitionsBySoftnessOfTheNote)
{
    struct Case {
        uint32_t velocity;
        double factor;
    };
    for (const Case& c : {Case{0, 2.5}, Case{32, 1.75}, Case{64, 1.0}, Case{96, 0.625}, Case{127, 0.26171875}})
        EXPECT_DOUBLE_EQ(VelocityFactor(c.velocity), c.factor) << c.velocity;
}

// The first four entries and both extremes are pinned exactly. The mean and the spread are checked
// within a tolerance.
TEST(NotePlannerJitter, TableIsFixedZeroMeanNoiseWithinItsBounds)
{
    const auto& table = NoteJitterTable();
    EXPECT_FLOAT_EQ(table[0], 0.2285f);
    EXPECT_FLOAT_EQ(table[1], -0.0785f);
    EXPECT_FLOAT_EQ(table[2], 0.31f);
    EXPECT_FLOAT_EQ(table[3], -0.3468f);
    // The float entries are summed in double so that rounding over the whole table does not move
    // the mean.
    double sum = 0.0, squares = 0.0;
    float lowest = table[0], highest = table[0];
    for (float v : table) {
        sum += v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    const double mean = sum / double(table.size());
    // This is the population variance, divided by the entry count and not by the count minus one.
    for (float v : table)
        squares += (v - mean) * (v - mean);
    EXPECT_FLOAT_EQ(lowest, -0.913167f);
    EXPECT_FLOAT_EQ(highest, 0.994422f);
    EXPECT_NEAR(mean, -0.005, 0.003);
    EXPECT_NEAR(std::sqrt(squares / double(table.size())), 0.363, 0.005);
}

TEST(NotePlannerJitter, CounterWrapsAfterTheTable)
{
    // An unstarted builder's counter begins at 0, so the first draw reads entry 0: 1 + 2 ×
    // table[0].
    CTrackScoreBuilder builder;
    const auto& table = NoteJitterTable();
    EXPECT_FLOAT_EQ(builder.Jitter(1.0f, 2.0f), 1.0f + 2.0f * table[0]);
    // Each call reads the next entry. With base 0 and scale 1 the result is the raw entry.
    for (size_t i = 1; i < kJitterEntries; ++i)
        EXPECT_FLOAT_EQ(builder.Jitter(0.0f, 1.0f), table[i]);
    // The 1025th call reads entry 0 again.
    EXPECT_FLOAT_EQ(builder.Jitter(0.5f, 1.0f), 0.5f + table[0]);
    // The counter keeps counting past the table size; only the index wraps.
    EXPECT_EQ(builder.jitterCounter, 1025u);
    // With the table mode set to 0, Jitter returns the base and adds no noise.
    builder.jitterTableMode = 0;
    EXPECT_FLOAT_EQ(builder.Jitter(0.5f, 1.0f), 0.5f);
}

// Shape times are in seconds, while note events are in milliseconds.
double End(const CNoteShape& s)
{
    return s.start + s.length;
}

double AttackEnd(const CNoteShape& s)
{
    return s.start + s.attack;
}

// Style 1 has no onset shift, so the note's 1000 ms onset becomes a shape start of 1.0 s.
TEST_F(NotePlannerTest, FirstNoteRisesFromBelowOverTheApproachLeadTime)
{
    preset().Select(1);
    CNoteEvent& note = At(1000.0, 800.0, 72);
    ASSERT_EQ(Plan(note), 1);
    const double c = 300.0;
    const double lead = preset().ApproachLeadTime;
    const double start = Shape(0).start;
    const double attackEnd = AttackEnd(Shape(0));
    EXPECT_DOUBLE_EQ(start, 1.0);  // no onset shift in the styles
    EXPECT_DOUBLE_EQ(note.onset, 1000.0);
    // One step before the approach begins, the curve still holds the value of its point at 0 s.
    EXPECT_EQ(Pitch(start - lead - step), c) << "the point at 0 s holds until the approach";
    EXPECT_NEAR(Pitch(start - lead), c - preset().ApproachDrop, preset().ApproachDropRange);
    EXPECT_NEAR(Pitch(start), c - preset().OnsetDrop, preset().OnsetDropRange);
    EXPECT_NEAR(Pitch(attackEnd), c, preset().AttackEndDeviation);
    // The rise is sampled every half step from the approach to the attack end. A dip of up to 1e-3
    // cents is tolerated for rounding.
    double previous = Pitch(start - lead);
    for (double t = start - lead; t < attackEnd; t += step / 2) {
        EXPECT_GE(Pitch(t), previous - 1e-3) << t;
        previous = Pitch(t);
    }
    // Planning a note sets the shape slot to 1 at 0 s. The control-event test depends on the same
    // refresh.
    EXPECT_DOUBLE_EQ(builder.curves[kSlotShape].ValueAt(0.0), 1.0);
    EXPECT_EQ(builder.lastShapedStart, 1.0);
    EXPECT_EQ(Shape(0).event, &note);
}

// Draws of a first note with a quiet preset: seven for its shape, two for its approach, one
// for the release drop; a drifting sustain draws one per piece.
TEST_F(NotePlannerTest, SustainFromThreeTenthsOfASecondDriftsInFifthsOfASecond)
{
    // With every deviation and length at 0, the draws still advance the counter, so they can be
    // counted without moving the curve.
    preset() = QuietPreset();
    struct Case {
        double durationMs;
        uint32_t draws;
    };
    // 290 ms needs only 7 + 2 + 1 = 10 draws. At 300 ms one sustain piece adds an eleventh draw,
    // and 1000 ms takes five pieces, for 15.
    for (const Case& c : {Case{290.0, 10}, Case{300.0, 11}, Case{1000.0, 15}}) {
        // The counter runs on across restarts, so each case measures a difference and not an
        // absolute count.
        Restart();
        const uint32_t before = builder.jitterCounter;
        ASSERT_EQ(Plan(At(1000.0, c.durationMs, 69)), 1);
        EXPECT_EQ(builder.jitterCounter - before, c.draws) << c.durationMs;
    }
    // Pieces end every 0.2 s at the drawn targets (the ninth to twelfth draws of the note).
    preset().SustainDeviation = 10.0;
    Restart();
    const uint32_t first = builder.jitterCounter;
    ASSERT_EQ(Plan(At(1000.0, 1000.0, 69)), 1);
    // The onset at 1 s, rounded to the nearest step index.
    const int64_t kA = int64_t(std::trunc(1.0 / step + 0.5));
    for (uint32_t i = 0; i < 4; ++i) {
        // The step nearest to 0.2 × (i + 1) s after the onset, where piece i ends.
        const int64_t k = int64_t(std::trunc(0.2 * (i + 1) / step + double(kA) + 0.5));
        // The index wraps modulo the table size because the counter has run on through earlier
        // cases.
        EXPECT_NEAR(Pitch(double(k) * step), 10.0 * NoteJitterTable()[(first + 9 + i) % kJitterEntries], 1e-4) << i;
    }
}

// A leap of more than 500 cents shortens the previous note's glide to 0.25 - 0.1 x min((|D| -
// 500) x 0.002, 1) seconds in both directions; downwards it also damps an early pull by
// 1 - 0.3 x the same share. The glide then starts (pull < 0) or ends (pull > 0) by the timing rule.
TEST_F(NotePlannerTest, WideLeapsShortenTheGlideAlikeUpAndDown)
{
    struct Case {
        int previousNote, note;
        float portamento;         // slot 19
        double transitionLength;  // the preset's, before the velocity factor
        double glide;             // the previous note's transition before the timing rule
        double pull;              // S after the interval rule
    };
    // (63/64)² ≈ 0.969: the pull that portamento 127 gives for a rising leap.
    const double late = (127.0 - 64.0) / 64.0 * (127.0 - 64.0) / 64.0;
    // Glide: up 1000 cents gives 0.25 - 0.1 × min(500 × 0.002, 1) = 0.15. Pull: down 600 cents
    // gives -(1 - 0.3 × 0.2) = -0.94.
    const Case cases[] = {
        {62, 72, 127.0f, 0.05, 0.15, late},      // up 1000: 0.25 - 0.1
        {62, 68, 127.0f, 0.05, 0.23, late},      // up 600: 0.25 - 0.02
        {72, 62, 0.0f, 0.5, 0.15, -0.7},         // down 1000
        {68, 62, 0.0f, 0.5, 0.23, -1.0 * 0.94},  // down 600
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note - c.previousNote);
        Restart();
        // The preset is replaced after each Restart, so no case inherits the previous case's
        // lengths.
        preset() = QuietPreset();
        preset().RisingShift = preset().FallingShift = 1.0;
        // Both attack lengths are fixed at 0.1 s, which the expected onsets below rely on.
        preset().FirstAttackLength = preset().AttackLength = 0.1;
        preset().TransitionLength = c.transitionLength;
        builder.curves[kSlotPortamento].Insert(0.0, c.portamento);
        // The first note runs from 0 to 1.2 s, and the second starts exactly at its end.
        ASSERT_EQ(Plan(At(0.0, 1200.0, c.previousNote)), 1);
        ASSERT_EQ(Plan(At(1200.0, 2400.0, c.note)), 1);
        const CNoteShape& p = Shape(0);
        const CNoteShape& r = Shape(1);
        // The attack length is taken through float rounding so the 1e-6 comparisons match.
        const double attack = double(0.1f);
        if (c.pull > 0.0) {
            // For up 1000 cents, w = 2 × 0.25 × 0.969 ≈ 0.484, so the second note starts at about
            // 1.684 s.
            const double w = 2.0 * (c.glide + 0.1) * c.pull;
            EXPECT_NEAR(r.start, 1.2 + w, 1e-6);
            EXPECT_NEAR(p.transition, (1.0 - c.pull) * c.glide + (0.9 - 0.35 * c.pull) * w * c.pull, 1e-6);
            // A late glide stretches the previous note so that it ends exactly where the next one
            // starts.
            EXPECT_NEAR(End(p), r.start, 1e-9);
        } else {
            // For down 1000 cents, w = 2 × 0.2 × 0.7 = 0.28, so the note starts at 0.92 s.
            const double w = -2.0 * (attack + 0.1) * c.pull;
            EXPECT_NEAR(r.start, 1.2 - w, 1e-6);
            // The glide is scaled by the earlier start: 0.15 × 0.92 / 1.2 = 0.115 s.
            EXPECT_NEAR(p.transition, c.glide * (1.2 - w) / 1.2, 1e-6);
        }
    }
}

TEST_F(NotePlannerTest, OnsetShiftMovesTheOnsetButKeepsTheEnd)
{
    preset().Select(3);
    preset().OnsetShift = 1.0;
    ASSERT_EQ(Plan(At(1000.0, 500.0, 64)), 1);
    CNoteEvent& second = At(1500.0, 500.0, 64);
    // A hand-set ready plan with known times lets the test measure exactly how far the shift moves
    // it.
    builder.readyCount = 1;
    CNotePlan& last = builder.plans[0];
    last.start = 1.0;
    last.end = 1.5;
    last.nucleusSpan = 0.4;
    last.nucleusEnd = 1.2;
    ASSERT_EQ(Plan(second), 1);
    const double shift = second.onset - 1500.0;
    EXPECT_NE(shift, 0.0);
    // The bound is 0.8 × 0.03 × the table's largest entry, in milliseconds: about 23.9 ms.
    EXPECT_LE(std::fabs(shift), 0.8 * 0.03 * 0.994422 * 1000.0 + 1e-9);
    EXPECT_NEAR(second.end, 2000.0, 1e-9);
    EXPECT_NEAR(second.duration, 500.0 - shift, 1e-9);
    // The message time is the onset minus 500 ms, so it moves with the onset.
    EXPECT_NEAR(second.messageTime, 1000.0 + shift, 1e-9);
    // The previous plan's end and nucleus span grow by the same shift, converted to seconds.
    EXPECT_NEAR(last.end, 1.5 + shift / 1000.0, 1e-12);
    EXPECT_NEAR(last.nucleusSpan, 0.4 + shift / 1000.0, 1e-12);
    EXPECT_NEAR(builder.lastShapedStart, second.onset / 1000.0, 1e-12);

    // Switched off, no interval moves an onset.
    preset().OnsetShift = 0.0;
    CNoteEvent& third = At(2000.0, 500.0, 76);
    ASSERT_EQ(Plan(third), 1);
    EXPECT_EQ(third.onset, 2000.0);
    EXPECT_EQ(third.end, 2500.0);
}

TEST_F(NotePlannerTest, HeldTransitionHoldsThePitchThenJumps)
{
    preset().Select(0);
    ASSERT_EQ(Plan(At(1000.0, 600.0, 60)), 1);
    CNoteEvent& second = At(1600.0, 600.0, 67);
    // Transition item 2 asks for a held transition instead of a glide.
    second.secondTransition.item = 2;
    ASSERT_EQ(Plan(second), 1);
    const CNoteShape& p = Shape(0);
    // The previous note's pitch of -900 cents plus its sustain offset.
    const double held = double(p.pitch) + p.sustainOffset;
    const double onset = Shape(1).start;
    EXPECT_NEAR(Pitch(onset - 1.5 * step), held, 1e-3);
    EXPECT_NEAR(Pitch(onset - 0.5 * step), held, 1e-3);
    // At the onset the pitch has already jumped to note 67's -200 cents.
    EXPECT_FLOAT_EQ(float(Pitch(onset)), -200.0f);
}

TEST_F(NotePlannerTest, ConnectedNotesGlideBetweenThePitches)
{
    preset().Select(0);
    ASSERT_EQ(Plan(At(1000.0, 600.0, 60)), 1);
    ASSERT_EQ(Plan(At(1600.0, 600.0, 67)), 1);
    const CNoteShape& p = Shape(0);
    const CNoteShape& r = Shape(1);
    const double glideStart = End(p) - p.transition;
    // One step into the glide, the pitch is still within 30 cents of the held previous pitch.
    EXPECT_NEAR(Pitch(glideStart + step), -900.0 + p.sustainOffset, 30.0);
    EXPECT_NEAR(Pitch(AttackEnd(r)), -200.0 + r.attackOffset, 1e-3);
}

TEST_F(NotePlannerTest, EarlierOnsetEmptiesTheRingAndApproachesAfresh)
{
    preset().Select(0);
    ASSERT_EQ(Plan(At(2000.0, 500.0, 64)), 1);
    ASSERT_EQ(Plan(At(2500.0, 500.0, 64)), 1);
    // Two notes have taken two shapes in the ring.
    EXPECT_EQ(builder.shapeIndex, 2);
    ASSERT_EQ(Plan(At(1000.0, 500.0, 72)), 1);
    // An onset earlier than the planned notes empties the ring, so the new note takes the first
    // shape.
    EXPECT_EQ(builder.shapeIndex, 1);
    // Note 72 is 300 cents. The approach is drawn again, as it is for a first note.
    EXPECT_NEAR(Pitch(1.0 - preset().ApproachLeadTime), 300.0 - preset().ApproachDrop, preset().ApproachDropRange);
}

// The release dip of the contour reaches over three quarters of a long note, counted in seconds.
TEST_F(NotePlannerTest, ContourReleaseDipEndsThreeQuartersIntoALongNote)
{
    preset().Select(0);
    ASSERT_EQ(Plan(At(1000.0, 4000.0, 64)), 1);
    CBreakpointCurve& contour = builder.curves[kSlotContour];
    // b = 1.1 s, e1 = min(1.1 + 3.0, 0.8 x 5 + 0.2 x 1) = 4.1 s.
    EXPECT_EQ(contour.CountInRange(4.1 + step, 4.9), 0);
    // More than ten points lie in the last 0.1 s before the dip ends.
    EXPECT_GT(contour.CountInRange(4.0, 4.1), 10);
    EXPECT_NEAR(contour.ValueAt(4.1 - step), 0.6 - preset().ContourReleaseDip, 1e-3);
    // The contour returns at the note's end, 1000 + 4000 ms = 5.0 s, to the value it started at.
    EXPECT_FLOAT_EQ(contour.Last()->value, contour.First()->value);
    EXPECT_DOUBLE_EQ(contour.Last()->time, 5.0);
}

TEST_F(NotePlannerTest, ControlEventsOnlyRefreshTheShapeSlot)
{
    CControlEvent control;
    // A control event is planned without jitter draws and without pitch points.
    control.kind = CSynthEvent::kControl;
    // A value other than 1 makes the refresh to 1.0 visible.
    builder.curves[kSlotShape].Insert(0.0, 0.25f);
    const uint32_t before = builder.jitterCounter;
    ASSERT_EQ(Plan(control), 1);
    EXPECT_FLOAT_EQ(float(builder.curves[kSlotShape].ValueAt(0.0)), 1.0f);
    // The pitch curve keeps only the single point it had before.
    EXPECT_EQ(builder.curves[kSlotPitch].Count(), 1);
    EXPECT_EQ(builder.jitterCounter, before);

    // A builder that was never started returns 0 for the event.
    CTrackScoreBuilder idle;
    EXPECT_EQ(idle.PlanNote(&control), 0);
    EXPECT_EQ(builder.PlanNote(nullptr), 0);
}

TEST_F(NotePlannerTest, TheSameScoreGivesTheSamePitchLine)
{
    // Each entry is onset in ms, duration in ms and note number. The gap after 2900 ms is a rest,
    // so the fifth note has no neighbour before it.
    const std::vector<std::array<int, 3>> song = {
        {1000, 400, 60}, {1400, 400, 64}, {1800, 800, 67}, {2600, 300, 65}, {3400, 1200, 60}, {4600, 500, 55},
    };
    // Plans every note and then copies the pitch curve's points as time and value pairs.
    auto planSong = [&](CTrackScoreBuilder& b, std::vector<std::pair<double, float>>& pitch) {
        for (const auto& n : song)
            ASSERT_EQ(b.PlanNote(&At(n[0], n[1], n[2])), 1);
        for (const CCurvePoint* p = b.curves[kSlotPitch].First(); p != nullptr; p = p->Next())
            pitch.emplace_back(p->time, p->value);
    };
    preset().Select(4);
    std::vector<std::pair<double, float>> first, second;
    planSong(builder, first);
    // A second builder from construction draws the same values in the same order.
    CTrackScoreBuilder again;
    StartBuilder(again);
    again.Preset()->Select(4);
    planSong(again, second);
    // More than 500 points make the equality check cover a long pitch line.
    EXPECT_GT(first.size(), 500u);
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace cx
