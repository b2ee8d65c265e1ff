// The note syllable against the synthetic singer: times clipped to the horizon and the previous
// note, the voice the curves show, the parse, connection to the previous note, breath, look-ahead
// to the following note and re-timing.
#include "tests/engine/plan/PlanFixture.h"

namespace cx {
namespace {

using cxtest::PlanFixture;
using Syllable = CNoteSyllable;

class NoteSyllableTest : public PlanFixture {};

TEST_F(NoteSyllableTest, SetupTakesTheEventsTimesAndPitch)
{
    CNoteSyllable s;
    CNoteEvent& e = Note(1500.0, 500.0, {"k", "a"}, 60);
    e.velocity = 90;
    ASSERT_EQ(SetupSyllable(s, e, 0.25), Syllable::kGoOn);
    EXPECT_EQ(s.start, 1.5);
    EXPECT_EQ(s.givenStart, 1.5);
    EXPECT_EQ(s.length, 0.5);
    EXPECT_EQ(s.end, 2.0);
    EXPECT_EQ(s.pitch, -900.0f);
    EXPECT_EQ(s.velocity, 90u);
    EXPECT_EQ(s.horizonAtSetup, 0.25);
    EXPECT_EQ(s.state, Syllable::kAfterSilence);
    EXPECT_EQ(s.parsedLanguage, -1);
    EXPECT_EQ(s.Setup(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f), Syllable::kFail);
}

TEST_F(NoteSyllableTest, TimesAreClippedToTheHorizonAndThePreviousNote)
{
    struct Case {
        double onsetMs, durationMs, horizon;
        bool withPrevious;  // a previous note ending at 1.2 s
        int result;
        double start, length;
    };
    const Case cases[] = {
        {1000, 500, 0.0, false, 0, 1.0, 0.5},
        {1000, 500, 1.25, false, 0, 1.25, 0.25},  // the onset before the horizon moves to it
        {1000, 500, 1.5, false, 7, 1.0, 0.5},     // the whole note before the horizon waits
        {1000, 500, 0.0, true, 0, 1.2, 0.3},      // the onset inside the previous note moves to its end
        {1000, 150, 0.0, true, 7, 1.0, 0.15},     // the whole note inside the previous note waits
    };
    for (const Case& c : cases) {
        CNoteSyllable s;
        ASSERT_EQ(SetupSyllable(s, Note(c.onsetMs, c.durationMs, {"k", "a"}), c.horizon), 0);
        if (c.withPrevious)
            s.previous = &Previous(0.5, 1.2, 1.1);
        EXPECT_EQ(s.CheckTimes(), c.result) << c.onsetMs << "+" << c.durationMs << " at " << c.horizon;
        EXPECT_DOUBLE_EQ(s.start, c.start);
        EXPECT_DOUBLE_EQ(s.length, c.length);
    }
}

TEST_F(NoteSyllableTest, TheVoiceMustBeWhatTheCurvesShow)
{
    CNoteSyllable s;
    CNoteEvent& e = Note(1000, 500, {"k", "a"});
    ASSERT_EQ(SetupSyllable(s, e), 0);
    EXPECT_EQ(s.Check(), Syllable::kGoOn);
    EXPECT_EQ(s.language, 0);
    ASSERT_NE(s.Parser(), nullptr);
    EXPECT_EQ(s.voiceDb, japanese);
    EXPECT_EQ(s.timingTable, timing.GetTable(0));

    // The event asks for the English voice before the bank curve shows it.
    CNoteSyllable english;
    CNoteEvent& en = Note(1000, 500, {"k", "{"}, 64, 1);
    ASSERT_EQ(SetupSyllable(english, en), 0);
    EXPECT_EQ(english.Check(), Syllable::kWait);
    curves[kSlotBank].Insert(0.9, 1.0f);
    EXPECT_EQ(english.Check(), Syllable::kGoOn);
    EXPECT_EQ(english.voiceDb, this->english);

    CNoteSyllable noCurves;
    ASSERT_EQ(SetupSyllable(noCurves, Note(1000, 500, {"a"})), 0);
    noCurves.curveSet = nullptr;
    EXPECT_EQ(noCurves.CheckVoice(), Syllable::kFail);
}

TEST_F(NoteSyllableTest, ParseResults)
{
    struct Case {
        std::vector<std::string> symbols;
        int result;
    };
    const Case cases[] = {
        {{"k", "a"}, 0}, {{"k", "a", "i"}, 7}, {{"k", "t"}, 7}, {{"*out", "a"}, 1}, {{"N\\"}, 0},
    };
    for (const Case& c : cases) {
        CNoteSyllable s;
        ASSERT_EQ(SetupSyllable(s, Note(1000, 500, c.symbols)), 0);
        EXPECT_EQ(s.Check(), c.result) << c.symbols.size();
        EXPECT_EQ(s.Parser() != nullptr, c.result == 0);
    }
    CNoteSyllable noTiming;
    ASSERT_EQ(SetupSyllable(noTiming, Note(1000, 500, {"a"})), 0);
    noTiming.timingSet = nullptr;
    EXPECT_EQ(noTiming.Parse(), Syllable::kFail);
    CNoteSyllable noVoice;
    ASSERT_EQ(SetupSyllable(noVoice, Note(1000, 500, {"a"})), 0);
    noVoice.program = 5;
    EXPECT_EQ(noVoice.Parse(), Syllable::kFail);
}

TEST_F(NoteSyllableTest, SettleDecidesTheConnection)
{
    struct Case {
        const char* what;
        double onsetMs;
        double horizon;
        double nucleusEnd;
        int result;
        uint8_t state;
        double start;
        uint8_t timingFromUnits;
    };
    // The previous note: 0.5 s to 1.0 s, its release 0.01 s after its end.
    const Case cases[] = {
        {"0.02 s after, nucleus not over", 1020, 0.5, 1.5, 0, 2, 1.0, 1},
        {"0.04 s after", 1040, 0.5, 1.5, 0, 1, 1.04, 1},
        {"right at the end", 1000, 0.5, 1.5, 0, 2, 1.0, 1},
        {"0.02 s after, the horizon past the start", 1020, 1.1, 1.5, 0, 1, 1.1, 0},
        {"0.02 s after, nucleus over", 1020, 0.9, 0.8, 0, 1, 1.02, 1},
        {"0.005 s after, inside the release", 1005, 0.9, 0.8, 0, 1, 1.01, 0},
    };
    for (const Case& c : cases) {
        CNoteSyllable s;
        ASSERT_EQ(SetupSyllable(s, Note(c.onsetMs, 500, {"k", "a"}), c.horizon), 0) << c.what;
        CNotePlan& p = Previous(0.5, 1.0, c.nucleusEnd, 0.01);
        const int attached = s.AttachPrevious(&p);
        if (attached != 0) {
            EXPECT_EQ(attached, c.result) << c.what;
            continue;
        }
        EXPECT_EQ(s.Settle(), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(s.state, c.state) << c.what;
            EXPECT_NEAR(s.start, c.start, 1e-12) << c.what;
            EXPECT_EQ(s.timingFromUnits, c.timingFromUnits) << c.what;
        }
    }
}

TEST_F(NoteSyllableTest, AlignAndBreakReleaseThePreviousNote)
{
    CNoteSyllable s;
    ASSERT_EQ(SetupSyllable(s, Note(1000, 500, {"k", "a"}), 0.5), 0);
    CNotePlan& p = Previous(0.5, 1.0, 1.5, 0.05);
    p.linkToNext = 2;
    ASSERT_EQ(s.AttachPrevious(&p), 0);
    // The note starts inside the previous release: it starts where the release ends.
    ASSERT_EQ(s.AlignToPrevious(), 0);
    EXPECT_DOUBLE_EQ(s.start, 1.05);
    EXPECT_EQ(p.linkToNext, 1);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.timingFromUnits, 0);
    EXPECT_DOUBLE_EQ(s.horizon, 1.05);
    ASSERT_EQ(curves[kSlotPreviousPitch].CountInRange(1.0, 1.0), 1);
    EXPECT_EQ(curves[kSlotPreviousPitch].FindAtOrBefore(1.0)->value, -500.0f);

    CNoteSyllable alone;
    ASSERT_EQ(SetupSyllable(alone, Note(1000, 500, {"k", "a"})), 0);
    EXPECT_EQ(alone.AlignToPrevious(), 0);
    EXPECT_EQ(alone.BreakFromPrevious(), 1);
}

TEST_F(NoteSyllableTest, BreathNotesAreNeverConnected)
{
    struct Case {
        uint8_t bank;
        std::vector<std::string> symbols;
        int breath;
    };
    const Case cases[] = {{0, {"*in"}, 8}, {0, {"k", "a"}, 0}, {1, {"Asp"}, 8}, {1, {"s", "{"}, 0}};
    curves[kSlotBank].Insert(5.0, 1.0f);  // English from 5 s
    for (const Case& c : cases) {
        CNoteSyllable s;
        const double onset = c.bank == 1 ? 6000.0 : 1000.0;
        CNoteEvent& e = Note(onset, 500, c.symbols, 64, c.bank);
        CNoteEvent& next = Note(onset + 510, 500, c.bank == 1 ? std::vector<std::string>{"{"} : std::vector<std::string>{"a"},
                                64, c.bank);
        e.nextNote = &next;
        ASSERT_EQ(SetupSyllable(s, e), 0);
        ASSERT_EQ(s.Check(), 0);
        EXPECT_EQ(s.HasBreath(), c.breath);
        ASSERT_EQ(s.LookAhead(), 0);
        EXPECT_EQ(s.linkToNext, c.breath == 8 ? 1 : 2) << c.symbols.front();
    }
}

TEST_F(NoteSyllableTest, LookAheadLinksShortensAndSeesTheSameVowel)
{
    struct Case {
        double nextOnsetMs;
        std::vector<std::string> next;
        uint8_t link;
        double end;
        uint32_t same;
    };
    const Case cases[] = {
        {1520, {"a"}, 2, 1.5, 1},        // 0.02 s later, beginning on the vowel this note ends on
        {1520, {"k", "a"}, 2, 1.5, 0},   // begins with a consonant
        {1540, {"a"}, 1, 1.5, 0},        // 0.04 s later: separate
        {1400, {"a"}, 2, 1.4, 1},        // overlapping: this note ends where the next begins
        {1520, {"k", "a", "i"}, 1, 1.5, 0},  // the next note cannot be parsed: separate
    };
    for (const Case& c : cases) {
        CNoteSyllable s;
        CNoteEvent& e = Note(1000, 500, {"k", "a"});
        CNoteEvent& next = Note(c.nextOnsetMs, 500, c.next, 67);
        e.nextNote = &next;
        ASSERT_EQ(SetupSyllable(s, e), 0);
        ASSERT_EQ(s.Check(), 0);
        ASSERT_EQ(s.LookAhead(), 0) << c.nextOnsetMs;
        EXPECT_EQ(s.linkToNext, c.link) << c.nextOnsetMs;
        EXPECT_DOUBLE_EQ(s.end, c.end);
        EXPECT_DOUBLE_EQ(e.duration, (c.end - 1.0) * 1000.0);
        EXPECT_EQ(s.sameFirstPhoneme, c.same) << c.nextOnsetMs;
        EXPECT_EQ(s.followingPitch, c.same ? -200.0f : 0.0f);
    }
    CNoteSyllable s;
    CNoteEvent& e = Note(1000, 500, {"k", "a"});
    CNoteEvent& before = Note(900, 500, {"a"});
    e.nextNote = &before;
    ASSERT_EQ(SetupSyllable(s, e), 0);
    EXPECT_EQ(s.LookAhead(), 1);
}

TEST_F(NoteSyllableTest, RetimeJoinsOrReleases)
{
    // A connected note whose units were laid out from its lead-in.
    CNoteSyllable connected;
    ASSERT_EQ(SetupSyllable(connected, Note(1000, 500, {"k", "a"})), 0);
    connected.state = Syllable::kConnected;
    EXPECT_EQ(connected.Retime(), 0);
    EXPECT_EQ(connected.timingFromUnits, 0);
    EXPECT_EQ(connected.Retime(), 7);

    // After silence, close to a previous note whose nucleus lasts: joined to it.
    CNoteSyllable close;
    ASSERT_EQ(SetupSyllable(close, Note(1020, 500, {"k", "a"}), 0.5), 0);
    close.previous = &Previous(0.5, 1.0, 1.5);
    close.timingFromUnits = 0;
    ASSERT_EQ(close.Retime(), 0);
    EXPECT_EQ(close.state, Syllable::kConnected);
    EXPECT_DOUBLE_EQ(close.start, 1.0);
    EXPECT_EQ(close.timingFromUnits, 1);

    // Too far from the previous note to join: it waits.
    CNoteSyllable far;
    ASSERT_EQ(SetupSyllable(far, Note(1100, 500, {"k", "a"}), 0.5), 0);
    far.previous = &Previous(0.5, 1.0, 1.5);
    far.timingFromUnits = 0;
    EXPECT_EQ(far.Retime(), 7);

    // Without a previous note the horizon moves to the start.
    CNoteSyllable first;
    ASSERT_EQ(SetupSyllable(first, Note(1000, 500, {"k", "a"}), 0.5), 0);
    ASSERT_EQ(first.Check(), 0);
    ASSERT_EQ(first.Retime(), 0);
    EXPECT_DOUBLE_EQ(first.horizon, 1.0);
    EXPECT_EQ(first.timingFromUnits, 0);
}

TEST_F(NoteSyllableTest, VoiceChangeAndOverlapBreakTheConnection)
{
    CNoteSyllable s;
    ASSERT_EQ(SetupSyllable(s, Note(1000, 500, {"k", "a"}), 0.5), 0);
    CNotePlan& p = Previous(0.5, 1.0, 1.5);
    ASSERT_EQ(s.AttachPrevious(&p), 0);
    ASSERT_EQ(s.Settle(), 0);
    ASSERT_EQ(s.state, Syllable::kConnected);
    EXPECT_EQ(s.CheckVoiceChange(), 0);
    EXPECT_EQ(s.state, Syllable::kConnected);
    p.program = 3;
    EXPECT_EQ(s.CheckVoiceChange(), 0);
    EXPECT_EQ(s.voiceChanged, 1);
    EXPECT_EQ(s.state, Syllable::kAfterSilence);

    CNoteSyllable late;
    ASSERT_EQ(SetupSyllable(late, Note(1000, 500, {"k", "a"}), 0.5), 0);
    CNotePlan& q = Previous(0.5, 1.0, 1.5);
    ASSERT_EQ(late.AttachPrevious(&q), 0);
    ASSERT_EQ(late.Settle(), 0);
    late.clock = 1.2;
    EXPECT_EQ(late.CheckOverlap(), 0);
    EXPECT_EQ(late.state, Syllable::kConnected);
    late.clock = 1.6;  // the previous nucleus is over by the clock
    EXPECT_EQ(late.CheckOverlap(), 0);
    EXPECT_EQ(late.state, Syllable::kAfterSilence);
}

}  // namespace
}  // namespace cx
