// The message interpreter against the synthetic singer: configuration and start, note admission
// with its flags, the lead a note needs, short notes, out-of-order messages, the phoneme-text
// grammar, bank select shared with data entry, start messages, dropped controls, and a whole
// song fed as NRPN step lists producing note parameters frame by frame.
#include "engine/plan/MessageInterpreter.h"

#include "engine/db/PhonemeDictionary.h"
#include "engine/plan/NoteParams.h"
#include "engine/plan/NrpnDecoder.h"
#include "engine/plan/StepMessageArray.h"
#include "tools/nrpnwriter/NrpnWriter.h"
#include "tests/engine/plan/PlanFixture.h"
#include "tests/support/PhraseSong.h"
#include "voicedb/QplTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace cx {
namespace {

using cx::nrpn::NoteGroup;
using cx::nrpn::NrpnWriter;

constexpr double kStepMs = 256.0 / 44100.0 * 1000.0;

class MessageInterpreterTest : public cxtest::PlanFixture {
protected:
    void SetUp() override
    {
        PlanFixture::SetUp();
        settings.dictionary = japanese->Dictionary();
        settings.voiceInfo = &expressionInfo;
        settings.voiceMap = &voiceMap;
        settings.expressionInfo = &expressionInfo;
        settings.expressionMap = &expressionMap;
        settings.stepLength = kStep;
        Fresh();
    }

    // A new interpreter, configured and started.
    void Fresh()
    {
        interpreter = std::make_unique<CMessageInterpreter>();
        ASSERT_EQ(interpreter->Configure(settings), 0);
        ASSERT_EQ(interpreter->Start(), 0);
    }

    static NoteGroup Group(int delay, int duration, int note = 60, std::vector<std::string> symbols = {"a"})
    {
        NoteGroup g;
        g.delay = delay;
        g.duration = duration;
        g.note = note;
        for (const std::string& s : symbols)
            g.phonemes.push_back({s, 64});
        return g;
    }

    // The internal messages one step of events decodes to.
    static std::vector<std::unique_ptr<CSysExMessage>> Decode(const std::vector<ZGNStepEvent>& events)
    {
        CNrpnDecoder decoder;
        CStepMessageArray array;
        EXPECT_TRUE(decoder.Feed(int32_t(events.size()), events.data(), &array));
        std::vector<std::unique_ptr<CSysExMessage>> messages;
        for (int32_t i = 0; i < array.GetCount(); ++i) {
            messages.push_back(std::make_unique<CSysExMessage>());
            messages.back()->CopyFrom(array.GetMessage(i));
        }
        decoder.EndStep();
        return messages;
    }

    static std::unique_ptr<CSysExMessage> NoteMessage(const NoteGroup& g)
    {
        NrpnWriter w(0);
        auto messages = Decode(w.Note(g).Take());
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? nullptr : std::move(messages.front());
    }

    // A note message taken at the given message clock (ms), with clock and committed time.
    int HandleNoteAt(double clock, double committed, const NoteGroup& g)
    {
        interpreter->SetTimesForTest(clock, committed, uint32_t(clock));
        const auto message = NoteMessage(g);
        return interpreter->HandleNote(*message);
    }

    // One engine step: decode, read the messages, release them.
    int Step(const std::vector<ZGNStepEvent>& events, uint8_t* resetOut = nullptr)
    {
        EXPECT_TRUE(decoder.Feed(int32_t(events.size()), events.data(), &array));
        uint8_t reset = 0;
        const int r = interpreter->ProcessStepMessages(&array, reset);
        if (resetOut != nullptr)
            *resetOut = reset;
        array.ReleaseMessages();
        decoder.EndStep();
        return r;
    }

    // The song's notes as step lists, each note sent two seconds ahead of its onset as the
    // synthesis drivers send it, and a second of steps after the last note.
    static std::vector<std::vector<ZGNStepEvent>> StepsOf(const cxtest::PhraseSong& song)
    {
        std::vector<std::vector<ZGNStepEvent>> steps(size_t((song.EndMs() + 1000.0) / kStepMs));
        for (const cxtest::PhraseNote& n : song.notes) {
            const double onset = song.Ms(n.startBeat);
            const size_t step = size_t(std::max(0.0, onset - 2000.0) / kStepMs);
            const int delay = int(std::lround(onset - double(step) * kStepMs));
            NrpnWriter w(0);
            for (const ZGNStepEvent& e : w.Note(Group(delay, int(song.Ms(n.lengthBeats)), n.key, n.phonemes)).Take())
                steps[step].push_back(e);
        }
        return steps;
    }

    // Sings the song step by step: every note is sung, and the score holds a few notes ahead of
    // and behind the synthesis, as many in the last phrase as in the first, however long the song.
    void SingAndCheckTheScoreStaysSmall(const cxtest::PhraseSong& song)
    {
        const std::vector<std::vector<ZGNStepEvent>> steps = StepsOf(song);
        const size_t secondPhrase = size_t(song.Ms(song.notes[song.phraseStarts[1]].startBeat) / kStepMs);
        int32_t segments = 0, points = 0, firstPhrasePoints = 0, sung = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            ASSERT_EQ(Step(steps[i]), 0) << "step " << i << " at " << double(i) * kStepMs << " ms";
            CNoteParams record;
            const int r = interpreter->NextFrameParams(record);
            ASSERT_TRUE(r == 0 || r == 1) << r << " at step " << i;
            sung += r == 0 ? 1 : 0;
            const CTrackScoreBuilder& b = interpreter->Builder();
            segments = std::max({segments, b.units.Count(), b.expressions.Count(), b.vibratos.Count()});
            for (const CBreakpointCurve& c : b.curves)
                points = std::max(points, c.Count());
            if (i < secondPhrase)
                firstPhrasePoints = points;
        }
        double notesMs = 0.0;
        for (const cxtest::PhraseNote& n : song.notes)
            notesMs += song.Ms(n.lengthBeats);
        EXPECT_GT(sung * kStepMs, notesMs);
        EXPECT_LT(segments, 40);
        EXPECT_LT(points, 2 * firstPhrasePoints);
    }

    CInterpreterSettings settings;
    std::unique_ptr<CMessageInterpreter> interpreter;
    CNrpnDecoder decoder;
    CStepMessageArray array;
};

TEST_F(MessageInterpreterTest, ConfigureAndStartRules)
{
    CMessageInterpreter fresh;
    EXPECT_EQ(fresh.Start(), -1) << "not configured";
    CInterpreterSettings missing = settings;
    missing.voiceMap = nullptr;
    EXPECT_EQ(fresh.Configure(missing), -1);
    EXPECT_EQ(interpreter->Configure(settings), -1) << "running";
    EXPECT_TRUE(interpreter->Running());
    EXPECT_EQ(interpreter->State(), CMessageInterpreter::kIdle);
    EXPECT_NEAR(interpreter->StepMs(), kStepMs, 1e-9);
    EXPECT_EQ(interpreter->Builder().started, 1);
    EXPECT_EQ(interpreter->Stop(), 0);
    EXPECT_FALSE(interpreter->Running());
    CNoteParams record;
    EXPECT_EQ(interpreter->NextFrameParams(record), -2);
    uint8_t reset = 0;
    EXPECT_EQ(interpreter->ProcessStepMessages(&array, reset), -2);
}

// P is a pending note from 1000 to 1500 ms; in the second set-up A (1000-1500) has been handed
// over and B (1500-2000) is pending; in the third both have been handed over.
TEST_F(MessageInterpreterTest, AdmissionTable)
{
    enum Setup { kPendingOnly, kHandedThenPending, kAllHanded };
    struct Case {
        Setup setup;
        double committed;
        double onset, duration;
        uint32_t flags;
        double newOnset;          // the new note's onset after admission
        double firstEnd;          // the end of the note in slot 0 afterwards
        bool lastStillPending;    // the note in the last slot is (again) pending
    };
    const double t1600 = 1600.0 + 2.0 * kStepMs;
    const Case cases[] = {
        {kPendingOnly, 0.0, 1500.0, 300.0, 0x0, 1500.0, 1500.0, true},
        {kPendingOnly, 0.0, 1005.0, 300.0, 0x100, 1005.0, 0.0, false},
        {kPendingOnly, 0.0, 1200.0, 300.0, 0x80, 1200.0, 1200.0, true},
        // Rejected after taking the pending note out: the pending note is put back.
        {kPendingOnly, 990.0, 995.0, 15.0, 0x210, 995.0, 1500.0, true},
        {kPendingOnly, 1500.0, 1505.0, 300.0, 0x40, 1500.0 + 2.0 * kStepMs, 1500.0, true},
        {kHandedThenPending, 600.0, 1200.0, 300.0, 0x120, 1200.0, 1200.0, false},
        {kHandedThenPending, 1100.0, 1105.0, 300.0, 0x1E0, 1100.0 + 2.0 * kStepMs, 1100.0 + 2.0 * kStepMs, false},
        {kHandedThenPending, 1100.0, 1105.0, 15.0, 0x210, 1105.0, 1500.0, true},
        {kAllHanded, 1600.0, 1700.0, 300.0, 0x20, 1700.0, 1500.0, false},
        {kAllHanded, 1600.0, 1605.0, 300.0, 0xE0, t1600, 1500.0, false},
        {kAllHanded, 1990.0, 1995.0, 15.0, 0x210, 1995.0, 1500.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setup " << c.setup << " onset " << c.onset);
        Fresh();
        ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 500)), 0);
        if (c.setup != kPendingOnly) {
            ASSERT_EQ(HandleNoteAt(600.0, 600.0, Group(900, 500, 62)), 0);
            ASSERT_EQ(interpreter->SlotStatus(0), CMessageInterpreter::kFree) << "A handed over";
        }
        if (c.setup == kAllHanded) {
            ASSERT_EQ(interpreter->FlushPending(), 0);
            ASSERT_EQ(interpreter->Pending(), nullptr);
        }
        const uint32_t count = interpreter->NoteCount();
        interpreter->SetTimesForTest(c.committed, c.committed, uint32_t(c.committed));
        CNoteEvent n;
        n.Init(c.onset);
        n.messageTime = c.onset - 500.0;
        n.delay = 500.0;
        n.duration = c.duration;
        n.end = c.onset + c.duration;
        ASSERT_TRUE(interpreter->AdmitNote(n));
        EXPECT_EQ(interpreter->Admission(), c.flags);
        EXPECT_NEAR(n.onset, c.newOnset, 1e-9);
        EXPECT_NEAR(n.end, c.onset + c.duration, 1e-9);
        EXPECT_NEAR(interpreter->Slot(0).end, c.firstEnd, 1e-9);
        EXPECT_EQ(interpreter->SlotStatus(count - 1) == CMessageInterpreter::kPending, c.lastStillPending);
        EXPECT_EQ(interpreter->NoteCount(), count);
    }
}

TEST_F(MessageInterpreterTest, AdmittedNotesAreStoredAndHandedOver)
{
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 500, 60, {"k", "a"})), 0);
    ASSERT_EQ(interpreter->NoteCount(), 1u);
    CNoteEvent* a = interpreter->Pending();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->onset, 1000.0);
    EXPECT_EQ(a->end, 1500.0);
    EXPECT_EQ(a->noteNumber, 60);
    EXPECT_STREQ(a->phonemes[0].symbol.data(), "k");
    EXPECT_STREQ(a->phonemes[1].symbol.data(), "a");
    ASSERT_EQ(HandleNoteAt(600.0, 600.0, Group(900, 500, 64)), 0);
    EXPECT_EQ(interpreter->NoteCount(), 2u);
    EXPECT_EQ(interpreter->Slot(0).nextNote, &interpreter->Slot(1));
    EXPECT_EQ(interpreter->SlotStatus(0), CMessageInterpreter::kFree);
    EXPECT_EQ(interpreter->Builder().readyCount, 1);
    EXPECT_FLOAT_EQ(interpreter->LastHandedOnset(), 1000.0f);
    EXPECT_FLOAT_EQ(interpreter->LastHandedEnd(), 1500.0f);
    EXPECT_EQ(interpreter->Times().previousOnset, 1000.0);
    EXPECT_EQ(interpreter->Times().pendingOnset, 1500.0);
}

// B waits with too short a lead when C comes: the hand-over fails the step and C is not kept,
// so that once B has gone as a phrase end the next note is taken.
TEST_F(MessageInterpreterTest, FailedHandOverKeepsOnlyTheWaitingNote)
{
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 500)), 0);
    interpreter->SetTimesForTest(600.0, 600.0, 1100);
    ASSERT_EQ(interpreter->HandleNote(*NoteMessage(Group(400, 500, 62))), 0);
    ASSERT_EQ(interpreter->NoteCount(), 2u);
    interpreter->SetTimesForTest(650.0, 650.0, 1200);
    EXPECT_EQ(interpreter->HandleNote(*NoteMessage(Group(800, 400, 64))), -1);
    EXPECT_EQ(interpreter->NoteCount(), 2u);
    EXPECT_EQ(interpreter->SlotStatus(1), CMessageInterpreter::kPending);
    EXPECT_EQ(interpreter->SlotStatus(2), CMessageInterpreter::kFree);
    ASSERT_EQ(interpreter->FlushPending(), 0);
    interpreter->SetTimesForTest(700.0, 700.0, 1300);
    ASSERT_EQ(interpreter->HandleNote(*NoteMessage(Group(900, 400, 65))), 0);
    EXPECT_EQ(interpreter->NoteCount(), 3u);
    EXPECT_NE(interpreter->Pending(), nullptr);
}

TEST_F(MessageInterpreterTest, ANoteNeedsTwoStepsOfLength)
{
    settings.stepLength = 0.006;  // whole milliseconds: two steps are exactly 12 ms
    ASSERT_EQ(interpreter->Stop(), 0);
    ASSERT_EQ(interpreter->Configure(settings), 0);
    ASSERT_EQ(interpreter->Start(), 0);
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 11)), 0);
    EXPECT_EQ(interpreter->NoteCount(), 0u) << "ignored";
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 12)), 0);
    EXPECT_EQ(interpreter->NoteCount(), 1u);
}

TEST_F(MessageInterpreterTest, LeadOfFiveHundredMillisecondsIsTheMinimum)
{
    for (int delay : {499, 500}) {
        SCOPED_TRACE(delay);
        Fresh();
        NrpnWriter w(0);
        EXPECT_EQ(Step(w.Note(Group(delay, 400)).Take()), delay < 500 ? -2 : 0);
    }
}

TEST_F(MessageInterpreterTest, EarlierOnsetResetsTheTrack)
{
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 500)), 0);
    ASSERT_EQ(interpreter->NoteCount(), 1u);
    interpreter->SetTimesForTest(10.0, 10.0, 10);
    ASSERT_EQ(interpreter->DispatchMessage(*NoteMessage(Group(600, 300))), 0);
    // The old note is forgotten; the new one is the only note of a restarted track.
    EXPECT_EQ(interpreter->NoteCount(), 1u);
    EXPECT_EQ(interpreter->Pending()->onset, 610.0);
    EXPECT_EQ(interpreter->State(), CMessageInterpreter::kActive);
    EXPECT_NEAR(interpreter->Builder().committed, 0.010, 1e-12);
}

TEST_F(MessageInterpreterTest, PhonemeTextGrammar)
{
    struct Case {
        std::vector<uint8_t> text;  // from byte 34, up to the end marker
        bool taken;
        std::vector<std::string> symbols;
    };
    const Case cases[] = {
        {{64, 'a', 0xF7}, true, {"a"}},
        {{64, 'k', ' ', 64, 'a', 0xF7}, true, {"k", "a"}},
        {{0xF7}, false, {}},                          // no item
        {{64, 'a', ' ', 0xF7}, false, {}},            // a space right before the end
        {{64, ' ', 64, 'a', 0xF7}, false, {}},        // an empty symbol
        {{64, 'x', 'y', 'z', 0xF7}, false, {}},       // not in the dictionary
        {{64, 'a', ' ', 'k', 'a', 0xF7}, true, {"a", "a"}},  // any byte but the end is a value byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes");
        Fresh();
        auto message = NoteMessage(Group(1000, 400));
        std::copy(c.text.begin(), c.text.end(), message->data.begin() + 34);
        interpreter->SetTimesForTest(0.0, 0.0, 0);
        ASSERT_EQ(interpreter->HandleNote(*message), 0);
        ASSERT_EQ(interpreter->NoteCount(), c.taken ? 1u : 0u);
        if (!c.taken)
            continue;
        const CNoteEvent& n = interpreter->Slot(0);
        for (size_t i = 0; i < c.symbols.size(); ++i)
            EXPECT_STREQ(n.phonemes[i].symbol.data(), c.symbols[i].c_str());
        EXPECT_EQ(n.phonemes[c.symbols.size()].symbol[0], '\0');
    }
}

TEST_F(MessageInterpreterTest, SixteenthCharacterBecomesTheNextValueByte)
{
    auto message = NoteMessage(Group(1000, 400));
    const std::string sixteen = "aaaaaaaaaaaaaaa";  // 15 characters, then 'k' as the value byte of "a"
    std::vector<uint8_t> text{64};
    text.insert(text.end(), sixteen.begin(), sixteen.end());
    for (uint8_t b : {uint8_t('k'), uint8_t('a'), uint8_t(0xF7)})
        text.push_back(b);
    std::copy(text.begin(), text.end(), message->data.begin() + 34);
    interpreter->SetTimesForTest(0.0, 0.0, 0);
    ASSERT_EQ(interpreter->HandleNote(*message), 0);
    // A 15-character symbol the dictionary lacks makes the note ignored.
    EXPECT_EQ(interpreter->NoteCount(), 0u);
}

TEST_F(MessageInterpreterTest, DataEntryChangesTheBankOfTheNextProgramChange)
{
    NrpnWriter w(0);
    w.Value(0x60, 500, 1);  // bank select 1 (English)
    ASSERT_EQ(Step(w.Take()), 0);
    EXPECT_EQ(interpreter->BankByte(), 1);
    w.BendSensitivity(500, 2);
    ASSERT_EQ(Step(w.Take()), 0);
    EXPECT_EQ(interpreter->BankByte(), 2) << "data entry MSB shares the bank byte";
    EXPECT_EQ(interpreter->Control().controlId, 42);
    EXPECT_EQ(interpreter->Control().valueMsb, 2);
    EXPECT_EQ(interpreter->Control().valueLsb, 0);
    // Bank 2 has no voice: the program change changes nothing.
    w.Value(0x53, 500, 0);
    ASSERT_EQ(Step(w.Take()), 0);
    EXPECT_EQ(interpreter->Builder().curves[kSlotBank].Count(), 1);
    EXPECT_EQ(interpreter->Builder().curves[kSlotProgram].Count(), 1);
    // Bank select sent again: the voice changes.
    w.Value(0x60, 500, 1).Value(0x53, 500, 0);
    ASSERT_EQ(Step(w.Take()), 0);
    EXPECT_EQ(interpreter->Control().controlId, 15);
    EXPECT_FLOAT_EQ(float(interpreter->Builder().curves[kSlotBank].Last()->value), 1.0f);
}

TEST_F(MessageInterpreterTest, ControlsInsideThePendingNoteAreDropped)
{
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 500)), 0);
    interpreter->SetTimesForTest(1100.0, 1100.0, 1100);
    NrpnWriter w(0);
    auto inside = Decode(w.Value(0x63, 0, 100).Take());
    ASSERT_EQ(interpreter->HandleControl(*inside.front()), 0);
    EXPECT_EQ(interpreter->Admission(), uint32_t(CMessageInterpreter::kControlDropped));
    EXPECT_EQ(interpreter->ControlCount(), 0u);
    EXPECT_NE(interpreter->Pending(), nullptr);
    // One after the note ends the phrase at the note first.
    interpreter->SetTimesForTest(600.0, 600.0, 600);
    auto after = Decode(w.Value(0x63, 1000, 100).Take());
    ASSERT_EQ(interpreter->HandleControl(*after.front()), 0);
    EXPECT_EQ(interpreter->ControlCount(), 1u);
    EXPECT_EQ(interpreter->Pending(), nullptr);
    EXPECT_TRUE(interpreter->Flushed());
    EXPECT_EQ(interpreter->Builder().readyCount, 1);
}

TEST_F(MessageInterpreterTest, StartMessageRestartsThenThePhraseEnds)
{
    NrpnWriter w(0);
    uint8_t reset = 0;
    const int before = Step(w.StartOrStop(0x51, 0).Take(), &reset);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(interpreter->State(), CMessageInterpreter::kActive);
    ASSERT_EQ(Step(w.Note(Group(600, 300)).Take(), &reset), 0);
    EXPECT_EQ(reset, 0);
    ASSERT_NE(interpreter->Pending(), nullptr);
    // Without a successor the note is flushed as the phrase end before its onset.
    for (int i = 0; i < 200 && interpreter->Pending() != nullptr; ++i)
        ASSERT_EQ(Step({}), 0);
    EXPECT_EQ(interpreter->Pending(), nullptr);
    EXPECT_TRUE(interpreter->Flushed());
    EXPECT_GT(interpreter->PhraseEnd(), 600.0);
    EXPECT_LT(interpreter->Clock(), 600.0);
    EXPECT_EQ(interpreter->Builder().readyCount, 1);
}

// A song of two phrases as the sequence writer sends it, 500 ms ahead, through the decoder and
// the interpreter step by step, with a parameter record read for every step.
TEST_F(MessageInterpreterTest, SongFedAsStepListsGivesRecordsFrameByFrame)
{
    struct SongNote {
        double onset;
        int duration, note;
        std::vector<std::string> symbols;
    };
    const std::vector<SongNote> song = {
        {1000, 400, 60, {"k", "a"}}, {1400, 400, 62, {"s", "a"}}, {1800, 600, 64, {"t", "o"}},
        {3000, 400, 67, {"n", "i"}}, {3400, 800, 65, {"a"}},
    };
    // The step in which each note is sent: 500 ms before its onset.
    std::vector<std::vector<ZGNStepEvent>> steps(1000);
    for (const SongNote& n : song) {
        const double sent = n.onset - 500.0;
        const size_t step = size_t(std::floor(sent / kStepMs));
        const int delay = int(std::lround(n.onset - double(step) * kStepMs));
        NrpnWriter w(0);
        for (const ZGNStepEvent& e : w.Note(Group(delay, n.duration, n.note, n.symbols)).Take())
            steps[step].push_back(e);
    }
    const size_t secondPhrase = size_t(std::floor((3000.0 - 500.0) / kStepMs));
    std::vector<std::pair<double, float>> pitch;  // time (ms), pitch
    int idle = 0, sung = 0, restarts = 0;
    const CPhonemeGroup* groups = japanese->Dictionary()->Groups();
    ASSERT_NE(groups, nullptr);
    auto listSize = [&] {
        int n = 0;
        for (const CNoteParams* p = interpreter->NoteListHead(); p != nullptr; p = p->next)
            ++n;
        return n;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i == secondPhrase) {
            EXPECT_EQ(interpreter->Builder().readyCount, 3) << "the first phrase";
        }
        ASSERT_EQ(Step(steps[i]), 0) << "step " << i;
        CNoteParams record;
        const CNoteParams* tail = interpreter->NoteListTail();
        const CUnitSegment* tailUnit = tail != nullptr ? tail->unitSegment : nullptr;
        const int before = listSize();
        const int r = interpreter->NextFrameParams(record);
        ASSERT_TRUE(r == 0 || r == 1) << r << " at step " << i;
        // The list keeps one record per unit; an articulation into or out of a vowel starts it anew.
        if (record.unitSegment == tailUnit && tail != nullptr) {
            EXPECT_EQ(listSize(), before);
        } else if (record.unitPhonemeA != record.unitPhonemeB &&
                   (groups->ContainsOrSyllablePart(record.unitPhonemeA, "Vowels", 0) != 0 ||
                    groups->ContainsOrSyllablePart(record.unitPhonemeB, "Vowels", 1) != 0)) {
            EXPECT_EQ(listSize(), 1);
            ++restarts;
        } else {
            EXPECT_EQ(listSize(), before + 1);
        }
        if (r == 1)
            ++idle;
        if (r != 0)
            continue;
        ++sung;
        pitch.emplace_back(interpreter->SynthesisClock(), record.pitch);
        ASSERT_NE(record.unitSegment, nullptr) << "step " << i;
    }
    EXPECT_GT(sung, 500);
    // Between the phrases the track fell idle; the second phrase restarted it.
    EXPECT_GT(idle, 0);
    EXPECT_EQ(interpreter->Builder().readyCount, 2);
    // Mid-note the pitch is near the written one.
    int checked = 0;
    for (const SongNote& n : song) {
        const double mid = n.onset + n.duration / 2.0;
        for (const auto& [t, cents] : pitch) {
            if (std::fabs(t - mid) < kStepMs / 2) {
                EXPECT_NEAR(cents, (n.note - 69) * 100.0, 60.0) << "note at " << n.onset;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, int(song.size()));
    EXPECT_GT(restarts, 3);

    // The list's records are found again by their unit; another unit finds none.
    const CNoteParams* last = interpreter->NoteListTail();
    ASSERT_NE(last, nullptr);
    CNoteParams copy;
    ASSERT_EQ(interpreter->CopyNoteParamsByKey(last->unitSegment, copy), 0);
    EXPECT_EQ(copy.unitSegment, last->unitSegment);
    EXPECT_EQ(copy.pitch, last->pitch);
    EXPECT_EQ(copy.next, nullptr);
    CNoteParams untouched;
    const CSegmentNode* stranger = interpreter->Builder().units.Tail();
    if (stranger == last->unitSegment)
        stranger = nullptr;
    EXPECT_EQ(interpreter->CopyNoteParamsByKey(stranger, untouched), -1);
    EXPECT_EQ(untouched.unitPhonemeA, -1);
}

TEST_F(MessageInterpreterTest, PhrasesWithRestsArePlannedToTheEndAndTheScoreIsTrimmedBehindTheSynthesis)
{
    // Phrases of legato consonant-vowel notes with rests of several lengths between them, and
    // phrases sung back to back, each note legato into the next, for a minute and a half.
    const struct {
        const char* name;
        std::vector<double> restBeats;
    } kSongs[] = {{"rests", {2, 1, 4, 0.5, 3, 2}}, {"no rests", std::vector<double>(8, 0.0)}};
    for (const auto& song : kSongs) {
        SCOPED_TRACE(song.name);
        ASSERT_EQ(interpreter->Stop(), 0);
        ASSERT_EQ(interpreter->Start(), 0);
        decoder.Reset();
        SingAndCheckTheScoreStaysSmall(cxtest::PhraseSong::WithRests(song.restBeats));
    }
}

TEST_F(MessageInterpreterTest, ARestartedInterpreterPlansTheSongAsAFreshOne)
{
    // The pitch line (with its jitter) of each note, read at the synthesis clock.
    const std::vector<std::vector<ZGNStepEvent>> steps = StepsOf(cxtest::PhraseSong::WithRests({}));
    auto sing = [&] {
        std::vector<float> pitch;
        for (const std::vector<ZGNStepEvent>& events : steps) {
            EXPECT_EQ(Step(events), 0);
            CNoteParams record;
            if (interpreter->NextFrameParams(record) == 0)
                pitch.push_back(record.pitch);
        }
        return pitch;
    };
    const std::vector<float> fresh = sing();
    ASSERT_GT(fresh.size(), 1000u);
    ASSERT_EQ(interpreter->Stop(), 0);
    ASSERT_EQ(interpreter->Start(), 0);
    decoder.Reset();  // as the engine's start does
    EXPECT_TRUE(sing() == fresh);
}

TEST_F(MessageInterpreterTest, StopMessageOnlyRaisesItsFlag)
{
    ASSERT_EQ(HandleNoteAt(0.0, 0.0, Group(1000, 500)), 0);
    NrpnWriter w(0);
    auto stop = Decode(w.StartOrStop(0x52, 0).Take());
    ASSERT_EQ(stop.size(), 1u);
    interpreter->SetTimesForTest(5.0, 5.0, 5);
    ASSERT_EQ(interpreter->DispatchMessage(*stop.front()), 0);
    EXPECT_EQ(interpreter->NoteCount(), 1u);
    EXPECT_NE(interpreter->Pending(), nullptr);
}

// A seeded stream of arbitrary groups (notes early, late, overlapping, too short, with unknown
// symbols; controls, voice changes, starts and stops) read step by step: every step either
// succeeds or fails cleanly, at most one note waits (also after a failed hand-over), and every
// record read is finite.
TEST_F(MessageInterpreterTest, ArbitraryStreamsAreReadWithoutHarm)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::vector<std::vector<std::string>> syllables = {
        {"a"}, {"k", "a"}, {"s", "o"}, {"n", "i"}, {"x"}, {"a", "i"}, {"SILENCE"}, {"m", "e"},
    };
    int failed = 0, sung = 0, planned = 0;
    for (int i = 0; i < 6000; ++i) {
        NrpnWriter w(0);
        if (next(3) == 0) {
            switch (next(8)) {
            case 0:
                w.Note(Group(int(next(1600)), int(next(1500)), 40 + int(next(40)), syllables[next(uint32_t(syllables.size()))]));
                break;
            case 1:
                w.Value(0x63, int(next(900)), int(next(128)));
                break;
            case 2:
                w.Value(0x60, int(next(900)), int(next(3))).Value(0x53, int(next(900)), int(next(2)));
                break;
            case 3:
                w.PitchBend(int(next(900)), int(next(16384)));
                break;
            case 4:
                w.VoiceControl(int(next(900)), 48 + int(next(5)), int(next(128)));
                break;
            case 5:
                w.StartOrStop(next(2) == 0 ? 0x51 : 0x52, int(next(900)));
                break;
            default:
                w.Note(Group(500 + int(next(400)), 100 + int(next(700)), 55 + int(next(20)), syllables[next(4)]));
                break;
            }
        }
        const int readyBefore = interpreter->Builder().readyCount;
        const int r = Step(w.Take());
        ASSERT_TRUE(r == 0 || r == -2) << i;
        if (interpreter->Builder().readyCount > readyBefore)
            planned += interpreter->Builder().readyCount - readyBefore;
        failed += r != 0;
        CNoteParams record;
        const int f = interpreter->NextFrameParams(record);
        ASSERT_TRUE(f == 0 || f == 1 || f == -2) << i;
        if (f == 0) {
            ++sung;
            ASSERT_TRUE(std::isfinite(record.pitch)) << i;
        }
        uint32_t pending = 0;
        for (uint32_t k = 0; k < CMessageInterpreter::kNoteSlots; ++k)
            pending += interpreter->SlotStatus(k) == CMessageInterpreter::kPending;
        ASSERT_LE(pending, 1u) << i;
    }
    EXPECT_GT(sung, 1000);
    EXPECT_GT(planned, 50);
    EXPECT_GT(failed, 0) << "the stream holds notes sent too late";
}

TEST(SingingStyle, ReadFromTheVirtualVoiceParameters)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> rows;
        int style;
    };
    const Case cases[] = {
        {{{"gender", "64"}, {"singing style", "3"}}, 3},
        {{{"Singing Style", "-2x"}}, -2},
        {{{"SINGING STYLE", "+4"}}, 4},
        {{{"singing style", "soft"}}, 0},
        {{{"singing styles", "3"}}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<QPLParameterRow> rows;
        for (const auto& [name, value] : c.rows)
            rows.push_back({const_cast<char*>(name), const_cast<char*>(value)});
        rows.push_back({nullptr, nullptr});
        QPLParameterTable table{0, rows.data(), int32_t(rows.size())};
        EXPECT_EQ(SingingStyleOf(&table), c.style) << (c.rows.empty() ? "" : c.rows.back().first);
    }
    // Rows after the ending row are not searched.
    std::vector<QPLParameterRow> rows = {{nullptr, nullptr}, {const_cast<char*>("singing style"), const_cast<char*>("2")}};
    QPLParameterTable table{0, rows.data(), 2};
    EXPECT_EQ(SingingStyleOf(&table), 0);
    EXPECT_EQ(SingingStyleOf(nullptr), 0);
}

}  // namespace
}  // namespace cx
