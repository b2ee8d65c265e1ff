// The undo manager and its actions, and exact undo and redo of track edits.
#include <gtest/gtest.h>

#include <random>

#include "TrackFixture.h"
#include "editor/model/UndoAction.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/model/CsqEvent.h"

namespace {

// An undo action that appends "undo", "redo" or "free" plus its name to a shared log, so a test
// can see which steps the manager ran and when it deleted each action; the log must outlive every
// action, since the destructor writes to it, and fail makes both steps return 0.
class TestAction : public CUndoAction {
public:
    TestAction(int kind, std::vector<std::string>* log, std::string name, bool fail = false)
        : CUndoAction(kind, 0, 0), m_log(log), m_name(std::move(name)), m_fail(fail) {}
    // The "free" line is what the depth test filters on to learn which actions the manager has
    // deleted.
    ~TestAction() override { m_log->push_back("free " + m_name); }
    int Undo() override { return Step("undo"); }
    int Redo() override { return Step("redo"); }

private:
    int Step(const char* what)
    {
        m_log->push_back(std::string(what) + " " + m_name);
        return m_fail ? 0 : 1;
    }
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_fail;
};

// The manager's depth decides how many done actions it keeps, and adding an action after undos
// discards the actions that could have been redone.
TEST(UndoManager, DepthDecidesWhatIsKept)
{
    struct Case {
        int depth;
        // Steps run in order; any step other than "+X" or "u" is taken as a redo.
        std::vector<std::string> script;  // "+X" add, "u" undo, "r" redo
        std::vector<std::string> freed;
        int canUndo;
        int canRedo;
        int held;
    };
    // Depth 1 with +A +B keeps only B, so A is freed; after "u" and "+C" the undone B is discarded
    // too. Depth 3 with +A +B +C u u +D frees the undone B and C and holds A and D, so the count
    // is 2. Depth 0 keeps all five, and an undo followed by a redo frees nothing.
    const Case cases[] = {
        {1, {"+A", "+B"}, {"free A"}, 1, 0, 1},
        {1, {"+A", "+B", "u"}, {"free A"}, 0, 1, 1},
        {1, {"+A", "+B", "u", "+C"}, {"free A", "free B"}, 1, 0, 1},
        {3, {"+A", "+B", "+C", "u", "u", "+D"}, {"free B", "free C"}, 1, 0, 2},
        {0, {"+A", "+B", "+C", "+D", "+E"}, {}, 1, 0, 5},
        {0, {"+A", "u", "r"}, {}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        FakeScoreWindow window;
        CUndoManager manager;
        manager.Init(&window, c.depth);
        for (const std::string& step : c.script) {
            if (step[0] == '+') {
                manager.AddAction(std::make_unique<TestAction>(5, &log, step.substr(1)));
            } else if (step == "u") {
                manager.Undo();
            } else {
                manager.Redo();
            }
        }
        std::vector<std::string> freed;
        for (const std::string& line : log) {
            // rfind from position 0 is a prefix test: only lines starting with "free" are kept, in
            // the order they were logged.
            if (line.rfind("free", 0) == 0) {
                freed.push_back(line);
            }
        }
        // The comparison is ordered, so it also checks the order in which the manager freed its
        // actions.
        EXPECT_EQ(freed, c.freed) << "depth " << c.depth;
        EXPECT_EQ(manager.CanUndo(), c.canUndo) << "depth " << c.depth;
        EXPECT_EQ(manager.CanRedo(), c.canRedo) << "depth " << c.depth;
        EXPECT_EQ(manager.GetCount(), c.held) << "depth " << c.depth;
    }
}

// The window's OnUndoChanged is called on each add and each successful undo or redo, and never on
// a failed one.
TEST(UndoManager, OwnerHearsOfEverySuccessfulChangeOnly)
{
    std::vector<std::string> log;
    FakeScoreWindow window;
    CUndoManager manager;
    manager.Init(&window, 0);
    // An empty manager has nothing to undo or redo and returns 0 for both.
    EXPECT_EQ(manager.Undo(), 0);
    EXPECT_EQ(manager.Redo(), 0);
    auto a = std::make_unique<TestAction>(5, &log, "A");
    auto b = std::make_unique<TestAction>(5, &log, "B", true);
    const CUndoAction* actionA = a.get();
    const CUndoAction* actionB = b.get();
    manager.AddAction(std::move(a));
    manager.AddAction(std::move(b));
    // Each AddAction notifies the window once: two adds give two notifications.
    EXPECT_EQ(window.changed.size(), 2u);

    // B fails: nobody is told, but the position has moved: B counts as undone, so the next
    // Undo goes on to A and Redo offers B again.
    EXPECT_EQ(manager.Undo(), 0);
    EXPECT_EQ(window.changed.size(), 2u);
    EXPECT_EQ(manager.GetUndoAction(), actionA);
    EXPECT_EQ(manager.GetRedoAction(), actionB);
    EXPECT_EQ(manager.Undo(), 1);
    EXPECT_EQ(window.changed.size(), 3u);
    EXPECT_EQ(manager.CanUndo(), 0);
    // Redo of A succeeds; redo of B fails and counts as redone: nothing is left to redo.
    EXPECT_EQ(manager.Redo(), 1);
    EXPECT_EQ(manager.Redo(), 0);
    EXPECT_EQ(manager.CanRedo(), 0);
    EXPECT_EQ(manager.CanUndo(), 1);
    EXPECT_EQ(window.changed.size(), 4u);
    EXPECT_EQ(log, (std::vector<std::string>{"undo B", "undo A", "redo A", "redo B"}));

    // A second manager on the same window passes itself to OnUndoChanged, so the window can tell
    // managers apart: its add, undo and redo fill entries 4 to 6.
    CUndoManager second;
    second.Init(&window, 0);
    second.AddAction(std::make_unique<TestAction>(5, &log, "C"));
    EXPECT_EQ(second.Undo(), 1);
    EXPECT_EQ(second.Redo(), 1);
    ASSERT_EQ(window.changed.size(), 7u);
    EXPECT_EQ(window.changed[4], &second);
    EXPECT_EQ(window.changed[6], &second);
}

// MarkAllModified sets the modified flag of the master-track action but leaves the palette
// action's flag at 0.
TEST(UndoManager, MarkAllModifiedSparesPaletteActions)
{
    FakeScoreWindow window;
    CUndoManager manager;
    manager.Init(&window, 0);
    auto palette = std::make_unique<CIconPaletteUndoAction>(&window, 1);
    auto master = std::make_unique<CMasterTrackUndoAction>(&window, 1);
    CUndoAction* p = palette.get();
    CUndoAction* m = master.get();
    manager.AddAction(std::move(palette));
    manager.AddAction(std::move(master));
    manager.MarkAllModified();
    EXPECT_EQ(p->GetModified(), 0);
    EXPECT_EQ(m->GetModified(), 1);
}

// When the window refuses AddTrack, the action keeps index -1 and no list position.
TEST(TrackUndoAction, FailedAddTrackKeepsNoIndex)
{
    FakeScoreWindow window;
    window.failing = {"AddTrack"};
    CTrackUndoAction action(&window, 1);
    EXPECT_EQ(action.AddTrack(), 0);
    EXPECT_EQ(action.trackIndex, -1);
    EXPECT_EQ(action.listPosition, nullptr);

    // Added, but no edit track behind the new tab: also a failure, with the index known.
    window.failing.clear();
    // The window returns index 3 but has no edit track there, so GetTrackPosition gives nullptr
    // and AddTrack still returns 0.
    CTrackUndoAction orphan(&window, 1);
    EXPECT_EQ(orphan.AddTrack(), 0);

    TrackUnderTest t(RichSong());
    // With an edit track at index 3, AddTrack succeeds and records both the index and that track.
    window.tracks[3] = &t.track;
    CTrackUndoAction added(&window, 1);
    EXPECT_EQ(added.AddTrack(), 1);
    EXPECT_EQ(added.trackIndex, 3);
    EXPECT_EQ(added.listPosition, &t.track);
}

// Each sub-operation maps to one window call for undo and one for redo, and a successful step
// exchanges the action's saved modified flag with the window's.
TEST(TrackUndoAction, StepsByKindExchangeTheSequenceFlagOnSuccess)
{
    struct Case {
        int sub;
        const char* undo;
        const char* redo;
    };
    // Sub 3 is left out of the table; the unknown action below shows that it makes no call.
    const Case cases[] = {
        {1, "DeleteTrackByAction", "RestoreTrack"},
        {2, "UndoDeleteTrack", "RedoDeleteTrack"},
        {4, "SwapTrackName", "RedoRenameTrack"},
        {5, "UndoMoveTrack", "RedoMoveTrack"},
    };
    for (const Case& c : cases) {
        FakeScoreWindow window;
        window.sequenceModified = 0;
        // The action is built while the window's flag is 0, then the flag becomes 1: a successful
        // Undo swaps them, giving the window 0 and the action 1.
        CTrackUndoAction action(&window, c.sub);
        window.sequenceModified = 1;
        EXPECT_EQ(action.Undo(), 1);
        EXPECT_EQ(window.sequenceModified, 0);
        EXPECT_EQ(action.GetModified(), 1);
        // The failing redo still calls the window, as the expected call list shows, but it leaves
        // the flag exchange undone.
        window.failing = {c.redo};
        EXPECT_EQ(action.Redo(), 0);
        EXPECT_EQ(window.sequenceModified, 0) << "a failed step leaves the flag";
        window.failing.clear();
        EXPECT_EQ(action.Redo(), 1);
        EXPECT_EQ(window.sequenceModified, 1);
        EXPECT_EQ(window.calls, (std::vector<std::string>{c.undo, c.redo, c.redo}));
    }
    FakeScoreWindow window;
    // Sub 3 has no window call: Undo returns 0 without touching the window.
    CTrackUndoAction unknown(&window, 3);
    EXPECT_EQ(unknown.Undo(), 0);
    EXPECT_TRUE(window.calls.empty());
}

// Bar-edit actions forward sub 1 to the track-object calls and sub 2 to the sequence-state calls,
// while sub 7 forwards nothing and returns 0; palette actions forward subs 1 to 3 to the add,
// delete and replace icon calls.
TEST(SequenceActions, ForwardToTheWindowBySubOperation)
{
    FakeScoreWindow window;
    CBarEditUndoAction bars(&window, 1), state(&window, 2), other(&window, 7);
    EXPECT_EQ(bars.Undo() + bars.Redo() + state.Undo() + state.Redo(), 4);
    EXPECT_EQ(other.Undo() + other.Redo(), 0);
    CIconPaletteUndoAction add(&window, 1), del(&window, 2), replace(&window, 3);
    window.failing = {"UndoAddUserIcon"};
    // The window fails UndoAddUserIcon, yet the palette action still returns 1.
    EXPECT_EQ(add.Undo(), 1) << "nobody reads a palette action's result";
    del.iconObject = std::make_unique<CIconObject>(1, 1, 0x8001);
    // Undoing a delete leaves the action without its icon object.
    EXPECT_EQ(del.Undo(), 1);
    EXPECT_EQ(del.iconObject, nullptr);
    replace.Redo();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"SwapTrackObjects", "RedoTrackObjects", "SwapSequenceState",
                                                      "RedoSequenceState", "UndoAddUserIcon", "UndoDeleteUserIcon",
                                                      "RedoReplaceUserIcon"}));
}

// SaveMasterTrack copies the events and the initial tempo into the action, and each
// SwapMasterTrack exchanges that copy with the live master track, so two swaps bring back the
// state before the first.
TEST(MasterTrackUndoAction, SwapExchangesEventsAndHeader)
{
    FakeScoreWindow window;
    CMasterTrack master;
    ASSERT_TRUE(master.Create());
    tagMasterEventEntry tempo{480, kMasterTempo, 0, 400000, 500000};
    master.AddEvent(&tempo);
    master.SetInitialTempo(600000);
    CMasterTrackUndoAction action(&window, 1);
    ASSERT_EQ(action.SaveMasterTrack(master), 1);

    // The live track is emptied and given tempo 300000 so the swap's effect is visible on both
    // sides.
    master.RemoveAll();
    master.SetInitialTempo(300000);
    ASSERT_EQ(action.SwapMasterTrack(&master), 1);
    EXPECT_EQ(master.GetInitialTempo(), 600000u);
    master.SeekToBegin();
    ASSERT_EQ(master.SeekNext(), kMasterTempo);
    tagMasterEventEntry read{};
    master.ReadEvent(&read);
    EXPECT_EQ(read.value, 400000u);
    EXPECT_EQ(master.GetPosition(), 480u);
    // After the first swap the action holds what the live track had: no events and tempo 300000.
    EXPECT_EQ(action.GetMasterTrack()->GetInitialTempo(), 300000u);
    ASSERT_EQ(action.SwapMasterTrack(&master), 1);
    EXPECT_EQ(master.GetInitialTempo(), 300000u);
    master.SeekToBegin();
    // The second swap restores the emptied track, whose first read is the end mark.
    EXPECT_EQ(master.SeekNext(), kEndMarkWord);

    // An action with nothing saved refuses to swap and returns 0.
    CMasterTrackUndoAction empty(&window, 2);
    EXPECT_EQ(empty.SwapMasterTrack(&master), 0);
}

// ---- track events

// An edit through the protocol: what the piano roll does for one change.
void EditNotes(CEditTrack& track)
{
    // BeginEdit with 1 as its second argument gives an action for this edit; with 0, as a later
    // test shows, it gives nullptr.
    auto action = track.BeginEdit(6, 1);
    ASSERT_NE(action, nullptr);
    POSITION pos = track.GetFirstNotePosition();
    CEditNoteItem* first = track.GetNextNote(pos);
    // One step holds three changes: the first note's length, its second lyric element, and the
    // removal of the second note.
    first->SetLength(600);
    first->GetLyric()->SetElementLyric(1, "to mo", 1);
    CEditNoteItem* second = track.GetNextNote(pos);
    second->ModifyFlags(kFlagDelete, 0);
    ASSERT_EQ(track.RemoveFlaggedEvents(kFlagDelete), 1);
    // Attributes are updated after the removal and before the commit, so the committed state is
    // the one the dump compares.
    track.UpdateItemAttributes(kItemNote);
    ASSERT_EQ(track.CommitEdit(std::move(action)), 1);
}

void EditOneList(CEditTrack& track)
{
    auto action = track.BeginEdit(10, 1);
    CBreakPointList* list = track.GetPitchBendBreakPointList();
    // Saving the pitch-bend list under id 21 before it is changed lets the same step also restore
    // it.
    ASSERT_EQ(track.SaveBreakPointsToUndoAction(action.get(), list, 21), 1);
    list->push_back({4000, 55, 0});
    list->front().value = 99;
    POSITION pos = track.GetLastNotePosition();
    // A note change in the same action shows that the list save and the event exchange are undone
    // together.
    track.GetItemAt(pos)->SetNoteNumber(40);
    ASSERT_EQ(track.CommitEdit(std::move(action)), 1);
}

void EditSeveralLists(CEditTrack& track)
{
    // CreateUndoAction is used instead of BeginEdit; each list is added under its id before being
    // changed.
    auto action = track.CreateUndoAction(11);
    for (int id : {5, 19}) {
        CBreakPointList* list = track.GetBreakPointList(id, 0);
        ASSERT_EQ(track.AddBreakPointsToUndoAction(action.get(), list, id), 1);
        list->pop_front();
        list->push_back({5000, static_cast<int16_t>(id), 1});
    }
    ASSERT_EQ(track.CommitEdit(std::move(action)), 1);
}

// For each of the three edits, two rounds of undo and redo must give back exactly the dump before
// the edit and the dump after it, with items and stream agreeing each time.
TEST(TrackEventUndo, UndoAndRedoGiveBackExactStates)
{
    for (auto edit : {EditNotes, EditOneList, EditSeveralLists}) {
        FakeScoreWindow window;
        TrackUnderTest t(RichSong(), &window);
        // Flags of their own on lyric elements and icons, which undo must keep.
        POSITION pos = t.track.GetFirstNotePosition();
        CEditNoteItem* first = t.track.GetNextNote(pos);
        // Flags on a lyric element, a phoneme, the tail icon and the vibrato icon are set before
        // the original dump, so the dump would show them lost if undo dropped them.
        first->ModifyLyricFlags(2, kFlagSelected, 0);
        first->ModifyPhonemeFlags(0, kFlagSelected, 0);
        first->ModifyNoteTailIconFlags(kFlagSelected, 0);
        first->ModifyVibratoIconFlags(kFlagSelected, 0);
        const std::string original = DumpTrack(t.track);
        ASSERT_NE(original.find("NoteRelease,3,3,2,1,tail"), std::string::npos);

        edit(t.track);
        const std::string edited = DumpTrack(t.track);
        ASSERT_NE(edited, original);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(t.track.Undo(), 1);
            EXPECT_EQ(DumpTrack(t.track), original) << "round " << round;
            EXPECT_EQ(CheckItemsMatchStream(t.track), "");
            ASSERT_EQ(t.track.Redo(), 1);
            EXPECT_EQ(DumpTrack(t.track), edited) << "round " << round;
            EXPECT_EQ(CheckItemsMatchStream(t.track), "");
        }
        // Five notifications: the commit's add plus two undos and two redos.
        EXPECT_EQ(window.changed.size(), 5u) << "one add, two undos, two redos";
    }
}

// After a save clears the track's flag, MarkAllModified makes the step hold a modified flag of 1,
// so undo shows the track modified and redo gives back the saved 0.
TEST(TrackEventUndo, MarkAllModifiedThenUndoShowsModified)
{
    FakeScoreWindow window;
    TrackUnderTest t(RichSong(), &window);
    EditNotes(t.track);
    t.track.SetModified(0);  // saved
    t.track.GetUndoManager()->MarkAllModified();
    ASSERT_EQ(t.track.Undo(), 1);
    EXPECT_EQ(t.track.GetModified(), 1);
    ASSERT_EQ(t.track.Redo(), 1);
    EXPECT_EQ(t.track.GetModified(), 0);
}

// Fails the nth buffer asked for.
class FailingFactory : public CPexBufferFactory {
public:
    explicit FailingFactory(int failAt) : m_failAt(failAt) {}
    std::unique_ptr<CPexEventBuffer> MakeEventBuffer() override
    {
        return ++m_count == m_failAt ? nullptr : CPexBufferFactory::MakeEventBuffer();
    }
    std::unique_ptr<CPexControllerBuffer> MakeControllerBuffer() override
    {
        return ++m_count == m_failAt ? nullptr : CPexBufferFactory::MakeControllerBuffer();
    }

private:
    int m_failAt;
    int m_count = 0;
};

// For failAt 1, 2 and 3 the buffer that fails belongs, in order, to the events, the saved
// pitch-bend list, and the added lists.
TEST(TrackEventUndo, AFailedExchangeChangesNothingAndCountsAsDone)
{
    for (int failAt : {1, 2, 3}) {
        FakeScoreWindow window;
        TrackUnderTest t(RichSong(), &window);
        auto action = t.track.BeginEdit(10, 1);
        CBreakPointList* bend = t.track.GetPitchBendBreakPointList();
        t.track.SaveBreakPointsToUndoAction(action.get(), bend, 21);
        t.track.AddBreakPointsToUndoAction(action.get(), t.track.GetBreakPointList(5, 0), 5);
        bend->clear();
        t.track.GetBreakPointList(5, 0)->clear();
        t.track.GetItemAt(t.track.GetFirstNotePosition())->SetNoteNumber(30);
        FailingFactory factory(failAt);  // 1 events, 2 the one list, 3 the lists
        // The factory is set before the commit because the action is moved into the manager; held
        // keeps a pointer to reach it afterwards.
        action->SetFactory(factory);
        CTrackEventUndoAction* held = action.get();
        ASSERT_EQ(t.track.CommitEdit(std::move(action)), 1);
        const std::string edited = DumpTrack(t.track);
        const size_t heard = window.changed.size();

        // The failed exchange leaves the track as edited, does not notify the window, and leaves
        // the track modified.
        EXPECT_EQ(t.track.Undo(), 0) << "fail at " << failAt;
        EXPECT_EQ(DumpTrack(t.track), edited);
        EXPECT_EQ(CheckItemsMatchStream(t.track), "");
        // The failed step counts as undone: Redo offers it, and nothing is left to undo.
        EXPECT_EQ(t.track.GetUndoAction(), nullptr);
        EXPECT_EQ(t.track.GetRedoAction(), held);
        EXPECT_EQ(window.changed.size(), heard);
        EXPECT_EQ(t.track.GetModified(), 1);

        // The step still holds the other side: its exchange, now as a redo, brings it back.
        held->SetFactory(CPexBufferFactory::Default());
        ASSERT_EQ(t.track.Redo(), 1);
        EXPECT_EQ(t.track.GetBreakPointList(5, 0)->size(), 2u);
        EXPECT_EQ(bend->size(), 3u);
    }
}

TEST(TrackEventUndo, BeginEditWithoutUndoAndCommitWithoutManager)
{
    TrackUnderTest t(RichSong());
    // Without undo, BeginEdit gives nullptr, and committing nullptr still succeeds and marks the
    // track modified.
    EXPECT_EQ(t.track.BeginEdit(1, 0), nullptr);
    EXPECT_EQ(t.track.CommitEdit(nullptr), 1);
    EXPECT_EQ(t.track.GetModified(), 1);

    auto seq = RichSong();
    CEditTrack bare;
    // A bare track attached with no owner has no undo manager, so committing a real action returns
    // 0.
    ASSERT_EQ(bare.Attach(seq.get(), nullptr), 1);
    EXPECT_EQ(bare.CommitEdit(bare.BeginEdit(1, 1)), 0) << "no manager to take the step";
}

// ---- random edits

class RandomEditor {
public:
    RandomEditor(CEditTrack& track, uint32_t seed) : m_track(track), m_random(seed) {}

    // Uniform in 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Collects every item whose kind is in mask and picks one, or returns nullptr when there is
    // none.
    CEditItem* RandomItem(uint32_t mask)
    {
        std::vector<CEditItem*> items;
        for (POSITION pos = m_track.GetFirstItemPosition(mask); pos;) {
            items.push_back(m_track.GetNextItem(pos, mask));
        }
        return items.empty() ? nullptr : items[Pick(static_cast<int>(items.size()))];
    }

    void Edit()
    {
        // Every edit, including a pure selection change, opens an action of a random kind from 1
        // to 13 and is committed as one step.
        auto action = m_track.BeginEdit(Pick(13) + 1, 1);
        ASSERT_NE(action, nullptr);
        switch (Pick(6)) {
        case 0:
            if (CEditItem* note = RandomItem(kItemNote)) {
                note->SetLength(static_cast<uint32_t>(Pick(8) + 1) * 120);
                note->SetNoteNumber(static_cast<uint32_t>(Pick(128)));
                m_track.UpdateItemAttributes(kItemNote);
            }
            break;
        case 1:
            if (CEditItem* item = RandomItem(kItemNote | kItemIcon)) {
                item->ModifyFlags(kFlagDelete, 0);
                ASSERT_EQ(m_track.RemoveFlaggedEvents(kFlagDelete), 1);
            }
            break;
        case 2:
            // The static_cast holds because only note items are asked for; a nullptr result skips
            // the case.
            if (auto* note = static_cast<CEditNoteItem*>(RandomItem(kItemNote))) {
                // The texts give one, two or three syllables, plus a blank one, so the element
                // count of the lyric both grows and shrinks.
                const char* texts[] = {"ha ru", "a", "ka ki ku", "  "};
                note->GetLyric()->SetElementLyric(Pick(note->GetLyric()->GetElementCount()), texts[Pick(4)], 0);
                m_track.UpdateItemAttributes(kItemNote);  // new elements take the note's validity
            }
            break;
        case 3: InsertNote(); break;
        case 4: {
            const int id = Pick(22) + 1;
            CBreakPointList* list = m_track.GetBreakPointList(id, 1);
            m_track.SaveBreakPointsToUndoAction(action.get(), list, id);
            // A new point's clock is at or after the last point's, so each list stays in clock
            // order; an empty list starts at clock 0.
            const uint32_t clock = list->empty() ? 0 : list->back().clock + static_cast<uint32_t>(Pick(500));
            list->push_back({clock, static_cast<int16_t>(Pick(200) - 100), 0});
            break;
        }
        default:
            // Item selection only: the selection of break points is not an undo step.
            m_track.ModifyItemFlags(0, Pick(2) ? kFlagSelected : 0, kFlagSelected, static_cast<uint32_t>(Pick(7) + 1));
            break;
        }
        ASSERT_EQ(m_track.CommitEdit(std::move(action)), 1);
    }

    // Builds a note record of length 240 and note number 70 with a one-element lyric and, half the
    // time, a tail icon, attaches both to the sequence, and inserts the event and its item at a
    // clock that is a multiple of 120.
    void InsertNote()
    {
        CSequenceObject* seq = m_track.GetSequenceObject();
        tagChartSeqEvent record = CCsqBuilder::CreateNoteEvent();
        record.note.length = 240;
        record.note.noteNumber = 70;
        auto lyric = std::make_unique<CLyricObject>();
        lyric->AddNewElement()->SetLyricString("n");
        lyric->GetElementAt(0)->SetDeltaRate(1.0f);
        // release hands the lyric to the sequence; the record keeps only the handle it returns.
        record.note.lyricHandle = seq->AttachLyricObject(lyric.release());
        if (Pick(2)) {
            record.note.noteTailHandle = seq->AttachIconObject(new CIconNoteRelease(3, 3, 1));
        }
        const uint32_t clock = static_cast<uint32_t>(Pick(40)) * 120;
        CCsqEventAnote view;
        view.Attach(seq);
        view.MoveTo(clock);
        // When the clock already has events, the new one goes after all of them, matching where
        // InsertItemSorted places the item, so items and stream stay in the same order.
        if (view.GetLocation() == CStreamBuffer::kOnEntry) {
            // After every event at the clock, as the items go.
            CCsqEvent all;
            all.Attach(seq);
            all.MoveTo(clock);
            all.MoveToRear();
            ASSERT_EQ(all.Insert(&record, 1), 1);
            m_track.InsertItemSorted(m_track.CreateNoteItem(clock, seq->QueryEventID(all.GetEventID())));
        } else {
            ASSERT_EQ(view.Insert(&record, 1), 1);
            m_track.InsertItemSorted(m_track.CreateNoteItem(clock, seq->QueryEventID(view.GetEventID())));
        }
        m_track.UpdateItemAttributes(kItemNote);
    }

private:
    CEditTrack& m_track;
    std::mt19937 m_random;
};

// Depth 0 keeps every step, so any earlier state can be reached; states holds each dump along the
// undo history and at the current position in it.
TEST(TrackEventUndo, RandomEditsUndosAndRedosKeepEveryState)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        FakeScoreWindow window;
        TrackUnderTest t(RichSong(), &window, 0);
        RandomEditor editor(t.track, seed);
        std::vector<std::string> states{DumpTrack(t.track)};
        size_t at = 0;  // index of the current state
        for (int step = 0; step < 120; ++step) {
            const int choice = editor.Pick(5);
            // Undo and redo are only tried when there is a step to take; otherwise the choice
            // falls through to a new edit.
            if (choice < 2 && at > 0) {
                ASSERT_EQ(t.track.Undo(), 1);
                --at;
            } else if (choice == 2 && at + 1 < states.size()) {
                ASSERT_EQ(t.track.Redo(), 1);
                ++at;
            } else {
                editor.Edit();
                // A new edit discards the redo states beyond the current one, as the manager does
                // with its actions.
                states.resize(at + 1);
                states.push_back(DumpTrack(t.track));
                ++at;
            }
            ASSERT_EQ(CheckItemsMatchStream(t.track), "") << "seed " << seed << " step " << step;
            ASSERT_EQ(DumpTrack(t.track), states[at]) << "seed " << seed << " step " << step;
        }
    }
}

}  // namespace
