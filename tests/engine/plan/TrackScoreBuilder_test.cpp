// The track score builder against the synthetic singer: the state Start seeds, the provisional
// phrase-end silence, the unit list's fixed marks, cutting the provisional run, and notes planned
// after silence and legato into the three segment lists.
#include "engine/plan/TrackScoreBuilder.h"

#include "engine/db/PhonemeDictionary.h"
#include "engine/plan/NoteTransitionSegment.h"
#include "engine/plan/PhoneticTimeline.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/VibratoSegment.h"
#include "tests/engine/plan/PlanFixture.h"

#include <vector>

namespace cx {
namespace {

class TrackScoreBuilderTest : public cxtest::PlanFixture {
protected:
    CScoreStartRecord Record(double startTime = 0.0)
    {
        CScoreStartRecord r;
        r.dictionary = japanese->Dictionary();
        r.voiceInfo = &expressionInfo;
        r.voiceMap = &voiceMap;
        r.expressionInfo = &expressionInfo;
        r.expressionMap = &expressionMap;
        r.stepDuration = kStep;
        r.startTime = startTime;
        r.clock = startTime;
        return r;
    }

    // Start returns 1 on success. A fatal assertion in a void helper only leaves the helper, so a
    // test that calls Started() keeps running after a failed start and fails later on its own
    // checks.
    void Started(double startTime = 0.0)
    {
        const CScoreStartRecord r = Record(startTime);
        ASSERT_EQ(builder.Start(&r), 1);
    }

    // Takes a snapshot of the list's node pointers, head to tail, so that tests can compare flags,
    // lengths or kinds in order as one vector.
    static std::vector<CSegmentNode*> Segments(CSegmentList& list)
    {
        std::vector<CSegmentNode*> out;
        for (CSegmentNode* s = list.Head(); s != nullptr; s = s->Next())
            out.push_back(s);
        return out;
    }

    // Segments follow each other without gaps or overlaps.
    static void ExpectContiguous(CSegmentList& list)
    {
        // Compares each segment's End() with the next segment's start, within 1e-9. An empty or
        // one-segment list passes without any check.
        for (CSegmentNode* s = list.Head(); s != nullptr && s->Next() != nullptr; s = s->Next())
            EXPECT_NEAR(s->End(), s->Next()->start, 1e-9) << "segment " << s->id;
    }

    // The cast is unchecked. The tests use it only on nodes of the expression and vibrato lists,
    // never on unit segments.
    static int32_t PartKind(const CSegmentNode* s) { return static_cast<const CEntrySegment*>(s)->partKind; }

    // A note at the builder's current horizon and clock.
    int Play(CNoteEvent& e)
    {
        // The results the tests rely on are 1 when the note is planned, 0 when it fails or the
        // builder has not started, and 2 when the note lies wholly before the horizon and waits.
        return builder.ProcessEvent(&e);
    }

    // gtest builds a new fixture for every TEST_F, so each test starts from a freshly constructed,
    // idle builder. Tests that call Started() several times reuse this one builder without a Stop
    // in between.
    CTrackScoreBuilder builder;
};

// Before Start, every time mark holds the -1 sentinel, there is a preset but no curve set, and
// events are refused.
TEST_F(TrackScoreBuilderTest, ConstructedBuilderIsIdle)
{
    EXPECT_EQ(builder.started, 0);
    EXPECT_EQ(builder.horizon, -1.0);
    EXPECT_EQ(builder.committed, -1.0);
    EXPECT_EQ(builder.phraseEnd, -1.0);
    EXPECT_EQ(builder.clock, -1.0);
    EXPECT_EQ(builder.jitterTableMode, 1);
    EXPECT_EQ(builder.shapesEmpty, 1);
    ASSERT_NE(builder.Preset(), nullptr);
    EXPECT_EQ(builder.CurveSet(), nullptr);
    CNoteEvent& e = Note(1000, 500, {"a"});
    // An unstarted builder returns 0 for a note that would otherwise be planned.
    EXPECT_EQ(builder.ProcessEvent(&e), 0);
}

TEST_F(TrackScoreBuilderTest, StartLeavesOneProvisionalSilenceInEachList)
{
    // A start at 2.5 s puts horizon, committed and phraseEnd all at 2.5, because Record sets both
    // startTime and clock to that value.
    Started(2.5);
    EXPECT_EQ(builder.started, 1);
    EXPECT_EQ(builder.horizon, 2.5);
    EXPECT_EQ(builder.committed, 2.5);
    EXPECT_EQ(builder.phraseEnd, 2.5);
    // The seeded silence is not placed at the start time: in all three lists it begins at 0.0 and
    // is 86400 long, flagged provisional, so that the first note can cut it.
    for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos}) {
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->Head()->start, 0.0);
        EXPECT_EQ(list->Head()->length, 86400.0);
        EXPECT_EQ(list->Head()->flags, CTrackScoreBuilder::kProvisional);
    }
    auto* silence = static_cast<CUnitSegment*>(builder.units.Head());
    // A silence unit uses the same phoneme on both sides. For the Japanese dictionary that
    // phoneme's name is "SILENCE".
    EXPECT_EQ(silence->firstPhoneme, silence->secondPhoneme);
    EXPECT_STREQ(japanese->Dictionary()->GetName(int8_t(silence->firstPhoneme)), "SILENCE");
    EXPECT_EQ(silence->id, 0);
    EXPECT_EQ(builder.expressions.Head()->id, 0);
    // Unit and expression ids are drawn from counters starting at 0, but the seeded vibrato gap
    // carries -1.
    EXPECT_EQ(builder.vibratos.Head()->id, -1);
    EXPECT_EQ(PartKind(builder.expressions.Head()), 0);
    EXPECT_EQ(PartKind(builder.vibratos.Head()), 0);
}

TEST_F(TrackScoreBuilderTest, StartSeedsTheSlotsFromTheChannelState)
{
    // Channel values set before Start must show up as the single time-0 point of the matching
    // curve. Slots left at channel defaults seed 0.0 or a fixed value.
    builder.channel.dynamics = 100;
    builder.channel.vibratoDepth = 127;
    builder.channel.vibratoRate = 32;
    builder.channel.effectDepth = 64;
    builder.channel.pitchBendMsb = 96;
    builder.channel.controls.Set(21, 100);
    Started();
    struct Seed {
        int32_t slot;
        float value;
        int32_t mode;
    };
    // Expected values are written as the arithmetic the builder applies. For example, dynamics 100
    // gives 100/128 = 0.78125 and vibrato depth 127 gives 1 + 63/63 = 2.0. The pitch and note
    // slots hold their value, while the slots 1, 2, contour and shape interpolate linearly.
    const Seed seeds[] = {
        {kSlotPitch, 0.0f, CBreakpointCurve::kHold},
        {1, 0.0f, CBreakpointCurve::kLinear},
        {2, 0.0f, CBreakpointCurve::kLinear},
        {kSlotContour, 0.0f, CBreakpointCurve::kLinear},
        {kSlotShape, 0.0f, CBreakpointCurve::kLinear},
        {kSlotNoteLevel, 0.0f, CBreakpointCurve::kHold},
        {kSlotNoteNoise, 0.0f, CBreakpointCurve::kHold},
        {kSlotNoteBrightness, 0.0f, CBreakpointCurve::kHold},
        {kSlotDynamics, 100.0f / 128.0f, CBreakpointCurve::kHold},
        {kSlotVibratoDepth, 1.0f + 63.0f / 63.0f, CBreakpointCurve::kHold},
        {kSlotVibratoRate, 0.5f, CBreakpointCurve::kHold},
        {kSlotEffectDepth, 1.0f, CBreakpointCurve::kHold},
        {kSlotProgram, 0.0f, CBreakpointCurve::kHold},
        {kSlotBank, 0.0f, CBreakpointCurve::kHold},
        {kSlotPitchBend, PitchBendToCents(builder.channel, 0, 0, 0), CBreakpointCurve::kHold},
        {ControlIdToSlot(21), 100.0f, CBreakpointCurve::kHold},
        {ControlIdToSlot(17), 64.0f, CBreakpointCurve::kHold},
        {33, float(builder.channel.controls.Get(35)), CBreakpointCurve::kHold},
    };
    // With the channel set this way, the pitch-bend seed for zero bend arguments is a positive
    // number, so its row checks a real value and not an empty default.
    EXPECT_GT(PitchBendToCents(builder.channel, 0, 0, 0), 0.0f);
    for (const Seed& s : seeds) {
        const CBreakpointCurve& curve = builder.curves[size_t(s.slot)];
        ASSERT_EQ(curve.Count(), 1) << s.slot;
        EXPECT_EQ(curve.First()->time, 0.0) << s.slot;
        EXPECT_FLOAT_EQ(curve.First()->value, s.value) << s.slot;
        EXPECT_EQ(curve.Mode(), s.mode) << s.slot;
    }
    // Start leaves every parameter window unassigned. Only planning a note gives the note-level,
    // noise and brightness windows their ids.
    for (const CParamWindow& w : builder.windows)
        EXPECT_EQ(w.id, -1);
    // The curve set points into the builder's own channel, curves and windows arrays, so whatever
    // reads it sees the builder's live state. The step duration is stored at float precision,
    // which is why the expectation rounds kStep through float.
    CControlCurveSet* set = builder.CurveSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->channelState, &builder.channel);
    for (size_t slot = 0; slot < size_t(kParamSlots); ++slot) {
        EXPECT_EQ(set->curves[slot], &builder.curves[slot]);
        EXPECT_EQ(set->windows[slot], &builder.windows[slot]);
    }
    EXPECT_EQ(set->StepDuration(), double(float(kStep)));
}

TEST_F(TrackScoreBuilderTest, StartTakesTheVoiceOfTheChannelOrTheMapsFirst)
{
    struct Case {
        uint8_t bank, program;
        int32_t wantBank;
        const char* silence;
    };
    // Bank and program select the voice through the voice map. Bank 5, program 9 is not in the
    // map, so the map's first entry is used. The channel's bank and program are rewritten to that
    // voice's key (bank 0, program 0), and the bank curve, silence name and silence language
    // follow.
    const Case cases[] = {
        {1, 0, 1, "Sil"},       // the English voice
        {0, 0, 0, "SILENCE"},   // the Japanese voice
        {5, 9, 0, "SILENCE"},   // no voice: the map's first entry
    };
    for (const Case& c : cases) {
        builder.channel.bankSelect = c.bank;
        builder.channel.program = c.program;
        Started();
        EXPECT_EQ(builder.curves[kSlotBank].First()->value, float(c.wantBank)) << int(c.bank);
        EXPECT_EQ(builder.channel.bankSelect, c.wantBank);
        EXPECT_EQ(builder.channel.program, 0);
        auto* silence = static_cast<CUnitSegment*>(builder.units.Head());
        ASSERT_NE(silence, nullptr);
        EXPECT_STREQ(builder.dictionary->GetName(int8_t(silence->firstPhoneme)), c.silence);
        EXPECT_EQ(silence->language, c.wantBank);
    }
}

TEST_F(TrackScoreBuilderTest, StartRefusesAMissingReference)
{
    // A map constructed with two slots but no voice set counts as missing, just like a null voice
    // map.
    CVoiceProgramMap empty{2};
    for (int missing = 0; missing < 6; ++missing) {
        CScoreStartRecord r = Record();
        switch (missing) {
        case 0: r.dictionary = nullptr; break;
        case 1: r.voiceInfo = nullptr; break;
        case 2: r.voiceMap = nullptr; break;
        case 3: r.expressionInfo = nullptr; break;
        case 4: r.expressionMap = nullptr; break;
        case 5: r.voiceMap = &empty; break;
        }
        // Each case nulls exactly one reference of an otherwise good record, so a 0 here pins the
        // refusal on that one reference.
        EXPECT_EQ(builder.Start(&r), 0) << missing;
    }
    EXPECT_EQ(builder.Start(nullptr), 0);
    // A later good start recovers.
    Started();
    EXPECT_EQ(builder.units.Count(), 1);
}

TEST_F(TrackScoreBuilderTest, OnlyLanguagesWithASilenceNameHaveAPhraseEnd)
{
    // Only languages 0 and 1 have a silence name. Any other index, including a negative one, gives
    // null.
    EXPECT_STREQ(SilenceName(0), "SILENCE");
    EXPECT_STREQ(SilenceName(1), "Sil");
    EXPECT_EQ(SilenceName(2), nullptr);
    EXPECT_EQ(SilenceName(-1), nullptr);
    // A voice filed under bank 2 has no silence to start the track with.
    CVoiceProgramMap third{1};
    // The one-slot map files the Japanese database under bank 2. Start looks up the silence by the
    // voice's bank as a language, finds none, and refuses.
    third.SetDb(0, japanese);
    third.SetKey(0, 2, 0);
    CScoreStartRecord r = Record();
    r.voiceMap = &third;
    EXPECT_EQ(builder.Start(&r), 0);
    // Nor to end a phrase with.
    Started();
    // With the horizon at 0, a note at 1.0 s lies after it and is planned rather than waiting.
    builder.SetHorizon(0.0);
    CNoteEvent& e = Note(1000, 500, {"a"});
    ASSERT_EQ(builder.ProcessEvent(&e), 1);
    // EndPhrase takes the silence from the current syllable's language. Forcing language 2 makes
    // it fail, and restoring 0 lets it succeed.
    builder.syllable.language = 2;
    EXPECT_EQ(builder.EndPhrase(), 0);
    builder.syllable.language = 0;
    EXPECT_EQ(builder.EndPhrase(), 1);
}

TEST_F(TrackScoreBuilderTest, StopEmptiesTheScore)
{
    Started();
    // Stop undoes Start completely: it clears the started flag, all three lists and every curve,
    // and drops the curve set.
    EXPECT_EQ(builder.Stop(), 1);
    EXPECT_EQ(builder.started, 0);
    EXPECT_EQ(builder.units.Count(), 0);
    EXPECT_EQ(builder.expressions.Count(), 0);
    EXPECT_EQ(builder.vibratos.Count(), 0);
    EXPECT_EQ(builder.CurveSet(), nullptr);
    for (const CBreakpointCurve& c : builder.curves)
        EXPECT_EQ(c.Count(), 0);
}

TEST_F(TrackScoreBuilderTest, SegmentIdsComeFromTheirCounters)
{
    int32_t counter = 5;
    // NextSegmentId returns the counter's current value and then advances it, so 5 yields 5 and
    // leaves 6.
    EXPECT_EQ(CTrackScoreBuilder::NextSegmentId(counter), 5);
    EXPECT_EQ(counter, 6);
    counter = INT32_MAX;
    // At INT32_MAX the last id is still handed out, then the counter becomes -1. From then on
    // every call returns -1, which marks the counter as spent.
    EXPECT_EQ(CTrackScoreBuilder::NextSegmentId(counter), INT32_MAX);
    EXPECT_EQ(CTrackScoreBuilder::NextSegmentId(counter), -1);
    // A builder whose unit counter has run out cannot append a silence.
    Started();
    builder.unitIdCounter = -1;
    // InsertSilence draws from the unit counter. A spent counter makes it fail with 0.
    EXPECT_EQ(builder.InsertSilence(0, nullptr), 0);
}

}  // namespace
}  // namespace cx

namespace cx {
namespace {

// Unit segments of given lengths and flags, one after the other from 0.
class BuilderListTest : public TrackScoreBuilderTest {
protected:
    // Each unit carries only its total. AppendUnitSegment always appends to builder.units, so the
    // list argument only documents which list is filled, and the final assertion makes sure
    // callers pass that one. Segments start at 0 only because callers clear the list first.
    void Fill(CSegmentList& list, const std::vector<std::pair<double, uint32_t>>& parts)
    {
        for (const auto& [length, flags] : parts) {
            CPhoneticUnit unit;
            unit.total = length;
            bool failed = false;
            ASSERT_NE(builder.AppendUnitSegment(unit, flags, failed), nullptr);
            ASSERT_FALSE(failed);
        }
        ASSERT_EQ(&list, &builder.units);
    }
};

TEST_F(BuilderListTest, StepFixesTheUnitsUpToTheHorizon)
{
    struct Case {
        double horizon;
        int result;
        std::vector<uint8_t> fixed;
    };
    // The list is [0,1) plain, [1,2) nucleus, [2,3) plain, [3,4) with flag 1. Step fixes every
    // segment that starts before the horizon, except a nucleus (which a legato successor may still
    // lengthen) and the flag-1 tail. At horizon 1.5 only [0,1) qualifies: the nucleus is skipped
    // and [2,3) starts after 1.5.
    const Case cases[] = {
        // Past the end: everything but the carried nucleus and the provisional tail.
        {10.0, 1, {1, 0, 1, 0}},
        {1.5, 1, {1, 0, 0, 0}},
        {0.5, 1, {1, 0, 0, 0}},
        // Before the first segment: nothing to fix.
        {-1.0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        builder.units.Clear();
        Fill(builder.units, {{1.0, 0}, {1.0, CTrackScoreBuilder::kNucleus}, {1.0, 0}, {1.0, 1}});
        builder.horizon = c.horizon;
        // Step returns 1 when at least one segment starts before the horizon, and 0 when none
        // does.
        EXPECT_EQ(builder.Step(), c.result) << c.horizon;
        std::vector<uint8_t> fixed;
        for (CSegmentNode* s : Segments(builder.units))
            fixed.push_back(s->fixed);
        EXPECT_EQ(fixed, c.fixed) << c.horizon;
    }
    // The first segment may carry the nucleus flag: it has no predecessor to be carried from.
    builder.units.Clear();
    Fill(builder.units, {{1.0, CTrackScoreBuilder::kNucleus}});
    builder.horizon = 5.0;
    EXPECT_EQ(builder.Step(), 1);
    EXPECT_EQ(builder.units.Head()->fixed, 1);
    builder.units.Clear();
    // Step on an empty unit list returns 0.
    EXPECT_EQ(builder.Step(), 0);
}

TEST_F(BuilderListTest, CuttingTheProvisionalRun)
{
    struct Case {
        double x;
        int result;
        std::vector<double> lengths;
    };
    // The cut point is an offset from the start of the trailing flag-1 run, which runs from 1.0 to
    // 4.0. Offset 0.5 cuts at 1.5, leaving [0,1) plus a 0.5 piece, and offset 2.5 keeps two whole
    // run segments plus 0.5. Offset 0 removes the run entirely. An offset past the run's length of
    // 3 returns 0 and leaves the list untouched.
    const Case cases[] = {
        {0.5, 1, {1.0, 0.5}},
        {1.0, 1, {1.0, 1.0}},
        {2.5, 1, {1.0, 1.0, 1.0, 0.5}},
        {0.0, 1, {1.0}},
        // Beyond the run's end the score is broken.
        {3.5, 0, {1.0, 1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        builder.units.Clear();
        Fill(builder.units, {{1.0, 0}, {1.0, 1}, {1.0, 1}, {1.0, 1}});
        EXPECT_EQ(CTrackScoreBuilder::CutRun(builder.units, c.x), c.result) << c.x;
        std::vector<double> lengths;
        for (CSegmentNode* s : Segments(builder.units)) {
            lengths.push_back(s->length);
            // After a successful cut, the surviving run segments lose their provisional flag, so
            // the whole list is plain.
            if (c.result == 1) {
                EXPECT_EQ(s->flags, 0u) << c.x;
            }
        }
        EXPECT_EQ(lengths, c.lengths) << c.x;
        ExpectContiguous(builder.units);
    }
    // Without a provisional tail there is no run to cut.
    builder.units.Clear();
    // The flag-1 segment is not at the tail, so FindOpenRun finds no open run and CutRun refuses.
    Fill(builder.units, {{1.0, 1}, {1.0, 0}});
    EXPECT_EQ(CTrackScoreBuilder::FindOpenRun(builder.units), nullptr);
    EXPECT_EQ(CTrackScoreBuilder::CutRun(builder.units, 0.5), 0);
}

class BuilderNotesTest : public TrackScoreBuilderTest {
protected:
    void SetUp() override
    {
        TrackScoreBuilderTest::SetUp();
        // Each test in this fixture starts at time 0, with horizon and clock at 0. Notes after 0 s
        // are therefore planned at once.
        Started();
        builder.SetHorizon(0.0);
        builder.SetClock(0.0);
    }

    // A note with attack and release items.
    CNoteEvent& Expressive(double onsetMs, double durationMs, const std::vector<std::string>& symbols, int note = 64)
    {
        CNoteEvent& e = Note(onsetMs, durationMs, symbols, note);
        // The first value of each item is 1, which appears as the attack segment's itemNumber in
        // the first-note test.
        e.attack = {1, 64, 64, 0, 0};
        e.release = {1, 64, 64, 0, 0};
        return e;
    }

    // The unit segments that the note's timeline put into the list, by unit: the segments
    // after `from`, one per unit with a length (the leading silence or carried unit excluded).
    std::vector<std::pair<const CPhoneticUnit*, CSegmentNode*>> UnitSegments(CSegmentNode* from)
    {
        // Walks the timeline's units and the list's segments in step. It skips units that add no
        // segment after `from` (silence, the carried previous nucleus, zero-length units) and
        // stops at the into-last unit. Pairing is by position, so one extra or missing segment
        // shifts every later pair.
        std::vector<std::pair<const CPhoneticUnit*, CSegmentNode*>> out;
        CSegmentNode* s = from->Next();
        for (const CPhoneticUnit* u = builder.Timeline()->Units()->First(); u != nullptr; u = u->Next()) {
            if (u->kind == kUnitSilence || u->kind == kUnitPreviousNucleus || u->total == 0.0)
                continue;
            if (s == nullptr) {
                ADD_FAILURE() << "fewer segments than units";
                break;
            }
            out.emplace_back(u, s);
            if (u->kind == kUnitIntoLast)
                break;
            s = s->Next();
        }
        return out;
    }

    static bool NoOpenSegments(CSegmentList& list)
    {
        // A segment is open if it is still provisional or marked as cut away. A finished plan
        // leaves no open segments in any list.
        for (CSegmentNode* s = list.Head(); s != nullptr; s = s->Next())
            if ((s->flags & (CTrackScoreBuilder::kProvisional | CTrackScoreBuilder::kCutAway)) != 0)
                return false;
        return true;
    }
};

TEST_F(BuilderNotesTest, AFirstNoteCutsTheProvisionalSilence)
{
    // A note from 1.0 s to 2.0 s, with consonant "k" and vowel "a", played right after Start.
    CNoteEvent& e = Expressive(1000, 1000, {"k", "a"});
    ASSERT_EQ(Play(e), 1);
    ASSERT_EQ(builder.readyCount, 1);
    const CNotePlan& plan = builder.plans[0];
    const CPhoneticUnitList& units = *builder.Timeline()->Units();

    // Units: the silence of the note's lead unit, then one segment per unit up to the last.
    auto* silence = static_cast<CUnitSegment*>(builder.units.Head());
    // The seeded provisional silence is cut down to the length of the timeline's first unit. It
    // keeps starting at 0, so the note's segments follow it directly.
    EXPECT_EQ(silence->start, 0.0);
    EXPECT_EQ(silence->firstPhoneme, silence->secondPhoneme);
    EXPECT_NEAR(silence->length, units.First()->total, 1e-9);
    const auto pairs = UnitSegments(silence);
    ASSERT_FALSE(pairs.empty());
    // The into-last unit's segment is the list's tail. A following note appends from there.
    EXPECT_EQ(pairs.back().second, builder.units.Tail());
    for (const auto& [unit, segment] : pairs) {
        EXPECT_NEAR(segment->length, unit->total, 1e-12) << unit->kind;
        EXPECT_EQ(segment->flags, unit->kind == kUnitNucleus ? CTrackScoreBuilder::kNucleus : 0u) << unit->kind;
        const auto* u = static_cast<CUnitSegment*>(segment);
        EXPECT_EQ(u->firstPhoneme, unit->firstPhoneme);
        EXPECT_EQ(u->language, 0);
        // The into-nucleus unit straddles the note start: its inner boundary lands on plan.start.
        // The builder commits up to plan.start plus the onset length (second - shift).
        if (unit->kind == kUnitIntoNucleus) {
            // Its inner boundary falls on the note start, where the note is committed.
            EXPECT_NEAR(segment->start + unit->first, plan.start, 1e-9);
            EXPECT_NEAR(builder.committed, plan.start + unit->second - unit->shift, 1e-9);
        }
        // Fixed up to the horizon: what lies before the nucleus.
        EXPECT_EQ(segment->fixed, segment->start < builder.horizon && unit->kind != kUnitNucleus ? 1 : 0)
            << unit->kind;
    }
    // After a note after silence, horizon, committed and phraseEnd all sit at the same committed
    // time.
    EXPECT_EQ(builder.horizon, builder.committed);
    EXPECT_EQ(builder.phraseEnd, builder.committed);

    // Expressions: lead gap, attack, body gap and release, ending with the note.
    std::vector<std::pair<int32_t, uint32_t>> kinds;
    for (CSegmentNode* s : Segments(builder.expressions))
        kinds.emplace_back(PartKind(s), s->flags);
    // Part kinds and flags in order: the lead gap (0,0), the attack (4,0), the body gap (0, flag
    // 2) and the release (5, flag 4). The release ends exactly at plan.end.
    EXPECT_EQ(kinds, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {4, 0}, {0, 2}, {5, 4}}));
    EXPECT_NEAR(builder.expressions.Head()->length, builder.TransitionPlan()->leadGap.length, 1e-12);
    EXPECT_NEAR(builder.expressions.Tail()->End(), plan.end, 1e-9);
    const auto* attack = static_cast<const CExpressionSegment*>(builder.expressions.Head()->Next());
    EXPECT_STREQ(attack->Name(), "normal");
    EXPECT_EQ(attack->itemNumber, 1);
    EXPECT_EQ(attack->bankSelect, 0);
    // The lead gap is what the cut left of the provisional gap.
    EXPECT_EQ(builder.expressions.Head()->id, 0);
    EXPECT_EQ(attack->id, 1);
    // Vibratos: a gap, then the note's parts, the last one left for a legato successor.
    EXPECT_EQ(PartKind(builder.vibratos.Head()), 0);
    // The vibrato tail carries a part flag, which leaves it open for a legato successor to
    // re-time.
    EXPECT_NE(builder.vibratos.Tail()->flags & (CTrackScoreBuilder::kBeforePart | CTrackScoreBuilder::kAfterPart |
                                                CTrackScoreBuilder::kVibratoBody),
              0u);
    for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos}) {
        EXPECT_TRUE(NoOpenSegments(*list));
        ExpectContiguous(*list);
    }

    // The plan of the note.
    EXPECT_EQ(plan.start, 1.0);
    EXPECT_EQ(plan.end, 2.0);
    EXPECT_EQ(plan.state, CNoteSyllable::kAfterSilence);
    EXPECT_EQ(plan.pitch, NoteCents(64));
    const CPhoneticUnit* into = units.FindFirstByKind(kUnitIntoNucleus);
    const CPhoneticUnit* nucleus = units.FindFirstByKind(kUnitNucleus);
    const CPhoneticUnit* last = units.FindFirstByKind(kUnitIntoLast);
    // The plan's timing fields are traced from the timeline units. The onset length is into.second
    // - into.shift. The nucleus ends at start + onset length + nucleus total. The span adds the
    // into-last unit's first part plus its shift, and the trailing extension is last.second -
    // last.shift.
    EXPECT_NEAR(plan.onsetLength, into->second - into->shift, 1e-12);
    EXPECT_NEAR(plan.nucleusEnd, plan.start + plan.onsetLength + nucleus->total, 1e-12);
    EXPECT_NEAR(plan.nucleusSpan, nucleus->total + last->first + last->shift, 1e-12);
    EXPECT_NEAR(plan.trailingExtension, last->second - last->shift, 1e-12);
    const CNoteTransitionSegment& t = *builder.TransitionPlan();
    EXPECT_NEAR(plan.onsetOffset, 2.0 - t.attack.length - t.leadGap.length, 1e-9);
    ASSERT_NE(plan.PhonemeItems(), nullptr);
    // The plan keeps one phoneme item, the vowel "a", marked kPreviousNucleus: the item a legato
    // successor takes over.
    ASSERT_EQ(plan.PhonemeItems()->Count(), 1);
    EXPECT_STREQ(plan.PhonemeItems()->First()->Name(), "a");
    EXPECT_EQ(plan.PhonemeItems()->First()->role, CPhonemeItem::kPreviousNucleus);

    // What the synthesis is handed.
    const CControlCurveSet& set = *builder.CurveSet();
    // The synthesis-side view counts the ready notes and points straight at the builder's plan
    // ring, transition queue and timeline queue.
    EXPECT_EQ(set.readyNotes, 1);
    EXPECT_EQ(set.planRing, builder.plans.data());
    EXPECT_EQ(set.transitionRecords, builder.TransitionPlan()->Queue());
    EXPECT_EQ(set.timelineRecords, builder.Timeline()->Queue());
    // Planning a note assigns the note-level, noise and brightness windows, each window taking its
    // own slot number as id.
    for (int32_t slot : {kSlotNoteLevel, kSlotNoteNoise, kSlotNoteBrightness})
        EXPECT_EQ(builder.windows[size_t(slot)].id, slot);
    EXPECT_EQ(builder.syllable.gap, 0.0);
}

TEST_F(BuilderNotesTest, ALegatoNoteTakesOverThePreviousNucleusAndDropsItsRelease)
{
    CNoteEvent& a = Expressive(1000, 1000, {"k", "a"});
    ASSERT_EQ(Play(a), 1);
    // The tail is the into-last unit, so the segment before it is the first note's nucleus, still
    // flagged open.
    CSegmentNode* nucleus = builder.units.Tail()->Previous();
    ASSERT_EQ(nucleus->flags, CTrackScoreBuilder::kNucleus);
    // The expression tail is the release, so the segment before it is the body gap.
    CSegmentNode* bodyGap = builder.expressions.Tail()->Previous();
    ASSERT_EQ(bodyGap->flags, CTrackScoreBuilder::kBodyGap);
    const int32_t vibratoParts = builder.vibratos.Count();

    // Note b starts at 2.0 s, exactly where a ends, so it is sung legato.
    CNoteEvent& b = Note(2000, 500, {"m", "o"}, 66);
    ASSERT_EQ(Play(b), 1);
    ASSERT_EQ(builder.readyCount, 2);
    const CNotePlan& plan = builder.plans[1];
    EXPECT_EQ(plan.state, CNoteSyllable::kConnected);
    // The carried unit lengthens the previous nucleus, which is no longer open.
    const CPhoneticUnit* carried = builder.Timeline()->Units()->FindFirstByKind(kUnitPreviousNucleus);
    ASSERT_NE(carried, nullptr);
    // The carried unit replaces the open nucleus's length, and the nucleus then becomes plain and
    // fixed.
    EXPECT_NEAR(nucleus->length, carried->total, 1e-12);
    EXPECT_EQ(nucleus->flags, 0u);
    EXPECT_EQ(nucleus->fixed, 1);
    for (const auto& [unit, segment] : UnitSegments(nucleus))
        EXPECT_NEAR(segment->length, unit->total, 1e-12) << unit->kind;
    // The previous release is gone, its body gap re-timed to end where the note starts.
    for (CSegmentNode* s : Segments(builder.expressions))
        EXPECT_NE(PartKind(s), CDBEntryRef::kKindRelease);
    EXPECT_NEAR(bodyGap->End(), plan.start, 1e-9);
    EXPECT_EQ(bodyGap->flags, 0u);
    // Note b has no release, so its own body gap becomes the tail and stays open for a further
    // successor.
    EXPECT_EQ(builder.expressions.Tail()->flags, CTrackScoreBuilder::kBodyGap);
    // The previous note's vibrato parts are re-timed, the new note's appended.
    EXPECT_GT(builder.vibratos.Count(), vibratoParts);
    for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos}) {
        EXPECT_TRUE(NoOpenSegments(*list));
        ExpectContiguous(*list);
    }
    EXPECT_EQ(builder.syllable.previous, &builder.plans[0]);
}

TEST_F(BuilderNotesTest, NotesCloseAfterThePreviousEndAreSungLegato)
{
    struct Case {
        double gapMs;
        uint8_t state;
    };
    // A 20 ms gap still counts as legato, while 200 ms makes the second note start after a
    // silence.
    const Case cases[] = {{0.0, CNoteSyllable::kConnected}, {20.0, CNoteSyllable::kConnected},
                          {200.0, CNoteSyllable::kAfterSilence}};
    for (const Case& c : cases) {
        // Restarting the same builder gives each case a fresh score.
        Started();
        builder.SetHorizon(0.0);
        CNoteEvent& a = Note(1000, 1000, {"a"});
        ASSERT_EQ(Play(a), 1);
        CNoteEvent& b = Note(2000 + c.gapMs, 500, {"o"});
        ASSERT_EQ(Play(b), 1) << c.gapMs;
        EXPECT_EQ(builder.plans[1].state, c.state) << c.gapMs;
        // A legato note starts where the previous one ends.
        if (c.state == CNoteSyllable::kConnected) {
            // A legato note is pulled back to the previous note's end. With a 20 ms gap it still
            // starts at 2.0 s, not at 2.02 s.
            EXPECT_EQ(builder.plans[1].start, 2.0) << c.gapMs;
        }
        for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos})
            ExpectContiguous(*list);
    }
}

TEST_F(BuilderNotesTest, ALegatoRunKeepsTheExpressionListInTimeWithItsNotes)
{
    // Consonant-vowel syllables sung legato, with and without note-to-note transitions: after
    // every note the expression list ends with the note, and the note's incoming transition is
    // centred on its start, however long the run.
    const std::vector<std::vector<std::string>> syllables = {{"s", "a"}, {"k", "M"}, {"4", "a"}, {"j", "o"},
                                                             {"i"},      {"n", "o"}, {"h", "a"}};
    for (const int32_t transition : {0, 1}) {
        SCOPED_TRACE(transition);
        Started();
        builder.SetHorizon(0.0);
        builder.SetClock(0.0);
        std::vector<CNoteEvent*> run;
        // 21 back-to-back notes of 600 ms each, cycling through the syllables and through pitches
        // 60 to 64. Each note's nextNote points to the one after it, so the builder can see the
        // successor.
        for (size_t i = 0; i < 3 * syllables.size(); ++i) {
            CNoteEvent& e = Expressive(1000.0 + 600.0 * double(i), 600, syllables[i % syllables.size()],
                                       60 + int(i % 5));
            e.transition = {transition, 64, 0, 0};
            if (!run.empty())
                run.back()->nextNote = &e;
            run.push_back(&e);
        }
        for (size_t i = 0; i < run.size(); ++i) {
            ASSERT_EQ(Play(*run[i]), 1) << i;
            // The plans form a ring of four, so note i is read from slot i % 4.
            const CNotePlan& plan = builder.plans[i % 4];
            ASSERT_EQ(plan.state, i == 0 ? CNoteSyllable::kAfterSilence : CNoteSyllable::kConnected) << i;
            EXPECT_NEAR(builder.expressions.Tail()->End(), plan.end, 1e-9) << i;
            ExpectContiguous(builder.expressions);
            if (i == 0)
                continue;
            // The body gap follows the incoming transition, which straddles the note's start.
            const double incoming = builder.TransitionPlan()->incoming.length;
            // An incoming transition has a length only when the event asks for one.
            EXPECT_EQ(incoming > 0.0, transition != 0) << i;
            // The probe sits 1e-6 after the expected boundary, so FindAt lands inside the body gap
            // instead of on the edge it shares with the transition.
            const CSegmentNode* body = builder.expressions.FindAt(plan.start + incoming / 2.0 + 1e-6);
            ASSERT_NE(body, nullptr) << i;
            EXPECT_EQ(PartKind(body), 0) << i;
            EXPECT_NEAR(body->start, plan.start + incoming / 2.0, 1e-9) << i;
        }
    }
}

TEST_F(BuilderNotesTest, ALegatoNoteWithoutAnOpenNucleusFailsAndKeepsTheUnits)
{
    CNoteEvent& a = Note(1000, 1000, {"a"});
    ASSERT_EQ(Play(a), 1);
    // Clearing every flag removes the open nucleus that a legato successor needs to take over.
    for (CSegmentNode* s : Segments(builder.units))
        s->SetFlags(0);
    const int32_t units = builder.units.Count();
    CNoteEvent& b = Note(2000, 500, {"o"});
    // Without an open nucleus the legato note fails. Nothing is appended, the ready count stays 1,
    // and the syllable's own item list exists but is empty.
    EXPECT_EQ(Play(b), 0);
    EXPECT_EQ(builder.units.Count(), units);
    EXPECT_EQ(builder.readyCount, 1);
    ASSERT_NE(builder.syllable.OwnItems(), nullptr);
    EXPECT_EQ(builder.syllable.OwnItems()->Count(), 0);
}

TEST_F(BuilderNotesTest, EndPhraseEndsTheListsTogetherOnce)
{
    CNoteEvent& a = Expressive(1000, 500, {"k", "a"});
    ASSERT_EQ(Play(a), 1);
    // The phrase ends where the last unit ends.
    const double end1 = builder.units.Tail()->End();
    ASSERT_EQ(builder.EndPhrase(), 1);
    EXPECT_EQ(builder.phraseEnd, end1);
    for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos}) {
        // EndPhrase appends a provisional tail, 86400 long from the phrase end, to each of the
        // three lists.
        EXPECT_EQ(list->Tail()->flags, CTrackScoreBuilder::kProvisional);
        EXPECT_NEAR(list->Tail()->End(), end1 + 86400.0, 1e-6);
    }
    const int32_t counts[] = {builder.units.Count(), builder.expressions.Count(), builder.vibratos.Count()};
    // A second EndPhrase still returns 1 but adds nothing, because the lists already end with
    // provisional segments.
    ASSERT_EQ(builder.EndPhrase(), 1);
    EXPECT_EQ(builder.units.Count(), counts[0]);
    EXPECT_EQ(builder.expressions.Count(), counts[1]);
    EXPECT_EQ(builder.vibratos.Count(), counts[2]);

    // The next note after the phrase cuts the new silence.
    builder.SetHorizon(2.0);
    CNoteEvent& b = Expressive(3000, 500, {"a"});
    ASSERT_EQ(Play(b), 1);
    EXPECT_EQ(builder.plans[1].state, CNoteSyllable::kAfterSilence);
    for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos}) {
        EXPECT_TRUE(NoOpenSegments(*list));
        ExpectContiguous(*list);
    }
    EXPECT_NEAR(builder.expressions.Tail()->End(), 3.5, 1e-9);
}

TEST_F(BuilderNotesTest, EventsThatCannotBePlanned)
{
    // A note that lies wholly before the horizon waits, leaving the lists alone.
    builder.SetHorizon(3.0);
    CNoteEvent& early = Note(1000, 500, {"a"});
    EXPECT_EQ(Play(early), 2);
    EXPECT_EQ(builder.readyCount, 0);
    EXPECT_EQ(builder.units.Count(), 1);
    // A note of a voice that is not loaded fails.
    builder.SetHorizon(0.0);
    // A program point of 9 at 4.0 s puts the note at 5.0 s on a program the map does not hold, so
    // planning fails.
    builder.curves[kSlotProgram].Insert(4.0, 9.0f);
    CNoteEvent& unloaded = Note(5000, 500, {"a"});
    EXPECT_EQ(Play(unloaded), 0);
    // Only notes and controls are events of the builder.
    CSynthEvent other;
    // Kind 7 is neither a note nor a control event, so it is refused, as is a null event.
    other.Init(7, 1000.0);
    EXPECT_EQ(builder.ProcessEvent(&other), 0);
    EXPECT_EQ(builder.ProcessEvent(nullptr), 0);
}

TEST_F(BuilderNotesTest, TheFifthNoteTakesItsVibratoLinkFromRingSlotThree)
{
    // Four separate notes, then a fifth sung legato from the fourth.
    for (int i = 0; i < 5; ++i) {
        // The first three notes each end their phrase, so each starts after silence. The fourth is
        // left open, and the fifth, at 4.5 s, follows it legato. Setting plans[3].vibratoContinues
        // just before the fifth note checks that the fifth reads its link from the ring slot
        // before its own.
        if (i == 4)
            builder.plans[3].vibratoContinues = 1;
        else
            builder.SetHorizon(i * 1.0);
        CNoteEvent& e = Note(i == 4 ? 4500.0 : 1000.0 * (i + 1), 500, {i == 4 ? "o" : "a"});
        ASSERT_EQ(Play(e), 1) << i;
        if (i < 3) {
            ASSERT_EQ(builder.EndPhrase(), 1) << i;
        }
    }
    EXPECT_EQ(builder.readyCount, 5);
    // The fifth plan wraps around into slot 0 and picks up the link from slot 3. Slot 1 still
    // holds the second note (start 2.0), so the wrap overwrote only slot 0.
    EXPECT_EQ(builder.plans[0].start, 4.5);
    EXPECT_EQ(builder.plans[0].state, CNoteSyllable::kConnected);
    EXPECT_EQ(builder.plans[0].previousVibratoContinues, 1u);
    EXPECT_EQ(builder.plans[1].start, 2.0);
    EXPECT_EQ(builder.CurveSet()->readyNotes, 5);
}

TEST_F(BuilderNotesTest, TrimBeforeKeepsTheLastTwoNotes)
{
    // Three back-to-back notes from 1.0 s to 2.5 s. The syllable's previous plan is the second
    // one, starting at 1.5 s.
    double onset = 1000;
    for (const char* vowel : {"a", "o", "e"}) {
        CNoteEvent& e = Note(onset, 500, {vowel});
        ASSERT_EQ(Play(e), 1) << vowel;
        onset += 500;
    }
    const CNotePlan* previous = builder.syllable.previous;
    ASSERT_EQ(previous, &builder.plans[1]);
    // A segment that starts after the previous note's start stays.
    const int32_t unitCount = builder.units.Count();
    // The tail starts after the previous note's start, so TrimBefore keeps it and removes nothing.
    EXPECT_EQ(builder.TrimBefore(builder.units.Tail()), 1);
    EXPECT_EQ(builder.units.Count(), unitCount);
    // Earlier segments go, with everything before them.
    CSegmentNode* u = builder.units.FindAt(previous->start - 0.01);
    CSegmentNode* x = builder.expressions.FindAt(previous->start - 0.01);
    CSegmentNode* v = builder.vibratos.FindAt(previous->start - 0.01);
    ASSERT_TRUE(u != nullptr && x != nullptr && v != nullptr);
    const double starts[] = {u->start, x->start, v->start};
    CSegmentNode* after = u->Next();
    // Trimming a unit segment removes everything before it, records its start as unitsConsumed,
    // and makes the next segment the head.
    EXPECT_EQ(builder.TrimBefore(u), 1);
    EXPECT_EQ(builder.units.Head(), after);
    EXPECT_EQ(builder.unitsConsumed, starts[0]);
    // The overall consumed time stays 0 until all three lists have been trimmed. It then becomes
    // the smallest of the three trimmed starts.
    EXPECT_EQ(builder.consumed, 0.0);
    EXPECT_EQ(builder.TrimBefore(x), 1);
    EXPECT_EQ(builder.TrimBefore(v), 1);
    const double consumed = std::min({starts[0], starts[1], starts[2]});
    EXPECT_EQ(builder.consumed, consumed);
    // The curves keep the point in force at the consumed time.
    for (const CBreakpointCurve& c : builder.curves) {
        ASSERT_GE(c.Count(), 1);
        EXPECT_LE(c.CountInRange(-1.0, consumed - 1e-9), 1);
    }
    // A node with an id that is not in any of the lists, and a null node, are both refused.
    CSegmentNode odd(9, 0.0, 1.0);
    EXPECT_EQ(builder.TrimBefore(&odd), 0);
    EXPECT_EQ(builder.TrimBefore(nullptr), 0);
}

TEST_F(BuilderNotesTest, AProgramChangeInTheTrailingSilenceSplitsIt)
{
    CNoteEvent& a = Note(1000, 500, {"a"});
    ASSERT_EQ(Play(a), 1);
    // After the phrase ends, the unit list ends with the provisional trailing silence.
    ASSERT_EQ(builder.EndPhrase(), 1);
    const double end1 = builder.phraseEnd;
    const int32_t units = builder.units.Count();

    // Inside a sung unit only the curves change.
    CControlEvent inside;
    inside.Init(1200.0);
    inside.category = 3;
    inside.controlId = kIdProgram;
    inside.value = 0;
    EXPECT_EQ(builder.ProcessEvent(&inside), 1);
    EXPECT_EQ(builder.units.Count(), units);

    // A change to the English voice in the silence: its own silence starts at the event.
    CControlEvent voice;
    // The voice change selects bank 1 (the English voice), and the program change at the same
    // time, 3.0 s, inside the trailing silence applies it.
    voice.Init(3000.0);
    voice.category = 1;
    voice.controlId = kIdVoiceChange;
    voice.valueMsb = 1;
    ASSERT_EQ(builder.ProcessEvent(&voice), 1);
    CControlEvent program = inside;
    program.Init(3000.0);
    program.category = 3;
    program.controlId = kIdProgram;
    ASSERT_EQ(builder.ProcessEvent(&program), 1);
    // The old silence now ends at 3.0 s. A new provisional English silence runs from there to the
    // old phrase end plus 86400.
    ASSERT_EQ(builder.units.Count(), units + 1);
    auto* old = static_cast<CUnitSegment*>(builder.units.Tail()->Previous());
    auto* fresh = static_cast<CUnitSegment*>(builder.units.Tail());
    EXPECT_NEAR(old->End(), 3.0, 1e-12);
    EXPECT_NEAR(fresh->start, 3.0, 1e-12);
    EXPECT_NEAR(fresh->End(), end1 + 86400.0, 1e-6);
    EXPECT_EQ(fresh->flags, CTrackScoreBuilder::kProvisional);
    EXPECT_EQ(fresh->language, 1);
    EXPECT_STREQ(english->Dictionary()->GetName(int8_t(fresh->firstPhoneme)), "Sil");
    // Expressions and vibratos are split at the same time. Both the piece before 3.0 s and the
    // piece after it remain provisional.
    for (CSegmentList* list : {&builder.expressions, &builder.vibratos}) {
        EXPECT_NEAR(list->Tail()->start, 3.0, 1e-12);
        EXPECT_EQ(list->Tail()->flags, CTrackScoreBuilder::kProvisional);
        EXPECT_EQ(list->Tail()->Previous()->flags, CTrackScoreBuilder::kProvisional);
        EXPECT_NEAR(list->Tail()->End(), end1 + 86400.0, 1e-6);
    }
    // A program change of an unknown control id is refused.
    CControlEvent wrong = program;
    // With category 3, control id 16 is not accepted as a program change, so ProcessEvent refuses
    // it.
    wrong.controlId = 16;
    EXPECT_EQ(builder.ProcessEvent(&wrong), 0);
}

}  // namespace
}  // namespace cx

namespace cx {
namespace {
TEST_F(BuilderNotesTest, AVibratoRunningOnIsCarriedIntoTheLegatoNote)
{
    // The first note's vibrato goes on into the next note, the second one's ends with it.
    CNoteEvent& a = Note(1000, 1000, {"a"});
    // The first note's vibrato values differ from the second's only in the second field. The test
    // ties this to note a's vibrato going on into b and b's vibrato ending with the note.
    a.vibrato = {1, 0, 64, 0, 0};
    CNoteEvent& b = Note(2000, 1000, {"o"});
    b.vibrato = {1, 64, 64, 0, 0};
    // The link to the successor is what lets planning note a mark its vibrato as going on.
    a.nextNote = &b;
    using Parts = std::vector<std::pair<int32_t, uint32_t>>;
    auto parts = [this] {
        Parts out;
        for (CSegmentNode* s : Segments(builder.vibratos))
            out.emplace_back(PartKind(s), s->flags);
        return out;
    };
    ASSERT_EQ(Play(a), 1);
    EXPECT_EQ(builder.plans[0].vibratoContinues, 1u);
    // After note a: a gap (0,0), a part of kind 3 with flag 32, and a body of kind 1 with flags 16
    // and 2.
    EXPECT_EQ(parts(), (Parts{{0, 0}, {3, 32}, {1, 16 | 2}}));
    const auto* body = static_cast<const CVibratoPartSegment*>(builder.vibratos.Tail());
    EXPECT_EQ(body->itemNumber, 1);
    // The vibrato body takes the item number from the event, and its id is -1, like the seeded
    // vibrato gap.
    EXPECT_EQ(body->id, -1);

    ASSERT_EQ(Play(b), 1);
    // The previous parts lose their marks; its body keeps "goes on".
    EXPECT_EQ(parts(), (Parts{{0, 0}, {3, 0}, {1, 2}, {3, 32}, {1, 16 | 4}}));
    const CVibratoSegment& v = *builder.VibratoPlan();
    const std::vector<CSegmentNode*> s = Segments(builder.vibratos);
    // a's re-timed parts take their lengths from the vibrato plan's previousBefore and
    // previousBody.
    EXPECT_NEAR(s[1]->length, v.previousBefore.length, 1e-12);
    EXPECT_NEAR(s[2]->length, v.previousBody.length, 1e-12);
    // b records that the previous vibrato goes on into it. b has no successor, so its own vibrato
    // does not continue.
    EXPECT_EQ(builder.plans[1].previousVibratoContinues, 1u);
    EXPECT_EQ(builder.plans[1].vibratoContinues, 0u);
    ExpectContiguous(builder.vibratos);
}
}  // namespace
}  // namespace cx
