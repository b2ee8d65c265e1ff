// The edit track's operations: insertion, note icons, deletion, copy and paste, moves and
// length changes, each with exact undo and redo, their failure paths, and the edge cases.
#include <gtest/gtest.h>

#include <functional>

#include "TrackFixture.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/CsqEvent.h"

namespace {

// RichSong's items in list order: 0 singer@0, 1 note@0, 2 note@480, 3 mark@480, 4 note@720,
// 5 crescendo@960, 6 singer@1440, 7 note@1440, 8 note@2000, 9 decrescendo@2400.
CEditItem* ItemAt(CEditTrack& track, int index)
{
    // Walks index steps from the first position with GetNextItem, which advances pos itself, and
    // stops early once pos becomes null, so an index past the end yields null. The position is
    // returned as the item, as the tests compare positions and items directly.
    POSITION pos = track.GetFirstItemPosition(kItemAll);
    for (int i = 0; i < index && pos; ++i) {
        track.GetNextItem(pos, kItemAll);
    }
    return pos;
}

CEditNoteItem* NoteAt(CEditTrack& track, int index)
{
    // The cast is unchecked: callers must give the index of a note, such as 1, 4, 7 or 8 in
    // RichSong.
    return static_cast<CEditNoteItem*>(ItemAt(track, index));
}

std::unique_ptr<CIconObject> Singer(int language, int program)
{
    // The value packs the language above the program, so Singer(1, 2) gives 1 << 8 | 2 = 258. The
    // codes are also set one by one, and the ID string is what InsertSinger's test reads back.
    auto singer = std::make_unique<CIconSinger>(7, 1, language << 8 | program);
    singer->SetLanguageCode(language);
    singer->SetProgramCode(program);
    singer->SetIDString("Pasted singer");
    return singer;
}

std::unique_ptr<CIconObject> Mark(int dynamics)
{
    // A dynamics icon whose start dynamics is given by the caller, captioned "f".
    auto mark = std::make_unique<CIconDynamics>(5, 1, 1);
    mark->SetStartDynamics(dynamics);
    mark->SetCaption("f");
    return mark;
}

// Holds the copy and paste buffer that a case's prepare and run steps share. Create runs on
// construction so the buffer is usable from the first step, and each case builds a fresh Context
// so no buffer carries over between cases.
struct Context {
    CPexEventBuffer buffer;
    Context() { buffer.Create(); }
};

// The name labels failure messages. prepare sets marks or fills the buffer before the "before"
// snapshot is taken, and run performs the edit and returns 1 on success, with operations that
// return a position turned into 1 or 0.
struct Edit {
    const char* name;
    std::function<void(CEditTrack&, Context&)> prepare;
    std::function<int(CEditTrack&, Context&)> run;
};

// Prepare step for edits that need no marks or buffer.
void Nothing(CEditTrack&, Context&) {}

// Each operation that takes a with-undo flag, or runs inside an action its caller made.
const std::vector<Edit>& EditsWithUndo()
{
    // Built once, and every lambda captures nothing, so the list is shared across tests while each
    // entry still runs on a fresh RichSong. Entries passing 1 as the last argument let the
    // operation make its own undo action; those passing 0 build one with CreateUndoAction, save
    // the events into it, and commit it themselves.
    static const std::vector<Edit> edits = {
        {"InsertNote", Nothing, [](CEditTrack& t, Context&) { return t.InsertNote(600, 240, 70, 64, 1) ? 1 : 0; }},
        {"InsertIcon", Nothing, [](CEditTrack& t, Context&) { return t.InsertIcon(1000, 66, Mark(99), 1) ? 1 : 0; }},
        {"InsertSinger", Nothing, [](CEditTrack& t, Context&) { return t.InsertSinger(1440, Singer(0, 9), 1) ? 1 : 0; }},
        {"MoveNoteHeadIcon", Nothing, [](CEditTrack& t, Context&) { return t.MoveNoteHeadIcon(ItemAt(t, 2), ItemAt(t, 1), 0, 1); }},
        {"CopyNoteHeadIcon", Nothing, [](CEditTrack& t, Context&) { return t.MoveNoteHeadIcon(ItemAt(t, 8), ItemAt(t, 7), 1, 1); }},
        {"MoveVibratoIcon", Nothing,
         [](CEditTrack& t, Context&) {
             // The ratio is set before the move so the moved vibrato's length comes from it.
             t.SetVibratoLengthRatio(0.5);
             return t.MoveVibratoIcon(ItemAt(t, 7), ItemAt(t, 1), 0, 1);
         }},
        {"CopyVibratoIcon", Nothing, [](CEditTrack& t, Context&) { return t.MoveVibratoIcon(ItemAt(t, 2), ItemAt(t, 4), 1, 1); }},
        {"ShiftVibratoDelay", Nothing, [](CEditTrack& t, Context&) { return t.ShiftVibratoDelay(ItemAt(t, 1), 100, 1); }},
        {"ResizeVibratoEnd", Nothing, [](CEditTrack& t, Context&) { return t.ResizeVibrato(ItemAt(t, 4), -60, 1, 1); }},
        {"ResizeVibratoStart", Nothing, [](CEditTrack& t, Context&) { return t.ResizeVibrato(ItemAt(t, 1), 60, 0, 1); }},
        {"DeleteMarkedEvents",
         [](CEditTrack& t, Context&) {
             // Marks whole items 2 and 3 (note@480, mark@480) and parts of notes 1 and 7, namely a
             // head icon, lyric element 1 and phoneme 2, so one DeleteMarkedEvents call removes
             // both kinds at once.
             ItemAt(t, 2)->ModifyFlags(kFlagDelete, 0);
             ItemAt(t, 3)->ModifyFlags(kFlagDelete, 0);
             NoteAt(t, 1)->ModifyNoteHeadIconFlags(kFlagDelete, 0);
             NoteAt(t, 1)->ModifyLyricFlags(1, kFlagDelete, 0);
             NoteAt(t, 7)->ModifyPhonemeFlags(2, kFlagDelete, 0);
         },
         [](CEditTrack& t, Context&) { return t.DeleteMarkedEvents(1); }},
        {"DeleteMarkedSingers", [](CEditTrack& t, Context&) { ItemAt(t, 6)->ModifyFlags(kFlagDelete, 0); },
         [](CEditTrack& t, Context&) { return t.DeleteMarkedSingers(1); }},
        {"CutSelection",
         [](CEditTrack& t, Context&) {
             // Selects note@720 and crescendo@960.
             ItemAt(t, 4)->ModifyFlags(kFlagSelected, 0);
             ItemAt(t, 5)->ModifyFlags(kFlagSelected, 0);
         },
         [](CEditTrack& t, Context& c) { return t.CutSelection(&c.buffer, 1); }},
        {"CutSelectedNoteIcon", [](CEditTrack& t, Context&) { NoteAt(t, 7)->ModifyNoteHeadIconFlags(kFlagSelected, 0); },
         [](CEditTrack& t, Context& c) { return t.CutSelectedNoteIcon(&c.buffer); }},
        {"PasteEvents",
         [](CEditTrack& t, Context& c) {
             // Copies note@0 and mark@480; the paste puts them at 3000 with a note shift of 2, the
             // same argument that shifts note numbers in the paste test below.
             ItemAt(t, 1)->ModifyFlags(kFlagSelected, 0);
             ItemAt(t, 3)->ModifyFlags(kFlagSelected, 0);
             t.CopySelection(&c.buffer);
         },
         [](CEditTrack& t, Context& c) { return t.PasteEvents(3000, 2, &c.buffer, 1); }},
        {"PasteEventsInCallersAction",
         [](CEditTrack& t, Context& c) {
             // Copies note@480 and pastes it at 720 without an action of its own, inside the one
             // the caller made.
             ItemAt(t, 2)->ModifyFlags(kFlagSelected, 0);
             t.CopySelection(&c.buffer);
         },
         [](CEditTrack& t, Context& c) {
             // The events are saved into the action before the paste so that undo has the earlier
             // state to return to.
             auto action = t.CreateUndoAction(3);
             t.SaveEventsToUndoAction(action.get());
             // If the paste fails, && skips CommitEdit and the action is destroyed with the
             // lambda's scope.
             return t.PasteEvents(720, 0, &c.buffer, 0) && t.CommitEdit(std::move(action));
         }},
        {"PasteSingers",
         [](CEditTrack& t, Context& c) {
             // Copies singer@1440 so it can be pasted at 2000.
             ItemAt(t, 6)->ModifyFlags(kFlagSelected, 0);
             t.CopySelectedSingers(&c.buffer);
         },
         [](CEditTrack& t, Context& c) { return t.PasteSingers(2000, &c.buffer, 1); }},
        {"InsertEventsFromBuffer",
         [](CEditTrack& t, Context& c) {
             // Selects singer@1440, note@1440 and note@2000; both copy calls below write into the
             // same buffer.
             for (int i : {6, 7, 8}) {
                 ItemAt(t, i)->ModifyFlags(kFlagSelected, 0);
             }
             t.CopySelection(&c.buffer);
             t.CopySelectedSingers(&c.buffer);
         },
         [](CEditTrack& t, Context& c) {
             auto action = t.CreateUndoAction(3);
             t.SaveEventsToUndoAction(action.get());
             return t.InsertEventsFromBuffer(3840, 1200, &c.buffer, 0) && t.CommitEdit(std::move(action));
         }},
        {"DuplicateSelection",
         [](CEditTrack& t, Context&) {
             // Selects note@0 and note@480; the duplicates land 1920 clocks later, as the
             // duplicate test's offsets show, with -3 as the note shift.
             ItemAt(t, 1)->ModifyFlags(kFlagSelected, 0);
             ItemAt(t, 2)->ModifyFlags(kFlagSelected, 0);
         },
         [](CEditTrack& t, Context&) { return t.DuplicateSelection(1920, -3, 1); }},
        {"MoveMarkedItems",
         [](CEditTrack& t, Context&) {
             // Marks note@480, note@720 and crescendo@960; the move is 480 clocks with the note
             // numbers raised by 1.
             for (int i : {2, 4, 5}) {
                 ItemAt(t, i)->ModifyFlags(kFlagMove, 0);
             }
         },
         [](CEditTrack& t, Context&) { return t.MoveMarkedItems(480, 1, 1); }},
        {"ResizeMarkedItems",
         [](CEditTrack& t, Context&) {
             // Marks note@0, mark@480 and crescendo@960 for a resize of -300 on a 120 grid; the
             // mark's length is not editable, as the resize test shows.
             for (int i : {1, 3, 5}) {
                 ItemAt(t, i)->ModifyFlags(kFlagResize, 0);
             }
         },
         [](CEditTrack& t, Context&) { return t.ResizeMarkedItems(-300, 120, 1); }},
        {"ShiftMarkedNoteNumbers",
         [](CEditTrack& t, Context&) {
             // Marks note@480, mark@480 and singer@1440; the shift test below shows that singers
             // keep their level.
             for (int i : {2, 3, 6}) {
                 ItemAt(t, i)->ModifyFlags(kFlagMove, 0);
             }
         },
         [](CEditTrack& t, Context&) { return t.ShiftMarkedNoteNumbers(70, 1); }},
        {"MoveMarkedItemsWithBreakPoints",
         [](CEditTrack& t, Context&) {
             // Marks note@2000 for moving and selects the first point of one break point list and
             // the last point of another before the move.
             ItemAt(t, 8)->ModifyFlags(kFlagMove, 0);
             t.GetBreakPointList(21, 0)->front().flags = kFlagSelected;
             t.GetBreakPointList(5, 0)->back().flags = kFlagSelected;
         },
         [](CEditTrack& t, Context&) {
             // The action is passed as an lvalue: on success it is still held here and is
             // committed; the failure test relies on the call emptying it otherwise.
             auto action = t.CreateUndoAction(4);
             t.SaveEventsToUndoAction(action.get());
             return t.MoveMarkedItemsWithBreakPoints(240, 0, action) && t.CommitEdit(std::move(action));
         }},
    };
    return edits;
}

// Every edit gets its own fresh RichSong and Context, so the cases cannot affect one another.
TEST(EditOperations, EveryEditUndoesAndRedoesExactly)
{
    for (const Edit& edit : EditsWithUndo()) {
        TrackUnderTest t(RichSong());
        Context context;
        edit.prepare(t.track, context);
        // The marks an edit consumes are not part of any state it returns to.
        const std::string before = DumpTrack(t.track, 0xFF);
        ASSERT_EQ(edit.run(t.track, context), 1) << edit.name;
        const std::string after = DumpTrack(t.track, 0xFF);
        // Both dumps are compared from their first newline on, so the edit must change more than
        // the dump's first line.
        EXPECT_NE(after.substr(after.find('\n')), before.substr(before.find('\n'))) << edit.name << " changed the track";
        // The item list and the underlying event stream must still agree after the edit.
        EXPECT_EQ(CheckItemsMatchStream(t.track), "") << edit.name;
        ASSERT_EQ(t.track.CanUndo(), 1) << edit.name;
        // Two rounds show that undo and redo can repeat without the track drifting from either
        // snapshot.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(t.track.Undo(), 1) << edit.name;
            EXPECT_EQ(DumpTrack(t.track, 0xFF), before) << edit.name << " undo " << round;
            ASSERT_EQ(t.track.Redo(), 1) << edit.name;
            EXPECT_EQ(DumpTrack(t.track, 0xFF), after) << edit.name << " redo " << round;
        }
    }
}

TEST(EditOperations, FailuresChangeNothingAndLeaveNoAction)
{
    // Attaches a note view to the sequence, steps it twice and removes the entry it reached, so
    // the stream and the item list disagree before the edit runs.
    auto dropSecondNotesEvent = [](CEditTrack& t, Context&) {
        // The stream loses an event behind the item list's back.
        CCsqEventAnote view;
        view.Attach(t.GetSequenceObject());
        view.GetNext();
        view.GetNext();
        view.RemoveEntry();
    };
    // Returns a prepare step that sets the given flag on every kind of item.
    auto markAll = [](uint32_t flag) {
        return [flag](CEditTrack& t, Context&) { t.ModifyItemFlags(0, flag, 0, kItemAll); };
    };
    // Each case must return 0, leave the dump unchanged and record no undo action. The note-icon
    // cases use RichSong's own layout, and item 0 is the singer at clock 0.
    const std::vector<Edit> failures = {
        {"head icon from a note without one", Nothing,
         [](CEditTrack& t, Context&) { return t.MoveNoteHeadIcon(ItemAt(t, 2), ItemAt(t, 8), 0, 1); }},
        {"vibrato from a note without one", Nothing,
         [](CEditTrack& t, Context&) { return t.MoveVibratoIcon(ItemAt(t, 1), ItemAt(t, 2), 1, 1); }},
        {"vibrato delay without vibrato", Nothing, [](CEditTrack& t, Context&) { return t.ShiftVibratoDelay(ItemAt(t, 2), 10, 1); }},
        {"vibrato resize without vibrato", Nothing, [](CEditTrack& t, Context&) { return t.ResizeVibrato(ItemAt(t, 7), 10, 1, 1); }},
        {"note icon on a singer", Nothing, [](CEditTrack& t, Context&) { return t.ShiftVibratoDelay(ItemAt(t, 0), 10, 1); }},
        {"paste of singers only",
         [](CEditTrack& t, Context& c) {
             ItemAt(t, 6)->ModifyFlags(kFlagSelected, 0);
             t.CopySelectedSingers(&c.buffer);
         },
         [](CEditTrack& t, Context& c) { return t.PasteEvents(960, 0, &c.buffer, 1); }},
        {"paste of an empty buffer into singers", Nothing, [](CEditTrack& t, Context& c) { return t.PasteSingers(0, &c.buffer, 1); }},
        {"move of the singer at clock 0", markAll(kFlagMove), [](CEditTrack& t, Context&) { return t.MoveMarkedItems(480, 0, 1); }},
        {"move of a singer onto clock 0", [](CEditTrack& t, Context&) { ItemAt(t, 6)->ModifyFlags(kFlagMove, 0); },
         [](CEditTrack& t, Context&) { return t.MoveMarkedItems(-1440, 0, 1); }},
        {"move with breakpoints of a singer onto clock 0", [](CEditTrack& t, Context&) { ItemAt(t, 6)->ModifyFlags(kFlagMove, 0); },
         [](CEditTrack& t, Context&) {
             // From 1440, a move of -2000 would take the singer past clock 0; the action is made
             // here but never committed.
             auto action = t.CreateUndoAction(4);
             const int result = t.MoveMarkedItemsWithBreakPoints(-2000, 0, action);
             // Adds 10 while the action is still held, so the expected 0 needs both a failure and
             // an emptied action.
             return result + (action ? 10 : 0);
         }},
        {"resize without a grid", markAll(kFlagResize), [](CEditTrack& t, Context&) { return t.ResizeMarkedItems(100, 0, 1); }},
        {"delete over a broken stream",
         [=](CEditTrack& t, Context& c) {
             // Marks every note for deletion, then breaks the stream under them.
             t.ModifyItemFlags(0, kFlagDelete, 0, kItemNote);
             dropSecondNotesEvent(t, c);
         },
         [](CEditTrack& t, Context&) { return t.DeleteMarkedEvents(1); }},
        {"singer delete over a broken stream", dropSecondNotesEvent,
         [](CEditTrack& t, Context&) { return t.DeleteMarkedSingers(1); }},
        {"move over a broken stream",
         [=](CEditTrack& t, Context& c) {
             ItemAt(t, 8)->ModifyFlags(kFlagMove, 0);
             dropSecondNotesEvent(t, c);
         },
         [](CEditTrack& t, Context&) { return t.MoveMarkedItems(480, 0, 1); }},
        {"time insertion over a broken stream", dropSecondNotesEvent, [](CEditTrack& t, Context&) { return t.InsertTime(480, 480); }},
        {"time removal over a broken stream", dropSecondNotesEvent, [](CEditTrack& t, Context&) { return t.RemoveTime(480, 480); }},
    };
    // Each failure case runs on a fresh track, and the track's dump must match before and after.
    for (const Edit& edit : failures) {
        TrackUnderTest t(RichSong());
        Context context;
        edit.prepare(t.track, context);
        const std::string before = DumpTrack(t.track);
        EXPECT_EQ(edit.run(t.track, context), 0) << edit.name;
        EXPECT_EQ(DumpTrack(t.track), before) << edit.name;
        EXPECT_EQ(t.track.CanUndo(), 0) << edit.name;
    }
}

TEST(EditOperations, InsertNoteGoesAfterTheNotesAtItsClockWithTheSingersLyric)
{
    // Items: singer@0, singer@240, two notes at 480, then a note at 960.
    TrackBuilder b;
    b.Singer(0, 0).Singer(240, 1).Note({480, 240, 60}).Note({480, 120, 62}).Note({960, 240, 64});
    TrackUnderTest t(b.Build());
    // Clock 480, length 480, note 70, dynamics 80, with no undo. It must land after both notes at
    // 480 and before the note at 960, at index 4.
    POSITION pos = t.track.InsertNote(480, 480, 70, 80, 0);
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos, ItemAt(t.track, 4)) << "third of the notes at 480, before the note at 960";
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    auto* note = static_cast<CEditNoteItem*>(pos);
    EXPECT_EQ(note->GetNoteNumber(), 70u);
    EXPECT_EQ(note->GetDynamics(), 80u);
    EXPECT_EQ(note->GetLength(), 480u);
    ASSERT_TRUE(note->GetLyric());
    // The lyric is the default for language 1, the singer in effect from 240.
    EXPECT_EQ(note->GetLyric()->GetLyricString(0), CLyricObject::GetDefaultLyric(1)) << "the English singer's";
    // The track is marked modified even though no undo action was recorded.
    EXPECT_EQ(t.track.GetModified(), 1);
    EXPECT_EQ(t.track.CanUndo(), 0) << "without undo";
    // Overlapping the notes at 480, it is marked so.
    EXPECT_TRUE(note->GetAttribute() & kAttrOverlap);
}

TEST(EditOperations, InsertSingerReplacesTheSingerAtItsClock)
{
    TrackUnderTest t(RichSong());
    // Replaces singer@1440 in place rather than adding a third singer.
    POSITION pos = t.track.InsertSinger(1440, Singer(0, 9), 0);
    ASSERT_TRUE(pos);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    int singers = 0;
    // GetNextSinger advances p, so the loop ends once it becomes null; both singers keep the value
    // 100.
    for (POSITION p = t.track.GetFirstSingerPosition(); p;) {
        CEditSingerItem* singer = t.track.GetNextSinger(p);
        ++singers;
        EXPECT_EQ(singer->GetValue(), 100);
    }
    EXPECT_EQ(singers, 2);
    // The language at 1440 was 1 in RichSong and is now 0, taken from the new singer.
    EXPECT_EQ(t.track.GetLanguageAt(1440), 0);
    EXPECT_EQ(static_cast<CEditSingerItem*>(pos)->GetIconObject()->GetIDString(), "Pasted singer");
}

TEST(EditOperations, TheTrackLanguageFollowsItsSingerAtClockZero)
{
    // RichSong sings language 0 from clock 0 and language 1 from 1440. A reopened file takes
    // the language of the singer at clock 0: the editor's track keeps it so through edits,
    // undo and redo.
    struct Case {
        const char* name;
        std::function<int(CEditTrack&)> edit;
        // Each case starts from a fresh RichSong, so all of them begin at language 0.
        int language;  // after the edit; undo gives 0 again
    };
    const std::vector<Case> cases = {
        {"the other language at 0", [](CEditTrack& t) { return t.InsertSinger(0, Singer(1, 2), 1) ? 1 : 0; }, 1},
        {"the same language at 0", [](CEditTrack& t) { return t.InsertSinger(0, Singer(0, 4), 1) ? 1 : 0; }, 0},
        {"the other language later", [](CEditTrack& t) { return t.InsertSinger(480, Singer(1, 2), 1) ? 1 : 0; }, 0},
        {"the singer at 0 deleted",
         [](CEditTrack& t) {
             ItemAt(t, 0)->ModifyFlags(kFlagDelete, 0);
             return t.DeleteMarkedSingers(1);
         },
         0},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case's name.
        SCOPED_TRACE(c.name);
        TrackUnderTest t(RichSong());
        ASSERT_EQ(t.track.GetInitialLanguage(), 0);
        ASSERT_EQ(c.edit(t.track), 1);
        EXPECT_EQ(t.track.GetInitialLanguage(), c.language);
        ASSERT_EQ(t.track.Undo(), 1);
        EXPECT_EQ(t.track.GetInitialLanguage(), 0);
        ASSERT_EQ(t.track.Redo(), 1);
        EXPECT_EQ(t.track.GetInitialLanguage(), c.language);
    }
}

TEST(EditOperations, PasteMovesTheBufferToTheClockAndShiftsNotes)
{
    TrackBuilder source;
    // Source items: note@480 with number 70, a dynamics icon at 720, and note@960 with number 50.
    source.Note({480, 240, 70}).Dynamics(720, 1, 0, 64).Note({960, 240, 50});
    TrackUnderTest from(source.Build());
    from.track.SelectAll(1);
    CPexEventBuffer buffer;
    buffer.Create();
    ASSERT_EQ(from.track.CopySelection(&buffer), 1);

    TrackBuilder target;
    target.Singer(0, 0).Note({1920, 480, 40});
    TrackUnderTest t(target.Build());
    // The buffer's first event at 480 lands at 1920, so every clock gains 1440: 720 becomes 2160
    // and 960 becomes 2400. A shift of 66 takes 70 to 136, clamped to 127, and 50 to 116.
    ASSERT_EQ(t.track.PasteEvents(1920, 66, &buffer, 1), 1);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    // The pasted note goes after the target's own note at 1920, and only pasted items carry the
    // selection flag.
    struct Expected {
        uint32_t type, clock, noteNumber, flags;
    };
    // Expected items in list order: the target's singer and note, then the three pasted items.
    const Expected expected[] = {
        {kItemSinger, 0, 100, 0},        {kItemNote, 1920, 40, 0},           {kItemNote, 1920, 127, kFlagSelected},
        {kItemIcon, 2160, 127, kFlagSelected}, {kItemNote, 2400, 116, kFlagSelected},
    };
    ASSERT_EQ(t.track.GetItemCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        CEditItem* item = ItemAt(t.track, static_cast<int>(i));
        EXPECT_EQ(item->GetType(), expected[i].type) << i;
        EXPECT_EQ(item->GetClock(), expected[i].clock) << i;
        EXPECT_EQ(item->GetNoteNumber(), expected[i].noteNumber) << i;
        EXPECT_EQ(item->GetFlags(), expected[i].flags) << i << ": pasted items come selected";
    }
    EXPECT_EQ(t.track.CanUndo(), 1);
}

// The track holds a singer at 0 and a note at 960 with number 60.
TEST(EditOperations, MovesReachClockZero)
{
    TrackBuilder b;
    b.Singer(0, 0).Note({960, 240, 60});
    TrackUnderTest t(b.Build());
    ItemAt(t.track, 1)->ModifyFlags(kFlagMove, 0);
    // 960 - 1200 would be -240, so the clock stops at 0, while the note number still rises by 2 to
    // 62.
    ASSERT_EQ(t.track.MoveMarkedItems(-1200, 2, 1), 1);
    EXPECT_EQ(ItemAt(t.track, 1)->GetClock(), 0u);
    EXPECT_EQ(ItemAt(t.track, 1)->GetNoteNumber(), 62u);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
}

TEST(EditOperations, ResizeRoundsToTheNearestGridStep)
{
    struct Case {
        int32_t delta;
        uint32_t grid;
        uint32_t length;
    };
    // New length is 480 + delta, rounded to the nearest grid step with ties going up and never
    // below one step: 580 becomes 480, 610 becomes 720, 80 becomes 0 and then 240, 600 is a tie
    // and becomes 720, and 0 on grid 1 becomes 1.
    const Case cases[] = {{100, 240, 480}, {130, 240, 720}, {-400, 240, 240}, {120, 240, 720}, {0, 1, 480}, {-480, 1, 1}};
    for (const Case& c : cases) {
        TrackBuilder b;
        // A note of 480 that carries a vibrato, since the check below reads its icon, then a
        // crescendo at 480 of length 480 and a mark at 960.
        b.Note({0, 480, 60, {"a"}, 0, 0, true}).Dynamics(480, 2, 480).Dynamics(960, 1, 0);
        TrackUnderTest t(b.Build());
        // Every item is marked, so the crescendo and the mark face the same resize as the note.
        t.track.ModifyItemFlags(0, kFlagResize, 0, kItemAll);
        ASSERT_EQ(t.track.ResizeMarkedItems(c.delta, c.grid, 0), 1);
        EXPECT_EQ(ItemAt(t.track, 0)->GetLength(), c.length) << c.delta << '/' << c.grid;
        EXPECT_EQ(ItemAt(t.track, 1)->GetLength(), c.length) << "a crescendo's length is editable";
        EXPECT_EQ(ItemAt(t.track, 2)->GetLength(), 0u) << "a mark's is not";
        // The vibrato still fits the note.
        CEditNoteItem* note = NoteAt(t.track, 0);
        // Delay plus vibrato length must stay within the note's new length.
        EXPECT_LE(note->GetVibratoDelay() + note->GetVibratoIcon()->GetIconObject()->GetLength(), c.length);
    }
}

TEST(EditOperations, VibratoEditsStayInsideTheNote)
{
    struct Case {
        const char* what;
        std::function<int(CEditTrack&, POSITION)> run;
        int32_t delay;
        uint32_t length;
    };
    // The note: 480 ticks, vibrato 240 ticks from 120.
    const Case cases[] = {
        {"delay beyond the end", [](CEditTrack& t, POSITION p) { return t.ShiftVibratoDelay(p, 400, 0); }, 0, 240},
        {"delay below 0", [](CEditTrack& t, POSITION p) { return t.ShiftVibratoDelay(p, -200, 0); }, 0, 240},
        {"delay pushing the end out", [](CEditTrack& t, POSITION p) { return t.ShiftVibratoDelay(p, 200, 0); }, 320, 160},
        {"end longer than the note", [](CEditTrack& t, POSITION p) { return t.ResizeVibrato(p, 500, 1, 0); }, 120, 360},
        {"end shorter than nothing", [](CEditTrack& t, POSITION p) { return t.ResizeVibrato(p, -500, 1, 0); }, 120, 1},
        {"start later", [](CEditTrack& t, POSITION p) { return t.ResizeVibrato(p, 60, 0, 0); }, 180, 180},
        {"start before the note", [](CEditTrack& t, POSITION p) { return t.ResizeVibrato(p, -200, 0, 0); }, 0, 440},
        {"ratio", [](CEditTrack& t, POSITION p) {
             // A quarter of 480 is 120, so the delay becomes 360 and the vibrato ends with the
             // note.
             t.SetVibratoLengthRatio(0.25);
             return t.ApplyVibratoLengthRatio(static_cast<CEditNoteItem*>(p));
         }, 360, 120},
        {"ratio 0 takes the whole note", [](CEditTrack& t, POSITION p) { return t.ApplyVibratoLengthRatio(static_cast<CEditNoteItem*>(p)); }, 0, 480},
    };
    for (const Case& c : cases) {
        TrackBuilder b;
        // The last field is the vibrato delay of 120 named in the comment above.
        b.Note({0, 480, 60, {"a"}, 0, 0, true, 120});
        TrackUnderTest t(b.Build());
        POSITION pos = t.track.GetFirstNotePosition();
        ASSERT_EQ(c.run(t.track, pos), 1) << c.what;
        CEditNoteItem* note = NoteAt(t.track, 0);
        EXPECT_EQ(note->GetVibratoDelay(), c.delay) << c.what;
        // The note's delay and its icon's delay must agree.
        EXPECT_EQ(note->GetVibratoIcon()->GetDelay(), static_cast<uint32_t>(c.delay)) << c.what;
        EXPECT_EQ(note->GetVibratoIcon()->GetIconObject()->GetLength(), c.length) << c.what;
    }
}

TEST(EditOperations, DeletingMarkedPartsKeepsTheNote)
{
    TrackUnderTest t(RichSong());
    // Marks only the head icon of note@0, not the note itself.
    NoteAt(t.track, 1)->ModifyNoteHeadIconFlags(kFlagDelete, 0);
    ASSERT_EQ(t.track.DeleteMarkedEvents(0), 1);
    // The item count stays at RichSong's 10, and the head's handle is cleared along with the icon.
    EXPECT_EQ(t.track.GetItemCount(), 10u);
    CEditNoteItem* note = NoteAt(t.track, 1);
    EXPECT_FALSE(note->GetNoteHeadIcon());
    EXPECT_EQ(note->GetNoteHeadIconHandle(), 0u);
    EXPECT_TRUE(note->GetNoteTailIcon());
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
}

TEST(EditOperations, CuttingASelectedNoteIconCutsTheIconAlone)
{
    TrackUnderTest t(RichSong());
    // Only the icon is selected, so the note stays and the count remains 10.
    NoteAt(t.track, 7)->ModifyNoteHeadIconFlags(kFlagSelected, 0);
    CPexEventBuffer buffer;
    buffer.Create();
    ASSERT_EQ(t.track.CutSelectedNoteIcon(&buffer), 1);
    EXPECT_EQ(t.track.GetItemCount(), 10u);
    EXPECT_FALSE(NoteAt(t.track, 7)->GetNoteHeadIcon());
    EXPECT_TRUE(NoteAt(t.track, 7)->GetNoteTailIcon());
    // What was cut pastes back.
    ASSERT_EQ(t.track.PasteNoteIcon(ItemAt(t.track, 7), &buffer), 1);
    ASSERT_TRUE(NoteAt(t.track, 7)->GetNoteHeadIcon());
    EXPECT_EQ(NoteAt(t.track, 7)->GetNoteHeadIcon()->GetIconObject()->GetIDString(), "head");
}

TEST(EditOperations, CuttingANoteIconOfASelectedNoteCutsTheNote)
{
    TrackUnderTest t(RichSong());
    CEditNoteItem* note = NoteAt(t.track, 7);
    // With the note itself selected, the cut takes the whole note: the count falls to 9, the
    // buffer holds one entry, and the cut can be undone.
    note->ModifyFlags(kFlagSelected, 0);
    note->ModifyNoteHeadIconFlags(kFlagSelected, 0);
    CPexEventBuffer buffer;
    buffer.Create();
    ASSERT_EQ(t.track.CutSelectedNoteIcon(&buffer), 1);
    EXPECT_EQ(t.track.GetItemCount(), 9u);
    EXPECT_EQ(buffer.GetEntryCount(), 1u);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    EXPECT_EQ(t.track.CanUndo(), 1);
}

TEST(EditOperations, ANoteIconPastesOntoAnotherNote)
{
    TrackUnderTest t(RichSong());
    CPexEventBuffer buffer;
    buffer.Create();
    // The head of the note at 1440 onto the note at 2000, which has none.
    NoteAt(t.track, 7)->ModifyNoteHeadIconFlags(kFlagSelected, 0);
    // Copies the head of note@1440 and pastes it onto note@2000.
    ASSERT_EQ(t.track.CopySelectedNoteIcon(&buffer), 1);
    ASSERT_EQ(t.track.PasteNoteIcon(ItemAt(t.track, 8), &buffer), 1);
    CEditNoteItem* target = NoteAt(t.track, 8);
    ASSERT_TRUE(target->GetNoteHeadIcon());
    // The target gets its own icon object, not the source's, and it arrives selected.
    EXPECT_NE(target->GetNoteHeadIcon()->GetIconObject(), NoteAt(t.track, 7)->GetNoteHeadIcon()->GetIconObject());
    EXPECT_EQ(target->GetNoteHeadIcon()->GetIconObject()->GetIDString(), "head");
    EXPECT_EQ(target->GetNoteHeadIconFlags(kFlagSelected), kFlagSelected);
    // A vibrato onto a note that has one: its object stays and takes the parameters; the
    // length follows the ratio.
    NoteAt(t.track, 7)->ModifyNoteHeadIconFlags(0, kFlagSelected);
    NoteAt(t.track, 4)->ModifyVibratoIconFlags(kFlagSelected, 0);
    ASSERT_EQ(t.track.CopySelectedNoteIcon(&buffer), 1);
    // The ratio of 0.5 sets the pasted length: 240, with delay 240, so the vibrato ends 480 ticks
    // after the note's start.
    t.track.SetVibratoLengthRatio(0.5);
    // Saved before the paste to show the object stays the same and only its parameters change.
    CIconObject* kept = NoteAt(t.track, 1)->GetVibratoIcon()->GetIconObject();
    ASSERT_EQ(t.track.PasteNoteIcon(ItemAt(t.track, 1), &buffer), 1);
    CEditNoteItem* first = NoteAt(t.track, 1);
    EXPECT_EQ(first->GetVibratoIcon()->GetIconObject(), kept);
    EXPECT_EQ(static_cast<CIconVibrato*>(kept)->GetStartDepth(),
              static_cast<CIconVibrato*>(NoteAt(t.track, 4)->GetVibratoIcon()->GetIconObject())->GetStartDepth());
    EXPECT_EQ(kept->GetLength(), 240u);
    EXPECT_EQ(first->GetVibratoDelay(), 240);
    // Nothing selected in the buffer: nothing happens.
    buffer.RemoveAll();
    // With an empty buffer, pasting onto a note still returns 1, while pasting onto the singer at
    // index 0 returns 0.
    EXPECT_EQ(t.track.PasteNoteIcon(ItemAt(t.track, 1), &buffer), 1);
    EXPECT_EQ(t.track.PasteNoteIcon(ItemAt(t.track, 0), &buffer), 0) << "not a note";
}

// A phoneme typed after a partial deletion survives the next deletion on the track.
TEST(EditOperations, PhonemeMarksGoWithTheDeletion)
{
    TrackBuilder b;
    b.Singer(0, 0).Note({0, 480, 60, {"ka", "ra", "su"}}).Note({480, 240, 62});
    TrackUnderTest t(b.Build());
    CEditNoteItem* note = NoteAt(t.track, 1);
    // Marks phonemes 1 and 2 of the three-element note.
    note->ModifyPhonemeFlags(1, kFlagDelete, 0);
    note->ModifyPhonemeFlags(2, kFlagDelete, 0);
    ASSERT_EQ(t.track.DeleteMarkedEvents(1), 1);
    CEditLyric* lyric = note->GetLyric();
    // Deleting phonemes keeps all three elements: phoneme 2 falls back to language 0's default,
    // and no delete flag is left behind.
    ASSERT_EQ(lyric->GetElementCount(), 3);
    EXPECT_EQ(lyric->GetPhonemeString(2), CLyricObject::GetDefaultPhoneme(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lyric->GetPhonemeFlags(i, kFlagDelete), 0u) << i;
    }
    // A phoneme typed after the deletion must not be lost when the following note at 480 is
    // deleted next.
    ASSERT_EQ(lyric->SetElementPhoneme(2, "s M", 0), 1);
    ItemAt(t.track, 2)->ModifyFlags(kFlagDelete, 0);
    ASSERT_EQ(t.track.DeleteMarkedEvents(1), 1);
    EXPECT_EQ(t.track.GetItemCount(), 2u);
    EXPECT_EQ(NoteAt(t.track, 1)->GetLyric()->GetPhonemeString(2), "s M");
}

TEST(EditOperations, MarkedLyricElementsAreRemoved)
{
    TrackBuilder b;
    b.Singer(0, 0).Note({0, 480, 60, {"ka", "ra", "su"}}).Note({480, 240, 62, {"la"}});
    TrackUnderTest t(b.Build());
    // Marks elements 0 and 2 of the first note and the only element of the second.
    NoteAt(t.track, 1)->ModifyLyricFlags(0, kFlagDelete, 0);
    NoteAt(t.track, 1)->ModifyLyricFlags(2, kFlagDelete, 0);
    NoteAt(t.track, 2)->ModifyLyricFlags(0, kFlagDelete, 0);
    ASSERT_EQ(t.track.DeleteMarkedEvents(0), 1);
    CEditLyric* three = NoteAt(t.track, 1)->GetLyric();
    // Only "ra" is left of the three; the one-element note keeps a single default lyric instead of
    // becoming empty.
    ASSERT_EQ(three->GetElementCount(), 1);
    EXPECT_EQ(three->GetLyricString(0), "ra");
    CEditLyric* one = NoteAt(t.track, 2)->GetLyric();
    ASSERT_EQ(one->GetElementCount(), 1);
    EXPECT_EQ(one->GetLyricString(0), CLyricObject::GetDefaultLyric(0)) << "the last element becomes the default";
}

TEST(EditOperations, TheSingerAtClockZeroIsNeverDeleted)
{
    TrackUnderTest t(RichSong());
    // Marks every singer for deletion.
    t.track.ModifyItemFlags(0, kFlagDelete, 0, kItemSinger);
    // It returns 1 after removing singer@1440, while the singer at 0 remains; lookup at 3000 then
    // finds the one at 0.
    ASSERT_EQ(t.track.DeleteMarkedSingers(0), 1);
    ASSERT_TRUE(t.track.FindSingerAt(0));
    EXPECT_EQ(t.track.FindSingerAt(3000)->GetClock(), 0u);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
}

TEST(EditOperations, SingersPasteBeforeTheEventsAtTheirClock)
{
    TrackUnderTest t(RichSong());
    CPexEventBuffer buffer;
    buffer.Create();
    ItemAt(t.track, 6)->ModifyFlags(kFlagSelected, 0);
    ASSERT_EQ(t.track.CopySelectedSingers(&buffer), 1);
    // The pasted singer takes index 8, ahead of note@2000 at the same clock.
    ASSERT_EQ(t.track.PasteSingers(2000, &buffer, 0), 1);
    CEditItem* pasted = ItemAt(t.track, 8);
    EXPECT_EQ(pasted->GetType(), kItemSinger);
    EXPECT_EQ(pasted->GetClock(), 2000u);
    EXPECT_EQ(static_cast<CEditSingerItem*>(pasted)->GetValue(), 100) << "the description's value";
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    // Pasting again at the same clock replaces it.
    ASSERT_EQ(t.track.PasteSingers(2000, &buffer, 0), 1);
    EXPECT_EQ(t.track.GetItemCount(), 11u);
}

TEST(EditOperations, DuplicatesLandAtTheOffsetSelected)
{
    TrackUnderTest t(RichSong());
    ItemAt(t.track, 4)->ModifyFlags(kFlagSelected, 0);
    ItemAt(t.track, 5)->ModifyFlags(kFlagSelected, 0);
    // Selects note@720 and crescendo@960 and offsets the copies by 2400, to 3120 and 3360, giving
    // 12 items.
    ASSERT_EQ(t.track.DuplicateSelection(2400, 0, 0), 1);
    EXPECT_EQ(t.track.GetItemCount(), 12u);
    int selected = 0;
    for (POSITION pos = t.track.GetFirstItemPosition(kItemAll); pos;) {
        CEditItem* item = t.track.GetNextItem(pos, kItemAll);
        if (item->GetFlags(kFlagSelected)) {
            ++selected;
            EXPECT_TRUE(item->GetClock() == 720 || item->GetClock() == 960 || item->GetClock() == 3120 ||
                        item->GetClock() == 3360)
                << item->GetClock();
        }
    }
    // The originals stay selected and the copies are selected as well, so four items in all.
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    t.track.SelectAll(0);
    // With nothing selected, duplication fails and returns 0.
    EXPECT_EQ(t.track.DuplicateSelection(480, 0, 0), 0) << "nothing selected";
}

TEST(EditOperations, NoteNumberShiftsClampAndLeaveSingers)
{
    TrackUnderTest t(RichSong());
    for (int i : {2, 3, 6}) {
        ItemAt(t.track, i)->ModifyFlags(kFlagMove, 0);
    }
    // A shift of -100 takes the note and the icon down to 0, while the singer keeps its 100.
    ASSERT_EQ(t.track.ShiftMarkedNoteNumbers(-100, 0), 1);
    EXPECT_EQ(ItemAt(t.track, 2)->GetNoteNumber(), 0u);
    EXPECT_EQ(ItemAt(t.track, 3)->GetNoteNumber(), 0u) << "an icon's vertical position";
    EXPECT_EQ(ItemAt(t.track, 6)->GetNoteNumber(), 100u) << "a singer's level stays";
    // Values are clamped to the range 0 to 127.
    EXPECT_EQ(CEditTrack::ClampMidiValue(128), 127);
    EXPECT_EQ(CEditTrack::ClampMidiValue(-1), 0);
}

}  // namespace
