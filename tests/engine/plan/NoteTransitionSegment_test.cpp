// Note transition plans against the synthetic singer's expression database: the tables, the
// lengths fetched (with the default vowel as fallback), placement after silence and legato, the
// limits on how far a transition may reach into a short note, and the records queued.
#include "engine/plan/NoteTransitionSegment.h"
#include "engine/plan/PhoneticTimeline.h"
#include "tests/engine/plan/PlanFixture.h"

namespace cx {
namespace {

// The expected multipliers are 10^((v - 64) / 64), so 30 gives 10^(-0.53125) ≈ 0.2943. The offsets
// move 10 cents per step from -100 (attack) and -50 (release) at 64, clamped to ±500. For example,
// 127 gives -100 + 630, clamped to 500.
TEST(TransitionTables, MultipliersAndOffsets)
{
    struct Case {
        int v;
        double m, a, r;
    };
    const Case cases[] = {
        {0, 0.1, -500.0, -500.0}, {64, 1.0, -100.0, -50.0}, {96, 3.162278, 220.0, 270.0},
        {127, 9.646616, 500.0, 500.0}, {30, 0.294273, -440.0, -390.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LengthMultiplier(c.v), c.m) << c.v;
        EXPECT_DOUBLE_EQ(AttackOffset(c.v), c.a) << c.v;
        EXPECT_DOUBLE_EQ(ReleaseOffset(c.v), c.r) << c.v;
    }
}

class NoteTransitionTest : public cxtest::PlanFixture {
protected:
    // A note after silence, scheduled, with the attack and release items given.
    CNoteTransitionSegment& Planned(double lengthMs, int32_t attackItem, int32_t releaseItem, int releaseLength = 64)
    {
        // A note at 1.0 s with a consonant and a vowel, so the plan has a lead gap before the
        // attack.
        CNoteEvent& e = Note(1000, lengthMs, {"k", "a"});
        e.attack = {attackItem, 64, 64, 0, 0};
        // The third release field, 64 by default, goes through the length multiplier. At 127 it is
        // about 9.65 times the fetched length.
        e.release = {releaseItem, 64, releaseLength, 0, 0};
        EXPECT_EQ(SetupSyllable(syllable, e), 0);
        // With no previous note, the syllable is planned after silence.
        EXPECT_EQ(syllable.AttachPrevious(nullptr), 0);
        // The timeline must be scheduled before the segment is built over it. The segment keeps
        // pointers to the fixture's syllable and timeline, so a later Planned call replaces both.
        timeline = std::make_unique<CPhoneticTimeline>(&syllable);
        EXPECT_EQ(timeline->Schedule(), CPhoneticTimeline::kScheduled);
        plan = std::make_unique<CNoteTransitionSegment>(&syllable, timeline.get());
        return *plan;
    }

    CNoteSyllable syllable;
    std::unique_ptr<CPhoneticTimeline> timeline;
    std::unique_ptr<CNoteTransitionSegment> plan;
};

TEST_F(NoteTransitionTest, LengthsAndKeysAfterSilence)
{
    CNoteTransitionSegment& t = Planned(1000, 1, 1);
    ASSERT_EQ(t.Plan(), 1);
    EXPECT_GT(t.attack.length, 0.0);
    EXPECT_GT(t.release.length, 0.0);
    // At velocity 64, AttackOffset is -100 and ReleaseOffset is -50, which gives these key
    // offsets.
    EXPECT_EQ(t.attack.key1, syllable.pitch - 100.0f);
    EXPECT_EQ(t.attack.key2, syllable.pitch);
    EXPECT_EQ(t.release.key1, syllable.pitch);
    EXPECT_EQ(t.release.key2, syllable.pitch - 50.0f);
    EXPECT_EQ(*t.attack.StyleName(), "normal");
    EXPECT_GT(t.leadGap.length, 0.0);
    // The parts add up to the note's span.
    EXPECT_NEAR(t.leadGap.length + t.attack.length + t.body.length + t.release.length, syllable.span, 1e-9);

    ASSERT_EQ(t.BuildRecords(), 1);
    ASSERT_NE(t.Queue(), nullptr);
    ASSERT_EQ(t.Queue()->Count(), 4);
    // The attack and release records are typed; the two records around them carry code 0.
    const int32_t types[] = {0, CDBEntryRef::kTypeAttack, 0, CDBEntryRef::kTypeRelease};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.Queue()->At(i)->typeCode, types[i]) << i;
    const CSegmentRecord& attack = *t.Queue()->At(1);
    EXPECT_EQ(attack.start, t.attack.start);
    EXPECT_EQ(attack.timesA[0], t.attack.start + t.attack.length);
    const CSegmentRecord& release = *t.Queue()->At(3);
    // The release record ends at the note's end, and the record before it ends where the release
    // begins.
    EXPECT_NEAR(release.start + release.length, syllable.end, 1e-12);
    EXPECT_NEAR(t.Queue()->At(2)->start + t.Queue()->At(2)->length, release.start, 1e-12);
}

TEST_F(NoteTransitionTest, ANoteWithoutAttackItemStillHasItsLeadGap)
{
    CNoteTransitionSegment& t = Planned(1000, 0, 1);
    ASSERT_EQ(t.Plan(), 1);
    // With item 0 there is no attack length, but the style name and the lead gap are still set.
    EXPECT_EQ(t.attack.length, 0.0);
    EXPECT_EQ(*t.attack.StyleName(), "normal");
    EXPECT_GT(t.leadGap.length, 0.0);
}

TEST_F(NoteTransitionTest, AReleaseLongerThanTheNoteIsCut)
{
    // Velocity 127 multiplies the release by about 9.65, which is more than the 0.5 s note can
    // hold.
    CNoteTransitionSegment& t = Planned(500, 0, 1, 127);  // nine times the fetched length
    // LoadLengths runs alone, so the cut happens when the lengths are loaded and not later in the
    // plan.
    ASSERT_EQ(t.LoadLengths(), 1);
    EXPECT_DOUBLE_EQ(t.release.length, 0.5);
}

TEST_F(NoteTransitionTest, MissingEntriesFallBackOnTheBanksVowel)
{
    CNoteTransitionSegment& t = Planned(1000, 1, 1);
    const uint8_t k = uint8_t(expression->Dictionary()->IndexOfName("k"));
    const uint8_t a = uint8_t(expression->Dictionary()->IndexOfName("a"));
    const uint8_t u = uint8_t(expression->Dictionary()->IndexOfName("u:"));
    // FetchLength with 255 returns -1 at the end of this test, so u: must have a real index below
    // it.
    ASSERT_LT(u, 255);
    struct Case {
        int bank;
        uint8_t vowel;
    };
    // Bank 0 falls back on a, and bank 1 on u:.
    for (const Case& c : {Case{0, a}, Case{1, u}}) {
        CDBEntryRef viaConsonant, viaVowel;
        // Two identical refs are needed because FetchLength writes to its ref, as the item reset
        // for the unknown item shows.
        for (CDBEntryRef* m : {&viaConsonant, &viaVowel}) {
            m->SetKind(CDBEntryRef::kKindAttack);
            m->bankSelect = c.bank;
            m->programChange = 0;
            m->itemNumber = 2;
            m->key2 = -500.0f;
        }
        const double fallback = t.FetchLength(&viaConsonant, k);
        EXPECT_GT(fallback, 0.0) << c.bank;
        // The consonant k has no entry of its own, so it takes the length of the bank's vowel.
        EXPECT_EQ(fallback, t.FetchLength(&viaVowel, c.vowel)) << c.bank;
        // Item 2 fetches the style name "accent".
        EXPECT_EQ(*viaConsonant.StyleName(), "accent");
    }
    CDBEntryRef unknown;
    unknown.SetKind(CDBEntryRef::kKindRelease);
    unknown.bankSelect = 0;
    unknown.programChange = 0;
    unknown.itemNumber = 9;
    EXPECT_EQ(t.FetchLength(&unknown, a), 0.0);
    // An item with no entry gives length 0 and sets the ref's item to 0.
    EXPECT_EQ(unknown.itemNumber, 0);
    // A phoneme index of 255 gives -1 instead of a length.
    EXPECT_EQ(t.FetchLength(&unknown, 255), -1.0);
}

class LegatoTransitionTest : public NoteTransitionTest {
protected:
    // A legato note of the given length whose previous note's nucleus spans `nucleusSpan`.
    CNoteTransitionSegment& Legato(double lengthMs, double nucleusSpan, int transitionLength, bool phraseEnd)
    {
        CNoteEvent& e = Note(1000, lengthMs, {"a"});
        EXPECT_EQ(SetupSyllable(syllable, e), 0);
        CNotePlan& p = CarryingPrevious(0.4, 1.0, 1.2, nucleusSpan);
        // The previous plan's transition is set directly; a duration of 127 stretches it by the
        // velocity multiplier.
        p.transitionMsb = 0;
        p.transitionLsb = 0;
        p.transitionItem = 1;
        p.transitionDuration = transitionLength;
        EXPECT_EQ(syllable.AttachPrevious(&p), 0);
        // The state is forced to connected, so the syllable is planned as legato without calling
        // Settle.
        syllable.state = CNoteSyllable::kConnected;
        syllable.phraseEndPending = phraseEnd ? 1 : 0;
        timeline = std::make_unique<CPhoneticTimeline>(&syllable);
        // Legato plans are built from the timeline's units; they are not scheduled like the notes
        // after silence.
        EXPECT_EQ(timeline->BuildUnits(), 1);
        plan = std::make_unique<CNoteTransitionSegment>(&syllable, timeline.get());
        return *plan;
    }
};

TEST_F(LegatoTransitionTest, AnIncomingTransitionLongerThanTheNoteAllowsIsShortened)
{
    // A note of 0.4 s: the limit is 0.2 s, so the incoming transition keeps 0.4 s and its loss is
    // shared by the body and the previous tail.
    CNoteTransitionSegment& t = Legato(400, 0.5, 127, false);
    ASSERT_EQ(t.Plan(), 1);
    // The 0.4 s incoming transition is split at the onset: 0.2 s comes out of the previous tail,
    // 0.5 → 0.3, and 0.2 s out of the body.
    EXPECT_DOUBLE_EQ(t.incoming.length, 0.4);
    EXPECT_NEAR(t.body.length, syllable.span - 0.2, 1e-12);
    EXPECT_NEAR(t.previousTail.length, 0.5 - 0.2, 1e-12);
    EXPECT_EQ(t.incoming.key1, -500.0f);
    ASSERT_EQ(t.BuildRecords(), 1);
    const CSegmentRecord& in = t.Records()[CSegmentRecordSet::kNoteToNote];
    // The incoming record starts 0.2 s before the 1.0 s onset, so half of it lies in each note.
    EXPECT_NEAR(in.start, 1.0 - 0.2, 1e-12);
    EXPECT_EQ(t.Records()[CSegmentRecordSet::kPreviousTail].key1, -500.0f);
}

TEST_F(LegatoTransitionTest, AShortPreviousNucleusBoundsTheIncomingTransition)
{
    // The previous nucleus spans 0.12 s: with the phrase-end flag clear the incoming transition
    // becomes 0.24 s and the previous tail 0.
    CNoteTransitionSegment& t = Legato(1000, 0.12, 127, false);
    ASSERT_EQ(t.Plan(), 1);
    // 0.24 is twice the 0.12 s nucleus: half replaces the whole previous tail, and the body loses
    // the other 0.12 s.
    EXPECT_DOUBLE_EQ(t.incoming.length, 0.24);
    EXPECT_DOUBLE_EQ(t.previousTail.length, 0.0);
    EXPECT_NEAR(t.body.length, syllable.span - 0.12, 1e-12);
}

TEST_F(LegatoTransitionTest, ANegativePreviousNucleusFails)
{
    // A negative nucleus span makes Plan return 0 rather than shrink the transition.
    CNoteTransitionSegment& t = Legato(1000, -0.1, 64, false);
    EXPECT_EQ(t.Plan(), 0);
}

}  // namespace
}  // namespace cx
