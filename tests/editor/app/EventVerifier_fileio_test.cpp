// The event verifier: its checks in order, the pre-send question, the limit of 1000 measures for
// notes, singers and curves, and the databases.
#include <gtest/gtest.h>

#include <functional>

#include "FileIOFixture.h"
#include "editor/app/EventVerifier.h"
#include "editor/model/TrackFixture.h"
#include "platform/MessageBox.h"

using namespace fileiotest;

namespace {

constexpr uint32_t kMeasure = 1920;  // 4/4 at 480 per quarter; 2000 ms at the default tempo

// One result of Verify: the error code, the clock the verifier reports for the error, and its list
// number, which the curve case shows to be the id of the offending curve.
struct Outcome {
    int code;
    uint32_t clock;
    int list;
};

}  // namespace

class VerifierTest : public FileIOTest {
protected:
    // Builds the track, a freshly created master track and settings carrying the pre-measure count
    // and pre-send time, then runs one verification; the defaults are four pre-measures and a 2000
    // ms pre-send.
    Outcome Verify(TrackBuilder& builder, int mask, int preMeasure = 4, int presend = 2000)
    {
        TrackUnderTest t(builder.Build());
        CMasterTrack master;
        master.Create();
        tagSystemSettings settings;
        settings.preMeasure = preMeasure;
        tagMidiStreamSettings midi;
        midi.presend = presend;
        // A new verifier each call, kept in the fixture so a test can still ask for its pre-send
        // state after Verify returns.
        verifier = std::make_unique<CEventVerifier>(database.get());
        verifier->Init(nullptr, &master, settings, midi);
        const int code = verifier->Verify(&t.track, mask);
        return {code, verifier->GetErrorClock(), verifier->GetErrorList()};
    }
    std::unique_ptr<CEventVerifier> verifier;
};

TEST_F(VerifierTest, TheChecksFindTheFirstErrorWithItsPlace)
{
    const uint32_t top = 4 * kMeasure;  // the song top after four pre-measures
    // Start of the thousandth song measure: (4 + 999) × 1920 = 1925760; the cases put events just
    // before and just after it.
    const uint32_t limit = (4 + 999) * kMeasure;
    struct Case {
        const char* what;
        std::function<void(TrackBuilder&)> build;
        int mask;
        Outcome expected;
    };
    // Mask 83 is 123 without the bits 8 and 32, and the cases show that with it the overlap errors
    // 2 and 3 go unreported. A track with no note gives code 1 whether or not it holds a singer or
    // dynamics, and a missing vibrato is reported at the note start plus its delay.
    const Case cases[] = {
        {"only a singer in the pre-measures", [](TrackBuilder& b) { b.Singer(0, 0); }, 123, {1, 0, 0}},
        {"a note in the pre-measures", [&](TrackBuilder& b) { b.Singer(0, 0).Note({top - 480, 240}); }, 123,
         {5, top - 480, 0}},
        {"a clean track", [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Note({top + 480, 480}); }, 123,
         {0, 0, 0}},
        {"overlapping notes", [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Note({top + 240, 480}); }, 123,
         {2, top + 240, 0}},
        {"overlapping notes pass the save mask",
         [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Note({top + 240, 480}); }, 83, {0, 0, 0}},
        {"overlapping dynamics",
         [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Dynamics(top, 1, 960).Dynamics(top + 480, 2, 480); }, 123,
         {3, top + 480, 0}},
        {"overlapping dynamics pass the save mask",
         [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Dynamics(top, 1, 960).Dynamics(top + 480, 2, 480); }, 83,
         {0, 0, 0}},
        {"a note ending past measure 1000",
         [&](TrackBuilder& b) { b.Singer(0, 0).Note({limit - 480, 960}); }, 83, {11, limit - 480, 0}},
        {"a long note reaching past measure 1000 before a short last one",
         [&](TrackBuilder& b) { b.Singer(0, 0).Note({limit - 4 * kMeasure, 5 * kMeasure}).Note({limit - 480, 240}); }, 83,
         {11, limit - 4 * kMeasure, 0}},
        {"a singer past measure 1000", [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Singer(limit + 1, 1); }, 83,
         {12, limit + 1, 0}},
        {"a curve one tick past the limit",
         [&](TrackBuilder& b) { b.Singer(0, 0).Note({top, 480}).Points(5, {{top, 1, 0}, {limit + 1, 2, 0}}); }, 83,
         {13, limit + 1, 5}},
        {"an attack missing from the database",
         [&](TrackBuilder& b) {
             NoteSetup n{top, 480};
             n.headStatus = 1;
             b.Singer(0, 0).Note(n);
         },
         123, {7, top, 0}},
        {"a vibrato missing from the database",
         [&](TrackBuilder& b) {
             NoteSetup n{top, 480};
             n.vibrato = true;
             n.vibratoDelay = 100;
             b.Singer(0, 0).Note(n);
         },
         123, {8, top + 100, 0}},
        {"a singer missing from the database", [&](TrackBuilder& b) { b.Singer(0, 0, 9).Note({top, 480}); }, 123,
         {10, 0, 0}},
        {"no note", [&](TrackBuilder& b) { b.Singer(0, 0).Dynamics(top, 1, 480); }, 123, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output, since all cases share one loop.
        SCOPED_TRACE(c.what);
        TrackBuilder builder;
        c.build(builder);
        const Outcome r = Verify(builder, c.mask);
        // The error text is printed on failure to show what the verifier found instead.
        EXPECT_EQ(r.code, c.expected.code) << CEventVerifier::GetErrorText(r.code);
        EXPECT_EQ(r.clock, c.expected.clock);
        EXPECT_EQ(r.list, c.expected.list);
    }
    EXPECT_STREQ(CEventVerifier::GetErrorText(13), "Found Controller after 1000 measure !");
    // A code with no text of its own falls back to a generic message.
    EXPECT_STREQ(CEventVerifier::GetErrorText(99), "Unknown Error !");
}

TEST_F(VerifierTest, AnEarlyNoteMayMoveThePresendTime)
{
    // 400 ms after the start: too early without a question.
    TrackBuilder early;
    early.Note({384, 240});
    // Clears earlier message texts so the check below sees only what this Verify asked.
    boxes.texts.clear();
    EXPECT_EQ(Verify(early, 123, 0).code, 4);
    EXPECT_TRUE(boxes.texts.empty());
    // 800 ms: the question; No keeps the error, Yes moves the pre-send time.
    for (int answer : {cx::IDNO, cx::IDYES}) {
        std::vector<std::string> asked;
        // The handler records caption and text and gives this round's answer; it is restored
        // before the ASSERT below so a failed assertion cannot leave it installed for later tests.
        cx::MessageBoxHandler previous = cx::SetMessageBoxHandler([&](const std::string& text, const std::string& caption, uint32_t) {
            asked.push_back(caption + ": " + text);
            return answer;
        });
        TrackBuilder later;
        // 768 ticks are 800 ms, the pre-send time that Yes sets.
        later.Note({768, 240});
        const Outcome r = Verify(later, 123, 0);
        cx::SetMessageBoxHandler(previous);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Event Verification: Found Event in Message Delay Zone !\n\nAdjust Pre-send time ?");
        EXPECT_EQ(r.code, answer == cx::IDYES ? 0 : 4);
        EXPECT_EQ(verifier->IsPresendAdjusted(), answer == cx::IDYES);
        EXPECT_EQ(verifier->GetPresendTime(), answer == cx::IDYES ? 800 : 2000);
    }
}

TEST_F(VerifierTest, ALongNoteIsCheckedSegmentBySegment)
{
    const uint32_t top = 4 * kMeasure;
    // 20 seconds is 10 measures at the default tempo.
    TrackBuilder one;
    // One lyric element over ten measures fails with code 6 at the note's start.
    one.Singer(0, 0).Note({top, 10 * kMeasure, 60, {"a"}});
    const Outcome r = Verify(one, 83);
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.clock, top);
    TrackBuilder two;
    two.Singer(0, 0).Note({top, 10 * kMeasure, 60, {"a", "i"}});
    // A second element makes the same ten-measure note pass.
    EXPECT_EQ(Verify(two, 83).code, 0);
    TrackBuilder three;
    // The first note passes, so the error comes from the twenty-measure second note, reported at
    // its own clock.
    three.Singer(0, 0).Note({top, 10 * kMeasure, 60, {"a", "i"}}).Note({top + 12 * kMeasure, 20 * kMeasure, 60, {"a", "i"}});
    const Outcome second = Verify(three, 83);
    EXPECT_EQ(second.code, 6);
    EXPECT_EQ(second.clock, top + 12 * kMeasure);
}
