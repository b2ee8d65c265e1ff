// Vibrato plans against the synthetic singer's expression database: the parts before, during
// and after the vibrato from the delay and body words, kept within the note; the previous note's
// parts; items without an entry; and the continues flag.
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/VibratoSegment.h"
#include "tests/engine/plan/PlanFixture.h"

namespace cx {
namespace {

class VibratoSegmentTest : public cxtest::PlanFixture {
protected:
    // A note of the given length with a single nucleus "a" and the vibrato words given.
    CNoteSyllable& Syllable(double lengthMs, int32_t item, int32_t delay, int32_t body)
    {
        CNoteEvent& e = Note(1000, lengthMs, {"k", "a"});
        e.vibrato = {item, body, delay, 0, 0};
        EXPECT_EQ(SetupSyllable(syllable, e), 0);
        EXPECT_EQ(syllable.Check(), 0);
        units = std::make_unique<CPhoneticUnitList>(japanese->Dictionary(), japanese);
        CPhoneticUnit nucleus(japanese->Dictionary(), japanese);
        nucleus.kind = 1;
        nucleus.firstPhoneme = nucleus.secondPhoneme = uint8_t(japanese->Dictionary()->IndexOfName("a"));
        units->InsertCopy(&nucleus);
        return syllable;
    }

    CNoteSyllable syllable;
    std::unique_ptr<CPhoneticUnitList> units;
};

TEST_F(VibratoSegmentTest, PartsFromTheDelayAndBodyWords)
{
    struct Case {
        double lengthMs;
        int32_t item, delay, body;
        bool legato;
        double before, bodyLength, after;
        uint32_t continues;
    };
    const Case cases[] = {
        {1000, 0, 64, 64, false, 1.0, 0.0, 0.0, 0},    // no vibrato: all before it
        {1000, 1, 64, 64, false, 0.5, 0.5, 0.0, 0},
        {1270, 1, 32, 0, false, 0.32, 0.95, 0.0, 0},   // body word 0: to the end of the note
        {1270, 1, 32, 0, true, 0.32, 0.95, 0.0, 1},    // ... and on into a legato note
        {1270, 1, 32, 32, false, 0.32, 0.32, 0.63, 0},
        {1270, 2, 100, 100, false, 1.0, 0.27, 0.0, 0},  // words asking for more than the note
        {1270, 1, 127, 64, false, 1.27, 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        CNoteSyllable& s = Syllable(c.lengthMs, c.item, c.delay, c.body);
        s.linkToNext = c.legato ? CNoteSyllable::kConnected : CNoteSyllable::kSeparate;
        CVibratoSegment plan(&s, units.get());
        ASSERT_EQ(plan.Plan(), 1) << c.lengthMs << " " << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.before.length, c.before, 1e-12) << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.body.length, c.bodyLength, 1e-12) << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.after.length, c.after, 1e-12) << c.delay << "/" << c.body;
        EXPECT_LE(plan.before.length + plan.body.length + plan.after.length, s.length + 1e-12);
        EXPECT_EQ(plan.continues, c.continues);
        EXPECT_EQ(plan.item, c.item);
        EXPECT_EQ(plan.body.typeCode, CDBEntryRef::kTypeVibrato);
        if (c.item > 0) {
            EXPECT_EQ(*plan.body.StyleName(), c.item == 1 ? "normal" : "deep");
            EXPECT_EQ(plan.body.key1, s.pitch);
        }
        EXPECT_NEAR(plan.gap.length, 1.0, 1e-12);
    }
}

TEST_F(VibratoSegmentTest, AnItemWithoutEntryIsDropped)
{
    CNoteSyllable& s = Syllable(1000, 7, 64, 64);  // the singer has two vibrato items
    CVibratoSegment plan(&s, units.get());
    ASSERT_EQ(plan.Plan(), 1);
    EXPECT_EQ(plan.body.itemNumber, 0);
    EXPECT_EQ(plan.body.bankSelect, -1);
    EXPECT_EQ(plan.body.programChange, -1);
    EXPECT_EQ(*plan.body.StyleName(), "normal");
    EXPECT_EQ(plan.item, 0);
    EXPECT_EQ(plan.body.length, 0.0);
    EXPECT_EQ(plan.before.length, 1.0);

    // An item the information list names for a cell that holds no database: a failure.
    expressionInfo.AppendEntry();
    CVoiceInfoEntry* entry = expressionInfo.Entry(expressionInfo.LastIndex());
    entry->kind = CVoiceInfoEntry::kVibratoItem;
    entry->bankSelect = 3;
    entry->itemNumber = 1;
    entry->SetItemName("normal");
    CNoteSyllable& other = Syllable(1000, 1, 64, 64);
    other.event->vibrato.expressionMsb = 3;
    CVibratoSegment missing(&other, units.get());
    EXPECT_EQ(missing.Plan(), 0);
}

TEST_F(VibratoSegmentTest, FetchLengthReadsTheSustainSample)
{
    CNoteSyllable& s = Syllable(1000, 1, 64, 64);
    CVibratoSegment plan(&s, units.get());
    CDBEntryRef member;
    member.SetSubKind(1);
    member.bankSelect = 0;
    member.programChange = 0;
    member.itemNumber = 2;
    member.key1 = -500.0f;
    const double length = plan.FetchLength(&member, uint8_t(japanese->Dictionary()->IndexOfName("o")));
    EXPECT_GT(length, 0.1);
    EXPECT_EQ(*member.StyleName(), "deep");
    // A phoneme without vibrato units falls back on the bank's default vowel.
    CDBEntryRef fallback = member;
    EXPECT_EQ(plan.FetchLength(&fallback, uint8_t(japanese->Dictionary()->IndexOfName("SILENCE"))), length);
    EXPECT_EQ(plan.FetchLength(nullptr, 3), -1.0);
    EXPECT_EQ(plan.FetchLength(&member, 255), -1.0);
}

TEST_F(VibratoSegmentTest, PreviousNotesParts)
{
    struct Case {
        int32_t item, delay, body;
        double before, bodyLength, after;
    };
    // The previous note lasts 1.27 s.
    const Case cases[] = {
        {0, 64, 64, 1.27, 0.0, 0.0},
        {1, 64, 64, 0.635, 0.635, 0.0},
        {1, 32, 32, 0.32, 0.32, 0.63},
        {1, 32, 0, 0.32, 0.95, 0.0},
        {2, 100, 100, 1.0, 0.27, 0.0},
    };
    for (const Case& c : cases) {
        CNoteSyllable& s = Syllable(1000, 0, 64, 64);
        CNotePlan& p = Previous(-0.77, 0.5, 0.4);
        p.vibratoItem = c.item;
        p.vibratoStart = c.delay;
        p.vibratoLength = c.body;
        p.vibratoBank = 0;
        p.vibratoProgram = 0;
        p.vibratoContinues = 1;
        s.previous = &p;
        s.event->vibrato.expressionMsb = 0;
        s.event->vibrato.expressionLsb = 0;
        CVibratoSegment plan(&s, units.get());
        ASSERT_EQ(plan.Plan(), 1) << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.previousBefore.length, c.before, 1e-12) << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.previousBody.length, c.bodyLength, 1e-12) << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.previousAfter.length, c.after, 1e-12) << c.delay << "/" << c.body;
        EXPECT_NEAR(plan.gap.length, 0.5, 1e-12);
        if (c.item > 0) {
            EXPECT_EQ(*plan.previousBody.StyleName(), c.item == 1 ? "normal" : "deep");
            EXPECT_EQ(plan.previousBody.key1, -500.0f);
        }
        // A note after silence ends the previous note's vibrato there.
        EXPECT_EQ(plan.previousContinues, 1u);
        EXPECT_EQ(p.vibratoContinues, 0u);
    }
}

TEST_F(VibratoSegmentTest, RefusedSettings)
{
    CNoteSyllable& s = Syllable(1000, -1, 64, 64);
    CVibratoSegment negative(&s, units.get());
    EXPECT_EQ(negative.Plan(), 0);
    CVibratoSegment noUnits(&Syllable(1000, 1, 64, 64), nullptr);
    EXPECT_EQ(noUnits.Plan(), 0);
    // A previous item without a previous note.
    CNoteSyllable& t = Syllable(1000, 0, 64, 64);
    CVibratoSegment plan(&t, units.get());
    plan.previousItem = 0;
    EXPECT_EQ(plan.Plan(), 1);

    // Without a single nucleus the note is planned as one without vibrato.
    CNoteSyllable& u = Syllable(1000, 1, 64, 64);
    CPhoneticUnit second(japanese->Dictionary(), japanese);
    second.kind = 1;
    units->InsertCopy(&second);
    CVibratoSegment ambiguous(&u, units.get());
    ASSERT_EQ(ambiguous.Plan(), 1);
    EXPECT_EQ(ambiguous.item, 0);
    EXPECT_EQ(ambiguous.body.length, 0.0);
    EXPECT_EQ(ambiguous.before.length, 1.0);
}

TEST(VibratoWords, Shares)
{
    EXPECT_EQ(WordShare(1.0, 64), 0.5);
    EXPECT_EQ(WordShare(1.27, 127), 1.27);
    EXPECT_NEAR(WordShare(1.27, 32), 0.32, 1e-12);
    EXPECT_EQ(WordShare(1.0, 0), 0.0);
}

}  // namespace
}  // namespace cx
