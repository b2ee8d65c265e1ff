// The phonetic timeline against the synthetic singer: units built from a note's phonemes (with
// syllable articulations), consonant scaling by the advancement, the lengths fitted so that the
// note's boundaries fall where they must, short notes, short parts and the pass limit.
#include "engine/plan/ParamWindow.h"
#include "engine/plan/PhoneticTimeline.h"
#include "tests/engine/plan/PlanFixture.h"

#include <cmath>
#include <cstring>

namespace cx {
namespace {

using singer::ArticulationParts;

class PhoneticTimelineTest : public cxtest::PlanFixture {
protected:
    // A note after silence, set up and parsed as the builder does it.
    CNoteSyllable& Syllable(double onsetMs, double lengthMs, const std::vector<std::string>& symbols, int note = 64,
                            uint32_t advance = 64)
    {
        CNoteEvent& e = Note(onsetMs, lengthMs, symbols, note);
        for (size_t i = 0; i < symbols.size(); ++i)
            e.phonemes[i].advance = advance;
        EXPECT_EQ(SetupSyllable(syllable, e), 0);
        EXPECT_EQ(syllable.AttachPrevious(nullptr), 0);
        syllable.voiceDb = japanese;
        return syllable;
    }
    std::vector<int32_t> Kinds(const CPhoneticTimeline& t) const
    {
        std::vector<int32_t> kinds;
        for (const CPhoneticUnit* u = t.Units()->First(); u != nullptr; u = u->Next())
            kinds.push_back(u->kind);
        return kinds;
    }
    const char* Name(uint8_t index) const { return japanese->Dictionary()->GetName(int8_t(index)); }
    // Parts of the singer's articulation from a to b.
    static std::pair<double, double> Parts(const char* a, const char* b)
    {
        const auto& inv = singer::JapaneseInventory();
        return ArticulationParts(*inv.Find(a), *inv.Find(b));
    }

    CNoteSyllable syllable;
};

TEST_F(PhoneticTimelineTest, UnitsOfANoteAfterSilence)
{
    CPhoneticTimeline timeline(&Syllable(1000, 500, {"k", "a"}));
    ASSERT_EQ(timeline.BuildUnits(), 1);
    EXPECT_EQ(Kinds(timeline), (std::vector<int32_t>{4, 5, 3, 6, 1, 7, 4}));
    const CPhoneticUnit* u = timeline.Units()->First();
    const std::pair<const char*, const char*> phonemes[] = {{"SILENCE", "SILENCE"}, {"SILENCE", "k"}, {"k", "k"},
                                                             {"k", "a"},             {"a", "a"},       {"a", "SILENCE"},
                                                             {"SILENCE", "SILENCE"}};
    for (const auto& [a, b] : phonemes) {
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(Name(u->firstPhoneme), a);
        EXPECT_STREQ(Name(u->secondPhoneme), b);
        if (std::strcmp(a, b) != 0) {
            const auto [first, second] = Parts(a, b);
            EXPECT_NEAR(u->first, first, 1e-6) << a << "-" << b;
            EXPECT_NEAR(u->second, second, 1e-6) << a << "-" << b;
        }
        u = u->Next();
    }
    // The silence items added around the note.
    EXPECT_EQ(syllable.Parser()->Items().Count(), 4);
}

TEST_F(PhoneticTimelineTest, SyllableArticulationReplacesTheConsonantsOwn)
{
    CPhoneticTimeline timeline(&Syllable(1000, 500, {"m", "a"}));
    ASSERT_EQ(timeline.BuildUnits(), 1);
    EXPECT_EQ(Kinds(timeline), (std::vector<int32_t>{4, 6, 3, 1, 7, 4}));
    const CPhoneticUnit* into = timeline.Units()->FindFirstByKind(6);
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(into->syllable, 1);
    EXPECT_STREQ(Name(into->firstPhoneme), "SILENCE");
    EXPECT_STREQ(Name(into->secondPhoneme), "ma");
    EXPECT_DOUBLE_EQ(into->shift, 0.1624);
    const auto [first, second] = Parts("SILENCE", "ma");
    EXPECT_NEAR(into->total, first + second, 1e-6);
}

TEST_F(PhoneticTimelineTest, LongNamePairsAreNoSyllables)
{
    // Two 15-character symbols make a 30-character name, longer than any phoneme: the pair is
    // no syllable and the unknown symbol fails the pass.
    CNoteSyllable& s = Syllable(1000, 500, {"k", "a"});
    s.Parser()->Items().First()->SetName("abcdefghijklmno");
    s.Parser()->Items().Last()->SetName("abcdefghijklmnp");
    CPhoneticTimeline timeline(&s);
    EXPECT_EQ(timeline.BuildUnits(), 0);
}

TEST_F(PhoneticTimelineTest, ScheduledBoundariesFallOnTheNote)
{
    struct Case {
        std::vector<std::string> symbols;
        double onsetMs, lengthMs;
    };
    const Case cases[] = {
        {{"k", "a"}, 1000, 500}, {{"m", "a"}, 1000, 500}, {{"s", "o"}, 2000, 1200}, {{"a"}, 700, 300},
        {{"k", "a"}, 1000, 100},
    };
    for (const Case& c : cases) {
        CNoteSyllable& s = Syllable(c.onsetMs, c.lengthMs, c.symbols);
        CPhoneticTimeline timeline(&s);
        ASSERT_EQ(timeline.Schedule(), CPhoneticTimeline::kScheduled) << c.symbols.front() << " " << c.lengthMs;
        const CPhoneticUnit* into = timeline.Units()->FindFirstByKind(6);
        const CPhoneticUnit* last = timeline.Units()->FindFirstByKind(7);
        ASSERT_NE(into, nullptr);
        ASSERT_NE(last, nullptr);
        // From time 0 up to the inner boundary of the articulation into the nucleus: the note start.
        double t = 0.0;
        for (const CPhoneticUnit* u = timeline.Units()->First(); u != into; u = u->Next())
            t += u->total;
        double first = 0.0, second = 0.0, total = 0.0;
        into->GetSpan(&first, &second, &total);
        EXPECT_NEAR(t + first, s.start, 1e-9) << c.symbols.front();
        // From there to the inner boundary of the last articulation: the note's length.
        double sung = second;
        for (const CPhoneticUnit* u = into->Next(); u != last; u = u->Next())
            sung += u->total;
        last->GetSpan(&first, &second, &total);
        EXPECT_NEAR(sung + first, s.length, 1e-9) << c.symbols.front();
        for (const CPhoneticUnit* u = timeline.Units()->First(); u != nullptr; u = u->Next())
            EXPECT_GE(u->total, 0.0);
    }
}

TEST_F(PhoneticTimelineTest, ConsonantAdvancement)
{
    struct Case {
        int note, v;
        double offset, factor;
    };
    const Case cases[] = {
        {60, 0, 0.0, 0.5}, {72, 64, 0.0, 1.0}, {80, 60, -4.8, 0.96875}, {127, 127, -33.0, 2.0}, {0, 96, 0.0, 1.507937},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AdvancementOffset(c.note), c.offset, 1e-12) << c.note;
        EXPECT_DOUBLE_EQ(AdvancementFactor(c.v), c.factor) << c.v;
    }
    EXPECT_EQ(AdvancementFactor(-5), 0.5);
    EXPECT_EQ(AdvancementFactor(300), 2.0);

    // Note 80 with advancement 64: factor 0.96875 shortens the consonant's neighbours.
    CPhoneticTimeline plain(&Syllable(1000, 500, {"k", "a"}, 80, 64));
    ASSERT_EQ(plain.BuildUnits(), 1);
    std::vector<double> loaded;
    for (const CPhoneticUnit* u = plain.Units()->First(); u != nullptr; u = u->Next())
        loaded.push_back(u->total);
    ASSERT_EQ(plain.ScaleConsonants(), 1);
    const CPhoneticUnit* k = plain.Units()->FindFirstByKind(3);
    EXPECT_NEAR(k->Previous()->total, loaded[1] * 0.96875, 1e-9);
    EXPECT_NEAR(k->Next()->total, loaded[3] * 0.96875, 1e-9);
    EXPECT_EQ(k->total, 0.0);

    // Advancement 127 at note 60: factor 2; the consonant, which the voice can hold, takes the
    // neighbouring parts once more.
    CPhoneticTimeline strong(&Syllable(1000, 500, {"k", "a"}, 60, 127));
    ASSERT_EQ(strong.BuildUnits(), 1);
    ASSERT_EQ(strong.ScaleConsonants(), 1);
    const CPhoneticUnit* k2 = strong.Units()->FindFirstByKind(3);
    EXPECT_NEAR(k2->total, Parts("SILENCE", "k").second + Parts("k", "a").first, 1e-6);
    EXPECT_NEAR(k2->Previous()->total, Parts("SILENCE", "k").first + Parts("SILENCE", "k").second, 1e-6);
}

TEST_F(PhoneticTimelineTest, ShortNotesWaitAndThePassesEnd)
{
    // A note shorter than two steps cannot be scheduled yet.
    CPhoneticTimeline tiny(&Syllable(1000, 5, {"k", "a"}));
    EXPECT_EQ(tiny.Schedule(), CPhoneticTimeline::kNotYet);

    // A timeline that has used its passes answers "not yet" instead of re-timing again.
    CPhoneticTimeline late(&Syllable(1000, 500, {"k", "a"}));
    late.attempts = CPhoneticTimeline::kMaxPasses;
    EXPECT_EQ(late.Schedule(), CPhoneticTimeline::kNotYet);
    EXPECT_EQ(late.attempts, CPhoneticTimeline::kMaxPasses + 1);
}

TEST_F(PhoneticTimelineTest, FixShortPart)
{
    CNoteSyllable& s = Syllable(1000, 500, {"k", "a"});
    s.stepDuration = 0.0058;
    CPhoneticTimeline timeline(&s);
    struct Case {
        double first, second;
        int result;
        double fixedFirst, fixedSecond;
    };
    const Case cases[] = {
        {0.002, 0.05, 0, 0.0058, 0.0462},
        {0.05, 0.002, 0, 0.0462, 0.0058},
        {0.002, 0.008, 4, 0.002, 0.008},  // shorter than two steps
    };
    for (const Case& c : cases) {
        CPhoneticUnit unit;
        unit.active = 1;
        unit.first = unit.savedFirst = c.first;
        unit.second = unit.savedSecond = c.second;
        unit.total = unit.savedTotal = c.first + c.second;
        unit.shift = unit.savedShift = 0.0;
        EXPECT_EQ(timeline.FixShortPart(unit), c.result) << c.first << "/" << c.second;
        EXPECT_NEAR(unit.first, c.fixedFirst, 1e-12);
        EXPECT_NEAR(unit.second, c.fixedSecond, 1e-12);
        EXPECT_NEAR(unit.total, c.fixedFirst + c.fixedSecond, 1e-12);
    }
}

TEST_F(PhoneticTimelineTest, ConnectedNoteCarriesThePreviousNucleus)
{
    CNoteSyllable& s = Syllable(1000, 500, {"k", "a"});
    CNotePlan& p = CarryingPrevious(0.4, 1.0, 1.2, 0.5);
    s.previous = &p;
    s.state = CNoteSyllable::kConnected;
    CPhoneticTimeline timeline(&s);
    ASSERT_EQ(timeline.BuildUnits(), 1);
    EXPECT_EQ(Kinds(timeline), (std::vector<int32_t>{2, 5, 3, 6, 1, 7, 4}));
    EXPECT_EQ(p.PhonemeItems()->First()->ownNote, 0);
    ASSERT_EQ(timeline.ScaleConsonants(), 1);
    ASSERT_EQ(timeline.SetStationaryLengths(), 1);
    // The carried nucleus fills the previous nucleus span up to the articulations before the note.
    const CPhoneticUnit* carriedUnit = timeline.Units()->First();
    double before = 0.0;
    for (const CPhoneticUnit* u = carriedUnit->Next(); u->kind != 6; u = u->Next())
        before += u->total;
    double first = 0.0, second = 0.0, total = 0.0;
    timeline.Units()->FindFirstByKind(6)->GetSpan(&first, &second, &total);
    EXPECT_NEAR(carriedUnit->total + before + first, 0.5, 1e-9);
}

// Spans of a unit.
struct Spans {
    double first = 0.0, second = 0.0, total = 0.0;
};
Spans SpansOf(const CPhoneticUnit& u)
{
    Spans s;
    u.GetSpan(&s.first, &s.second, &s.total);
    return s;
}

TEST_F(PhoneticTimelineTest, RecordsOfANoteAfterSilence)
{
    CNoteSyllable& s = Syllable(1000, 500, {"a"});
    s.gap = 0.02;
    CPhoneticTimeline timeline(&s);
    ASSERT_EQ(timeline.Schedule(), CPhoneticTimeline::kScheduled);
    ASSERT_EQ(timeline.BuildRecords(), 1);
    const CPhoneticUnit* silence = timeline.Units()->First();
    const Spans into = SpansOf(*timeline.Units()->FindFirstByKind(6));
    const Spans last = SpansOf(*timeline.Units()->FindFirstByKind(7));
    const CSegmentRecordSet& r = timeline.Records();
    // The nucleus is reached directly: the onset starts at the note start and ends S after it.
    const CSegmentRecord& onset = r[CSegmentRecordSet::kAttack];
    EXPECT_DOUBLE_EQ(onset.start, 1.0);
    EXPECT_NEAR(onset.length, into.second, 1e-12);
    EXPECT_EQ(onset.key2, s.pitch);
    EXPECT_EQ(onset.timesB[1], 1.0);
    EXPECT_NEAR(onset.timesB[3], 1.0 - into.first, 1e-12);
    // The lead ends at the note start and lasts gap + L + F.
    const CSegmentRecord& lead = r[CSegmentRecordSet::kLeadGap];
    EXPECT_DOUBLE_EQ(lead.timesA[0], 1.0);
    EXPECT_NEAR(lead.length, 0.02 + silence->total + into.first, 1e-12);
    // Silence follows: the release from the last boundary to the note end, the body before it.
    const CSegmentRecord& release = r[CSegmentRecordSet::kRelease];
    EXPECT_NEAR(release.start, 1.5 - last.first, 1e-12);
    EXPECT_DOUBLE_EQ(release.timesA[0], 1.5);
    EXPECT_NEAR(release.timesB[4], 1.5 + last.second, 1e-12);
    const CSegmentRecord& body = r[CSegmentRecordSet::kBody];
    EXPECT_NEAR(body.start, onset.start + onset.length, 1e-12);
    EXPECT_NEAR(body.start + body.length, release.start, 1e-12);
    // Queued in order: lead, onset, body, release, each keeping its type code.
    ASSERT_NE(timeline.Queue(), nullptr);
    ASSERT_EQ(timeline.Queue()->Count(), 4);
    EXPECT_EQ(timeline.Queue()->At(0)->kind, 0);
    EXPECT_EQ(timeline.Queue()->At(1)->typeCode, CDBEntryRef::kTypeAttack);
    EXPECT_EQ(timeline.Queue()->At(2)->kind, 7);
    EXPECT_EQ(timeline.Queue()->At(3)->typeCode, CDBEntryRef::kTypeRelease);
}

TEST_F(PhoneticTimelineTest, ANoteFollowedByALegatoNoteHasNoBodyOrRelease)
{
    CNoteSyllable& s = Syllable(1000, 500, {"k", "a"});
    s.linkToNext = CNoteSyllable::kConnected;
    CPhoneticTimeline timeline(&s);
    ASSERT_EQ(timeline.Schedule(), CPhoneticTimeline::kScheduled);
    ASSERT_EQ(timeline.BuildRecords(), 1);
    EXPECT_EQ(timeline.Records()[CSegmentRecordSet::kBody].length, 0.0);
    EXPECT_EQ(timeline.Records()[CSegmentRecordSet::kRelease].length, 0.0);
    for (int i = 0; i < timeline.Queue()->Count(); ++i)
        EXPECT_NE(timeline.Queue()->At(i)->kind, 5);

    // A timeline without units queues nothing.
    CPhoneticTimeline empty(&s);
    ASSERT_EQ(empty.BuildUnits(), 1);
    while (empty.Units()->First() != nullptr)
        empty.Units()->Remove(empty.Units()->First());
    EXPECT_EQ(empty.BuildRecords(), 0);
}

TEST_F(PhoneticTimelineTest, LegatoOnsetWithoutFlaggedConsonant)
{
    CNoteSyllable& s = Syllable(1000, 500, {"a"});
    CNotePlan& p = CarryingPrevious(0.4, 1.0, 1.2, 0.6);
    p.pitch = -700.0f;
    s.previous = &p;
    s.state = CNoteSyllable::kConnected;
    CPhoneticTimeline timeline(&s);
    ASSERT_EQ(timeline.Schedule(), CPhoneticTimeline::kScheduled);
    ASSERT_EQ(timeline.BuildRecords(), 1);
    const Spans into = SpansOf(*timeline.Units()->FindFirstByKind(6));
    const CSegmentRecord& onset = timeline.Records()[CSegmentRecordSet::kNoteToNote];
    EXPECT_NEAR(onset.start, 1.0 - into.first, 1e-12);
    EXPECT_NEAR(onset.start + onset.length, 1.0 + into.second, 1e-12);
    EXPECT_EQ(onset.timesA[1], 0.0);
    EXPECT_EQ(onset.key1, -700.0f);
    EXPECT_EQ(onset.key2, s.pitch);
    const CSegmentRecord& tail = timeline.Records()[CSegmentRecordSet::kPreviousTail];
    EXPECT_NEAR(tail.length, timeline.Units()->First()->total, 1e-12);
    EXPECT_NEAR(tail.timesA[0], onset.start, 1e-12);
    EXPECT_EQ(tail.key2, -700.0f);
}

TEST_F(PhoneticTimelineTest, ParameterWindows)
{
    CNoteSyllable& s = Syllable(1000, 1000, {"k", "a"});
    CPhoneticTimeline timeline(&s);
    ASSERT_EQ(timeline.Schedule(), CPhoneticTimeline::kScheduled);
    // Window 5 with the timing from the units, after a silence unit of 0.1 s.
    timeline.Units()->First()->total = 0.1;
    CParamWindow level;
    level.Reset(5);
    ASSERT_EQ(timeline.FillParamWindow(level), 0);
    EXPECT_NEAR(level.start, 0.95, 1e-12);
    EXPECT_EQ(level.anchor, 1.0);
    EXPECT_NEAR(level.end, 1.4, 1e-12);

    // Window 6 with the timing tied to what precedes: from the note start to the kind-6 boundary.
    s.timingFromUnits = 0;
    double lead = 0.0;
    const CPhoneticUnit* u = timeline.Units()->First()->Next();
    for (; u->kind != 6; u = u->Next())
        lead += u->total;
    const Spans into = SpansOf(*u);
    CParamWindow noise;
    noise.Reset(6);
    ASSERT_EQ(timeline.FillParamWindow(noise), 0);
    EXPECT_EQ(noise.start, 1.0);
    EXPECT_NEAR(noise.anchor, 1.0 + lead + into.first, 1e-12);
    EXPECT_NEAR(noise.end, 1.0 + lead + into.total, 1e-12);

    CParamWindow other;
    other.Reset(9);
    EXPECT_EQ(timeline.FillParamWindow(other), 1);
}

}  // namespace
}  // namespace cx
