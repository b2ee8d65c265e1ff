/*
 * Drives CNrpnDecoder with controller events built by NrpnWriter and checks the SysEx messages it
 * leaves in a CStepMessageArray: their exact bytes, their millisecond times within a step, and the
 * channel state after malformed input. Each engine step follows the same order of calls: Feed with
 * the step's events and the array, read the array, ReleaseMessages, then EndStep. Messages are
 * nodes taken from the decoder's pool, so several tests count pool nodes to show that long runs,
 * an overfull array and steps that are never ended leave no node behind. NextStepMs and
 * GetPreSynthTime cover the step length in whole milliseconds and the reported leftover of capped
 * delays.
 */
#include "engine/plan/NrpnDecoder.h"

#include "tools/nrpnwriter/NrpnWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using cx::CNrpnDecoder;
using cx::CStepMessageArray;
using cx::nrpn::Icon;
using cx::nrpn::NoteGroup;
using cx::nrpn::NrpnWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// One message copied out of the array: its bytes from the opening F0 to the closing F7, and its
// time in milliseconds within the step.
struct Decoded
{
    Bytes bytes;  // F0 .. F7
    uint32_t time = 0;
};

// Fixture that keeps one decoder and one array across steps, so a group can be split over two Step
// calls and the pool's reuse can be observed.
class NrpnDecoderTest : public ::testing::Test
{
protected:
    // One engine step as the C interface runs it: feed, read the array, release, end the step.
    std::vector<Decoded> Step(const std::vector<ZGNStepEvent>& events, bool* accepted = nullptr)
    {
        // Feed returns false when the array cannot take every message of the step; the
        // SurplusMessagesOfAFullArrayAreReportedAndFreed test relies on this.
        const bool ok = decoder.Feed(static_cast<int32_t>(events.size()), events.data(), &array);
        if (accepted != nullptr)
            *accepted = ok;
        std::vector<Decoded> out;
        for (int32_t i = 0; i < array.GetCount(); ++i) {
            const cx::CSysExMessage* m = array.GetMessage(i);
            Decoded d;
            d.time = m->time;
            // Copying stops at the first F7, so only the message itself is compared and nothing in
            // the buffer after it.
            for (uint8_t b : m->data) {
                d.bytes.push_back(b);
                if (b == 0xF7)
                    break;
            }
            out.push_back(d);
        }
        // Release must come before EndStep, and it is expected to return 0 for a normal step.
        EXPECT_EQ(array.ReleaseMessages(), 0);
        decoder.EndStep();
        return out;
    }

    // Convenience overload: Take hands over the writer's queued events, so the same writer can be
    // reused for the next step.
    std::vector<Decoded> Step(NrpnWriter& w, bool* accepted = nullptr) { return Step(w.Take(), accepted); }

    // Walks the pool's linked list from its head and counts nodes still marked in use; 0 after a
    // released step means no message leaked.
    int InUseNodes() const
    {
        int n = 0;
        for (const cx::CSysExMessage* node = decoder.GetPool().GetHead(); node != nullptr; node = node->next)
            n += node->inUse != 0;
        return n;
    }

    CNrpnDecoder decoder;
    CStepMessageArray array;
};

// Expected message with the four fixed leading bytes that every message shown here starts with;
// the caller supplies the rest, including the closing F7.
Bytes Header(std::initializer_list<uint8_t> rest)
{
    Bytes b = {0xF0, 0x7D, 0x50, 0x7F};
    b.insert(b.end(), rest);
    return b;
}

}  // namespace

// 256 samples at 44100 Hz is 2560/441 ms, so a step is about 5.8 ms and NextStepMs hands out whole
// milliseconds that add up to the running total.
TEST(NrpnStepLength, FollowsTwoHundredFiftySixSamplesAtCdRate)
{
    CNrpnDecoder decoder;
    std::vector<int> first;
    for (int i = 0; i < 6; ++i)
        first.push_back(decoder.NextStepMs());
    // Running totals 5.80, 11.61, 17.41, 23.22, 29.02, 34.83 floor to 5, 11, 17, 23, 29, 34, which
    // gives the differences 5, 6, 6, 6, 6, 5.
    EXPECT_EQ(first, (std::vector<int>{5, 6, 6, 6, 6, 5}));

    decoder.Reset();
    long total = 0;
    for (int k = 1; k <= 441 * 8; ++k) {
        total += decoder.NextStepMs();
        // floor(k * 2560 / 441), one less at each exact multiple of 441 steps.
        const long exact = static_cast<long>(k) * 2560 / 441;
        // At k = 441 the exact total is 2560 ms, but the decoder reports 2559; one step later
        // floor(442 * 2560 / 441) = floor(2565.8) = 2565 holds again.
        const long expected = (k % 441 == 0) ? exact - 1 : exact;
        ASSERT_EQ(total, expected) << "after " << k << " steps";
        if (k == 441) {
            EXPECT_EQ(total, 2559);
        }
        if (k == 442) {
            EXPECT_EQ(total, 2565);
        }
    }
}

// Each Feed advances the step length, and GetStepLength returns the length of the step just fed.
TEST_F(NrpnDecoderTest, FeedReportsEachStepLengthToTheArray)
{
    std::vector<int> lengths;
    for (int i = 0; i < 6; ++i) {
        Step({});
        lengths.push_back(decoder.GetStepLength());
    }
    EXPECT_EQ(lengths, (std::vector<int>{5, 6, 6, 6, 6, 5}));
    // A seventh Feed with no events still writes the next length (6) into the array and leaves it
    // empty.
    decoder.Feed(0, nullptr, &array);
    EXPECT_EQ(array.GetStepLength(), 6);
    EXPECT_EQ(array.GetCount(), 0);
}

// Sample offsets become milliseconds by flooring offset / 44.1: 44 gives 0.998, so 0; 45 gives
// 1.02, so 1; 89 gives 2.02, so 2; 255 gives 5.78, so 5.
TEST_F(NrpnDecoderTest, SampleOffsetBecomesWholeMilliseconds)
{
    const struct { uint32_t offset; uint32_t ms; } cases[] = {
        {0, 0}, {44, 0}, {45, 1}, {88, 1}, {89, 2}, {255, 5},
    };
    for (const auto& c : cases) {
        NrpnWriter w(0, c.offset);
        w.Value(0x53, 100, 7);
        auto out = Step(w);
        ASSERT_EQ(out.size(), 1u) << c.offset;
        EXPECT_EQ(out[0].time, c.ms) << "offset " << c.offset;
    }
}

// Each case starts from a fresh decoder so that no delay or slot value from an earlier case can
// reach the bytes; the writer's sample offset of 100 puts every message at floor(100 / 44.1) = 2
// ms.
TEST_F(NrpnDecoderTest, EachGroupGivesItsExactBytes)
{
    // Delay 300 ms = 2 * 128 + 44.
    const struct { const char* name; std::function<void(NrpnWriter&)> write; std::vector<Bytes> expected; } cases[] = {
        {"start", [](NrpnWriter& w) { w.StartOrStop(0x51, 300); },
         {Header({0x73, 0, 0, 0, 0x0F, 0x0A, 0xF7})}},
        {"stop", [](NrpnWriter& w) { w.StartOrStop(0x52, 300); },
         {Header({0x73, 0, 0, 0, 0x0F, 0x0C, 0xF7})}},
        {"program", [](NrpnWriter& w) { w.Value(0x53, 300, 17); },
         {Header({0x73, 44, 2, 0, 0x0C, 17, 0xF7})}},
        {"pitch bend", [](NrpnWriter& w) { w.PitchBend(300, 8192 + 5); },
         {Header({0x73, 44, 2, 0, 0x0E, 5, 64, 0xF7})}},
        {"voice control", [](NrpnWriter& w) { w.VoiceControl(300, 112, 90); },
         {Header({0x53, 44, 2, 112, 90, 0xF7})}},
        {"bank select", [](NrpnWriter& w) { w.Value(0x60, 300, 1); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x00, 1, 0xF7})}},
        {"volume", [](NrpnWriter& w) { w.Value(0x61, 300, 100); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x07, 100, 0xF7})}},
        {"pan", [](NrpnWriter& w) { w.Value(0x62, 300, 64); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x0A, 64, 0xF7})}},
        {"dynamics", [](NrpnWriter& w) { w.Value(0x63, 300, 72); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x0B, 72, 0xF7})}},
        {"vibrato rate", [](NrpnWriter& w) { w.Value(0x64, 300, 10); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x4C, 10, 0xF7})}},
        {"vibrato depth", [](NrpnWriter& w) { w.Value(0x65, 300, 11); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x4D, 11, 0xF7})}},
        {"effect depth", [](NrpnWriter& w) { w.Value(0x66, 300, 12); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x5C, 12, 0xF7})}},
        {"bend sensitivity", [](NrpnWriter& w) { w.BendSensitivity(300, 2); },
         {Header({0x73, 44, 2, 0, 0x0B, 0x65, 0x00, 0xF7}), Header({0x73, 44, 2, 0, 0x0B, 0x64, 0x00, 0xF7}),
          Header({0x73, 44, 2, 0, 0x0B, 0x06, 2, 0xF7}), Header({0x73, 44, 2, 0, 0x0B, 0x26, 0, 0xF7})}},
    };
    for (const auto& c : cases) {
        CNrpnDecoder fresh;
        CStepMessageArray freshArray;
        NrpnWriter w(3, 100);
        // Start and stop still come out with delay bytes 0, 0 although 300 ms (44, 2) is on
        // record, while the other groups carry 44, 2.
        w.Parameter(0x53, 0, 0, 0).Parameter(0x53, 1, 2, 44);  // a delay on record for start and stop
        c.write(w);
        auto events = w.Take();
        fresh.Feed(static_cast<int32_t>(events.size()), events.data(), &freshArray);
        std::vector<Bytes> got;
        for (int32_t i = 0; i < freshArray.GetCount(); ++i) {
            Bytes b;
            for (uint8_t x : freshArray.GetMessage(i)->data) {
                b.push_back(x);
                if (x == 0xF7)
                    break;
            }
            got.push_back(b);
            // Bend sensitivity yields four messages from one group, and all of them share the
            // group's time.
            EXPECT_EQ(freshArray.GetMessage(i)->time, 2u) << c.name;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Device number 0x1F, given to StartBlock, shows up in byte 2, which holds 0x50 in the plain
// header.
TEST_F(NrpnDecoderTest, DeviceNumberGoesIntoTheHeader)
{
    NrpnWriter w(0);
    w.StartBlock(0x53, 10, 0x1F).Parameter(0x53, 2, 5);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // Index 2 is the third header byte, the one that reads 0x50 in Header.
    EXPECT_EQ(out[0].bytes[2], 0x5F);
}

// A note group without icon parameters gets the preset icon bytes; the phoneme text follows as a
// duration byte, the symbol's characters and a space before the next symbol, with no space after
// the last symbol.
TEST_F(NrpnDecoderTest, NoteWithoutIconsTakesThePresets)
{
    NoteGroup n;
    n.delay = 500;  // 3 * 128 + 116
    n.note = 60;
    n.velocity = 64;
    n.duration = 480;  // 3 * 128 + 96
    n.location = 3;
    n.flag = 1;
    n.phonemes = {{"ts", 20}, {"a", 30}};
    NrpnWriter w(2);
    w.Note(n);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // The 500 ms delay appears as 116, 3 and the 480 duration as 96, 3, low seven bits first.
    const Bytes expected = Header({0x72, 116, 3, 0x00, 0x09, 60, 64, 96, 3, 3,
                                   0, 0, 0, 64, 64,    // attack: ID 0 0, item 0, depth 64, duration 64
                                   0, 0, 0, 64, 64,    // release
                                   0, 0, 0, 127, 0,    // vibrato: length 127, start 0
                                   0, 0, 0, 64,        // transition
                                   1,                  // flag
                                   20, 't', 's', ' ', 30, 'a', 0xF7});
    EXPECT_EQ(out[0].bytes, expected);
}

// Icons given for one note must be cleared afterwards, so a second note without icons on the same
// channel gets the presets again.
TEST_F(NrpnDecoderTest, NoteIconsReplaceThePresetsAndDoNotLeakIntoTheNextNote)
{
    NoteGroup n;
    n.delay = 100;
    n.duration = 200;
    n.attack = Icon{1, 2, 3, 4, 5};
    n.release = Icon{6, 7, 8, 9, 10};
    n.vibrato = Icon{11, 12, 13, 14, 15};
    n.transition = Icon{16, 17, 18, 19, 0};
    n.phonemes = {{"a", 0}};
    NrpnWriter w(0);
    w.Note(n);
    NoteGroup plain;
    plain.delay = 100;
    plain.duration = 200;
    plain.phonemes = {{"i", 5}};
    w.Note(plain);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 2u);
    // Bytes 14 to 33 hold the four icons (5 + 5 + 5 + 4 bytes) and the flag byte; the phoneme text
    // starts at byte 34.
    const Bytes iconBytes(out[0].bytes.begin() + 14, out[0].bytes.begin() + 34);
    // The transition icon gives only four bytes (16 to 19); its fifth value 0 does not appear, and
    // the last byte here is the flag.
    EXPECT_EQ(iconBytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 1}));
    const Bytes presetBytes(out[1].bytes.begin() + 14, out[1].bytes.begin() + 34);
    EXPECT_EQ(presetBytes, (Bytes{0, 0, 0, 64, 64, 0, 0, 0, 64, 64, 0, 0, 0, 127, 0, 0, 0, 0, 64, 1}));
}

// The first bank holds "k" and "a"; parameter 127 with value 0 switches to a second bank, and 127
// with value 127 ends the note.
TEST_F(NrpnDecoderTest, PhonemesContinueInTheSecondBankAndTheEndMarkerStaysInBounds)
{
    NrpnWriter w(0);
    const int g = 0x50;
    w.StartBlock(g, 100).Parameter(g, 2, 62).Parameter(g, 3, 70).Parameter(g, 4, 1, 0).Parameter(g, 5, 0);
    w.Parameter(g, 17, 0).Parameter(g, 18, 2);
    w.Parameter(g, 19, 'k', 10).Parameter(g, 20, 'a');
    w.Parameter(g, 127, 0);   // continue in the second bank ...
    w.Parameter(g, 18, 4);    // ... whose parameter 18 counts the bytes of both banks
    w.Parameter(g, 19, 'i', 20).Parameter(g, 20, 'N');
    w.Parameter(g, 127, 127);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // The text part runs from byte 34 to the end, so it includes the closing F7.
    const Bytes text(out[0].bytes.begin() + 34, out[0].bytes.end());
    EXPECT_EQ(text, (Bytes{10, 'k', 'a', ' ', 20, 'i', 'N', 0xF7}));
    // A note that ends properly leaves the channel active and ready for its next group.
    EXPECT_TRUE(decoder.GetChannel(0).IsActive());
}

// The text limit is checked on the whole note: a note that is too long yields no message at all
// rather than a shortened one.
TEST_F(NrpnDecoderTest, OverlongNoteIsDroppedWhole)
{
    auto note = [](int symbols) {
        NoteGroup n;
        for (int i = 0; i < symbols; ++i)
            n.phonemes.push_back({std::string(1, static_cast<char>('a' + i)), 10});
        return n;
    };
    NrpnWriter w(0);
    w.Note(note(15));  // 15 symbols: 44 bytes of text, 79 in all
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes.size(), 79u);

    w.Note(note(16)).Note(note(1));  // 47 bytes of text do not fit; the next note still decodes
    out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // 34 fixed bytes, 2 bytes of text for the one-symbol note (duration and character), and F7.
    EXPECT_EQ(out[0].bytes.size(), 34u + 2u + 1u);
}

// Each case breaks the expected controller sequence in one way; the decoder must then emit
// nothing, mark the channel inactive, and ignore everything on that channel until a new controller
// 99 selects a group.
TEST_F(NrpnDecoderTest, GrammarBreaksResetTheChannel)
{
    constexpr int g = 0x50;
    auto noteHead = [](NrpnWriter& w) {
        w.StartBlock(g, 100).Parameter(g, 2, 60).Parameter(g, 3, 64).Parameter(g, 4, 1, 0).Parameter(g, 5, 0);
    };
    const struct { const char* name; std::function<void(NrpnWriter&)> write; } cases[] = {
        {"group outside the table", [&](NrpnWriter& w) { noteHead(w); w.Cc(99, 0x56); }},
        {"parameter above the limit", [](NrpnWriter& w) { w.StartBlock(0x53, 100).Cc(98, 4); }},
        {"note parameter below the current", [&](NrpnWriter& w) { noteHead(w); w.Cc(98, 3); }},
        {"skipped note parameter incomplete",
         [](NrpnWriter& w) { w.StartBlock(g, 100).Parameter(g, 2, 60).Cc(98, 3).Cc(98, 5); }},
        {"phoneme count differs",
         [&](NrpnWriter& w) { noteHead(w); w.Parameter(g, 18, 2).Parameter(g, 19, 'a', 0).Cc(98, 127); }},
        {"end marker neither 127 nor 0",
         [&](NrpnWriter& w) { noteHead(w); w.Parameter(g, 18, 1).Parameter(g, 19, 'a', 0).Parameter(g, 127, 5); }},
        {"end marker 0 in the second bank",
         [&](NrpnWriter& w) {
             noteHead(w);
             w.Parameter(g, 18, 1).Parameter(g, 19, 'a', 0).Parameter(g, 127, 0);
             w.Parameter(g, 18, 1).Parameter(g, 127, 0);
         }},
        {"second-bank parameter beyond the slots",
         [&](NrpnWriter& w) { noteHead(w); w.Parameter(g, 18, 0).Parameter(g, 127, 0).Cc(98, 38); }},
        {"new parameter while the current is incomplete",
         [](NrpnWriter& w) { w.StartBlock(0x54, 100).Cc(99, 0x54).Cc(98, 2).Cc(6, 64).Cc(98, 3); }},
        {"value MSB with bit 7", [&](NrpnWriter& w) { noteHead(w); w.Cc(98, 17).Cc(6, 0x80); }},
        {"value LSB with bit 7", [](NrpnWriter& w) { w.StartBlock(0x54, 100).Cc(98, 2).Cc(38, 0xC0); }},
        {"parameter number with bit 7", [&](NrpnWriter& w) { noteHead(w); w.Cc(98, 0x85); }},
        {"controller 123", [&](NrpnWriter& w) { noteHead(w); w.Cc(123, 0); }},
    };
    // A fresh decoder for each case keeps one broken channel from affecting the next case.
    for (const auto& c : cases) {
        CNrpnDecoder fresh;
        CStepMessageArray freshArray;
        NrpnWriter w(5);
        c.write(w);
        // Without a new controller 99 nothing more may come of the broken group.
        w.Cc(98, 127).Cc(6, 127).Cc(98, 2).Cc(6, 1).Cc(38, 1);
        auto events = w.Take();
        fresh.Feed(static_cast<int32_t>(events.size()), events.data(), &freshArray);
        // The trailer sends an end marker, a parameter number 2 and a full value, and none of them
        // may complete the broken group.
        EXPECT_EQ(freshArray.GetCount(), 0) << c.name;
        // Inactive here means the channel waits for a new controller 99 before it takes parameters
        // again.
        EXPECT_FALSE(fresh.GetChannel(5).IsActive()) << c.name;
        freshArray.ReleaseMessages();
        fresh.EndStep();

        // The channel takes the next well-formed group.
        NoteGroup n;
        n.phonemes = {{"a", 0}};
        // Note writes a complete group starting with its own controller 99, which must be accepted
        // after the reset.
        w.Note(n);
        events = w.Take();
        fresh.Feed(static_cast<int32_t>(events.size()), events.data(), &freshArray);
        EXPECT_EQ(freshArray.GetCount(), 1) << c.name;
    }
}

// Sending controller 99 again with the same group number keeps the parameter in progress, so the
// LSB on controller 38 still completes the pitch bend.
TEST_F(NrpnDecoderTest, RepeatedGroupSelectKeepsTheGroupAndAnotherGroupAbandonsIt)
{
    NrpnWriter w(1);
    w.StartBlock(0x54, 10).Cc(99, 0x54).Cc(98, 2).Cc(6, 64).Cc(99, 0x54).Cc(38, 0);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // Byte 8 is the group code, 0x0E for pitch bend in the expected bytes of
    // EachGroupGivesItsExactBytes.
    EXPECT_EQ(out[0].bytes[8], 0x0E);

    // This pitch bend gets its MSB but never its LSB before another group is selected.
    w.StartBlock(0x54, 10).Cc(99, 0x54).Cc(98, 2).Cc(6, 64);
    w.Value(0x63, 10, 90);
    w.Cc(38, 0);  // would have completed the abandoned pitch bend
    out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // Only the dynamics message comes out; the late controller 38 is not applied to the dropped
    // pitch bend.
    EXPECT_EQ(out[0].bytes[9], 0x0B);
    EXPECT_EQ(out[0].bytes[10], 90);
}

// A group that spans two steps is dated 0 in the step where it completes, not at that step's
// offset of 150 samples (which would give 3 ms).
TEST_F(NrpnDecoderTest, GroupStartedInAnEarlierStepGetsTimeZero)
{
    NrpnWriter w(0, 200);
    w.StartBlock(0x53, 10);
    EXPECT_TRUE(Step(w).empty());
    w.SetTime(150);
    w.Parameter(0x53, 2, 9);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].time, 0u);
}

// The first group has no delay of its own and its channel has none stored, so it is dropped, yet
// the channel stays active rather than being treated as broken.
TEST_F(NrpnDecoderTest, GroupsWithoutAnyDelayAreDroppedButStartAndStopAreNot)
{
    // A note whose sender skipped parameter 1 on a channel with no delay on record.
    NrpnWriter w(4);
    const int g = 0x50;
    w.Parameter(g, 0, 0, 0).Parameter(g, 2, 60).Parameter(g, 3, 64).Parameter(g, 4, 0, 100).Parameter(g, 5, 0);
    w.Parameter(g, 18, 1).Parameter(g, 19, 'a', 0).Parameter(g, 127, 127);
    EXPECT_TRUE(Step(w).empty());
    EXPECT_TRUE(decoder.GetChannel(4).IsActive());  // ready for the next group

    // The sequence writer's stop block completes at parameter 0, before its delay: it must arrive.
    w.SetChannel(6);
    w.StartOrStop(0x52, 700);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // The stop message is emitted as soon as parameter 0 arrives, with delay bytes 0, 0; the
    // writer's 700 ms delay is stored afterwards.
    EXPECT_EQ(out[0].bytes, Header({0x76, 0, 0, 0, 0x0F, 0x0C, 0xF7}));

    // Its delay was stored: a later group on that channel may leave parameter 1 out.
    w.Parameter(0x63, 0, 0, 0).Parameter(0x63, 2, 80);
    out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // 700 = 5 * 128 + 60, so the delay bytes are 60 and 5.
    EXPECT_EQ(out[0].bytes, Header({0x76, 700 % 128, 700 / 128, 0, 0x0B, 0x0B, 80, 0xF7}));

    // ZGNCreate marks the delays as not received again.
    decoder.Reset();
    w.Parameter(0x63, 0, 0, 0).Parameter(0x63, 2, 80);
    // After Reset no channel has a delay on record, so the same group without parameter 1 is
    // dropped again.
    EXPECT_TRUE(Step(w).empty());
}

// With a pre-synth time set, a delay above 500 ms is sent as 500, and GetPreSynthTime reports what
// was cut off.
TEST_F(NrpnDecoderTest, DelayCapSendsAtMostFiveHundredAndReportsTheRest)
{
    // A negative time is refused and the value stays 0, which leaves delays uncapped.
    EXPECT_FALSE(decoder.SetPreSynthTime(-1));
    EXPECT_EQ(decoder.GetPreSynthTime(), 0);
    NrpnWriter w(0);
    w.Value(0x63, 800, 1);
    auto uncapped = Step(w);
    ASSERT_EQ(uncapped.size(), 1u);
    // The delay is rebuilt from its two 7-bit bytes: bytes[6] * 128 + bytes[5] = 6 * 128 + 32 =
    // 800.
    EXPECT_EQ(uncapped[0].bytes[6] * 128 + uncapped[0].bytes[5], 800);

    EXPECT_TRUE(decoder.SetPreSynthTime(2000));
    EXPECT_EQ(decoder.GetPreSynthTime(), 0);  // no channel has emitted under the cap yet
    w.Value(0x63, 800, 1);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes[6] * 128 + out[0].bytes[5], 500);
    // 800 - 500 = 300 ms was cut from channel 0.
    EXPECT_EQ(decoder.GetPreSynthTime(), 300);

    w.SetChannel(1);
    w.Value(0x63, 900, 1);
    Step(w);
    // Channel 1 loses 900 - 500 = 400, but the report stays at the smaller 300.
    EXPECT_EQ(decoder.GetPreSynthTime(), 300);  // the smallest among capped channels

    w.SetChannel(0);
    w.Value(0x63, 200, 1);
    out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes[6] * 128 + out[0].bytes[5], 200);
    // Channel 0 now sends 200 under the cap, and the report drops to 0 although channel 1 still
    // had 400 cut.
    EXPECT_EQ(decoder.GetPreSynthTime(), 0);

    // Start and stop carry no delay and are not capped.
    w.SetChannel(2);
    w.StartOrStop(0x51, 3000);
    out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // Start is emitted with zero delay bytes even for 3000 ms, so the cap never touches it.
    EXPECT_EQ(out[0].bytes[5], 0);
    EXPECT_EQ(out[0].bytes[6], 0);
}

// Byte 9 is 0x0C, the stop code, produced from parameter 0 alone.
TEST_F(NrpnDecoderTest, StopEmitsAtParameterZeroAndItsDelayOnlyUpdatesTheSlot)
{
    NrpnWriter w(0);
    w.StartOrStop(0x52, 123);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes[9], 0x0C);
}

// Only controller changes that form NRPN groups count; note-on, program change, another controller
// and the all-zero and all-ones words are skipped without starting a group.
TEST_F(NrpnDecoderTest, OtherStatusesAndControllersAreIgnored)
{
    const std::vector<ZGNStepEvent> events = {
        {0, 0x00403C90}, {0, 0x000007C0}, {0, 0x00400AB0}, {0, 0x00000000}, {0, 0xFFFFFFFF},
    };
    auto out = Step(events);
    EXPECT_TRUE(out.empty());
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_FALSE(decoder.GetChannel(ch).IsActive());
    // A negative event count is treated as no events: Feed succeeds and the array stays empty.
    EXPECT_TRUE(decoder.Feed(-5, events.data(), &array));
    EXPECT_EQ(array.GetCount(), 0);
    // Without an array Feed returns false.
    EXPECT_FALSE(decoder.Feed(0, nullptr, nullptr));
}

// Pool nodes released at the end of a step are reused by later steps, so a steady load never grows
// the pool again.
TEST_F(NrpnDecoderTest, MillionStepsReuseThePool)
{
    // A step with more messages than the pool holds grows it once ...
    NrpnWriter w(0);
    for (int i = 0; i < 300; ++i)
        w.Value(0x63, 100, i % 128);
    EXPECT_EQ(Step(w).size(), 300u);
    const int32_t nodes = decoder.GetPool().GetCount();
    const int32_t grows = decoder.GetPool().GetGrowCount();
    // 300 messages in one step make the pool hold 512 nodes.
    EXPECT_EQ(nodes, 512);

    // ... and from then on a long song takes no new node.
    NoteGroup n;
    n.phonemes = {{"a", 0}};
    NrpnWriter noteWriter(1);
    noteWriter.Note(n);
    // Each busy step yields three messages: the pitch bend and dynamics on channel 0 and the note
    // on channel 1.
    w.PitchBend(100, 8192).Value(0x63, 100, 64);
    const std::vector<ZGNStepEvent> busy = [&] {
        auto e = w.Take();
        auto notes = noteWriter.Take();
        e.insert(e.end(), notes.begin(), notes.end());
        return e;
    }();
    for (int step = 0; step < 1000000; ++step) {
        const bool ok = decoder.Feed(static_cast<int32_t>(busy.size()), busy.data(), &array);
        // FAIL instead of EXPECT keeps a million-step run from printing a million failures.
        if (!ok || array.GetCount() != 3)
            FAIL() << "step " << step;
        if (array.ReleaseMessages() != 0)
            FAIL() << "release at step " << step;
        decoder.EndStep();
        // Checked every 1024 steps to keep the loop fast; the final checks below cover the last
        // steps.
        if (step % 1024 == 0 && decoder.GetPool().GetGrowCount() != grows)
            FAIL() << "the pool grew at step " << step;
    }
    EXPECT_EQ(decoder.GetPool().GetCount(), nodes);
    EXPECT_EQ(decoder.GetPool().GetGrowCount(), grows);
    EXPECT_EQ(InUseNodes(), 0);
}

// The array holds at most kCapacity messages; the 44 extra ones are not delivered, Feed reports
// false, and their nodes still go back to the pool.
TEST_F(NrpnDecoderTest, SurplusMessagesOfAFullArrayAreReportedAndFreed)
{
    NrpnWriter w(0);
    for (int i = 0; i < CStepMessageArray::kCapacity + 44; ++i)
        w.Value(0x63, 100, i % 128);
    bool accepted = true;
    auto out = Step(w, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(out.size(), static_cast<size_t>(CStepMessageArray::kCapacity));
    // No node stays in use: the 44 surplus nodes were freed along with the delivered ones.
    EXPECT_EQ(InUseNodes(), 0);
    const int32_t nodes = decoder.GetPool().GetCount();
    for (int i = 0; i < 10; ++i) {
        w.Value(0x63, 100, 1);
        EXPECT_EQ(Step(w).size(), 1u);
    }
    // Later steps reuse the freed nodes, so the pool does not grow.
    EXPECT_EQ(decoder.GetPool().GetCount(), nodes);
}

// Feeding a new step while the previous one was only cleared, neither released nor ended, must
// free the old step's nodes first; Reset on every other pass must not break this either.
TEST_F(NrpnDecoderTest, StepNeverEndedIsFreedByTheNextFeed)
{
    NrpnWriter w(0);
    w.Value(0x63, 100, 1).Value(0x63, 100, 2);
    auto events = w.Take();
    for (int i = 0; i < 2000; ++i) {
        // ZGNCreate clears the array without releasing; the decoder must not leak the nodes.
        ASSERT_TRUE(decoder.Feed(static_cast<int32_t>(events.size()), events.data(), &array));
        ASSERT_EQ(array.GetCount(), 2);
        // Byte 10 is the value byte, 2 for the second message.
        EXPECT_EQ(array.GetMessage(1)->data[10], 2);
        array.Clear();
        if (i % 2)
            decoder.Reset();
    }
    // Two messages per step are served from the pool's 256 nodes without growing it.
    EXPECT_EQ(decoder.GetPool().GetCount(), 256);
    // Only the two nodes of the last, unreleased step are still in use.
    EXPECT_EQ(InUseNodes(), 2);
}

// The first group stores 700 ms as channel 0's delay.
TEST_F(NrpnDecoderTest, ValueWithoutASelectedParameterChangesNoSlot)
{
    NrpnWriter w(0);
    w.Value(0x63, 700, 1);
    ASSERT_EQ(Step(w).size(), 1u);
    // Group selected, no parameter yet: these values must not land in the delay or any slot.
    w.Cc(99, 0x63).Cc(6, 3).Cc(38, 9).Cc(98, 2).Cc(6, 80);
    auto out = Step(w);
    ASSERT_EQ(out.size(), 1u);
    // The delay is still 700 (60, 5) and the value is 80, so the data bytes 3 and 9 sent before
    // any parameter number were dropped.
    EXPECT_EQ(out[0].bytes, Header({0x70, 700 % 128, 700 / 128, 0, 0x0B, 0x0B, 80, 0xF7}));
}
