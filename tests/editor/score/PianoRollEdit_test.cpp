// The piano roll's editing: gestures with scripted input (each completed edit one undo step that
// gives back the exact track), the pencil's result, the automatic vibrato's fit, selection by
// clicks, Shift, bands and Tab, deletion, the clipboard and overlap removal.
#include <gtest/gtest.h>

#include "../model/TrackFixture.h"
#include "RollFixture.h"
#include "RulerTest.h"
#include "editor/model/LocalClipboard.h"
#include "editor/model/PexBufferFactory.h"

using namespace cxtest;

namespace {

constexpr int kCtrl = CPianoRoll::kCtrl;
constexpr int kShift = CPianoRoll::kShift;

// m_beeps comes from RulerTest; each test gets a fresh rig scrolled to the song top, with scripted
// input for the gestures.
class PianoRollEditTest : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        r = std::make_unique<RollRig>();
        r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop);
        r->roll.SetVerticalScroll(500);  // note 77 at the top, 38 at the bottom
        r->owner.input = &input;
    }
    void TearDown() override
    {
        r.reset();
        RulerTest::TearDown();
    }
    // Three notes a bar apart on rows 60, 62, 64, with lyrics; the track is current.
    CEditTrack* ThreeNotes()
    {
        TrackBuilder b;
        // The notes are 480 clocks long, each at the start of a bar, with 2, 1 and 3 lyric
        // elements.
        b.Note({kTop, 480, 60, {"ka", "ra"}, 1, 0, true, 0})
            .Note({kTop + 1920, 480, 62, {"su"}})
            .Note({kTop + 3840, 480, 64, {"mi", "re", "do"}});
        return r->AddTrack(b);
    }
    CEditNoteItem* NoteAt(int index)
    {
        // Counted on the roll's current track, from 0.
        POSITION pos = r->roll.GetCurrentTrack()->GetFirstNotePosition();
        CEditNoteItem* note = nullptr;
        for (int i = 0; i <= index; ++i) note = r->roll.GetCurrentTrack()->GetNextNote(pos);
        return note;
    }
    // Body point of a note.
    QPoint Body(CEditNoteItem* note, int dx = 20) { return r->roll.ItemRect(note).topLeft() + QPoint(dx, 3); }
    // (clock, row) pairs in the track's note order, for comparing positions after an edit.
    std::vector<std::pair<uint32_t, uint32_t>> Notes()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        POSITION pos = r->roll.GetCurrentTrack()->GetFirstNotePosition();
        while (CEditNoteItem* n = r->roll.GetCurrentTrack()->GetNextNote(pos)) out.emplace_back(n->GetClock(), n->GetNoteNumber());
        return out;
    }
    // The width of one 1920-clock bar at the roll's zoom.
    int BarPixels() { return r->roll.ClockToX(kTop + 1920) - r->roll.ClockToX(kTop); }
    // Undoing the last edit gives back the dump taken before it.
    void ExpectUndoGivesBack(const std::string& before)
    {
        CEditTrack& track = *r->roll.GetCurrentTrack();
        ASSERT_TRUE(track.CanUndo());
        ASSERT_TRUE(track.Undo());
        EXPECT_EQ(DumpTrack(track, 0), before);
        EXPECT_EQ(CheckItemsMatchStream(track), "");
    }

    CScriptedInput input;
    std::unique_ptr<RollRig> r;
};

}  // namespace

TEST_F(PianoRollEditTest, MoveByABarAndTwoRowsIsOneUndoStep)
{
    CEditTrack* track = ThreeNotes();
    const std::string before = DumpTrack(*track, 0);
    const QPoint press = Body(NoteAt(0));
    // The 5-pixel move starts the drag; the second puts the pointer a bar right and 20 pixels up,
    // two rows at this scroll, so note 0 lands on note 1's clock and row.
    input.Move(press + QPoint(5, 0)).Move(press + QPoint(BarPixels(), -20)).Release(press + QPoint(BarPixels(), -20));
    EXPECT_EQ(r->roll.OnLButtonDown(0, press), CPianoRoll::kResultEdited);
    const auto notes = Notes();
    // The moved note and note 1 now coincide; a move does not remove overlaps.
    EXPECT_EQ(notes[0], std::make_pair(kTop + 1920, 62u));
    EXPECT_EQ(notes[1], std::make_pair(kTop + 1920, 62u));
    ExpectUndoGivesBack(before);
}

TEST_F(PianoRollEditTest, CtrlAtTheReleaseCopies)
{
    CEditTrack* track = ThreeNotes();
    const std::string before = DumpTrack(*track, 0);
    const QPoint press = Body(NoteAt(2));
    const QPoint to = press + QPoint(BarPixels(), 0);
    // Ctrl goes down after the move and before the release, which is what makes this a copy.
    input.Move(press + QPoint(5, 0)).Move(to).CtrlDown().Release(to);
    EXPECT_EQ(r->roll.OnLButtonDown(0, press), CPianoRoll::kResultEdited);
    ASSERT_EQ(Notes().size(), 4u);
    // Note 2 one bar later: kTop + 3840 + 1920.
    EXPECT_EQ(Notes()[3], std::make_pair(kTop + 5760, 64u));
    // The copy is the selection; the source is not.
    EXPECT_FALSE(NoteAt(2)->GetFlags(kFlagSelected));
    EXPECT_TRUE(NoteAt(3)->GetFlags(kFlagSelected));
    ExpectUndoGivesBack(before);
}

TEST_F(PianoRollEditTest, CtrlAtThePressOnlyMoves)
{
    ThreeNotes();
    const QPoint press = Body(NoteAt(2));
    const QPoint to = press + QPoint(BarPixels(), 0);
    // Ctrl is held at the press but let go before the release, so the edit is a plain move and the
    // count stays 3.
    input.Move(press + QPoint(5, 0)).Move(to).CtrlUp().Release(to);
    EXPECT_EQ(r->roll.OnLButtonDown(kCtrl, press), CPianoRoll::kResultEdited);
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_EQ(Notes()[2], std::make_pair(kTop + 5760, 64u));
}

TEST_F(PianoRollEditTest, ZeroMoveAndClicksChangeNothing)
{
    CEditTrack* track = ThreeNotes();
    const std::string before = DumpTrack(*track, 0);
    const QPoint press = Body(NoteAt(1));
    // The pointer goes out 6 pixels and back to an offset of one pixel each way, too little to
    // change clock or row, so no edit and no undo step.
    input.Move(press + QPoint(6, 0)).Move(press + QPoint(1, 1)).Release(press + QPoint(1, 1));
    EXPECT_EQ(r->roll.OnLButtonDown(0, press), CPianoRoll::kResultNone);
    EXPECT_EQ(DumpTrack(*track, 0), before);
    EXPECT_FALSE(track->CanUndo());
    // A click without a hold or a move selects only.
    input.Release(press);
    EXPECT_EQ(r->roll.OnLButtonDown(0, Body(NoteAt(0))), CPianoRoll::kResultSelection);
    EXPECT_TRUE(NoteAt(0)->GetFlags(kFlagSelected));
    EXPECT_FALSE(NoteAt(1)->GetFlags(kFlagSelected));
    // Escape cancels a started move.
    input.Move(press + QPoint(5, 0)).Move(press + QPoint(BarPixels(), 0)).Escape();
    EXPECT_EQ(r->roll.OnLButtonDown(0, press), CPianoRoll::kResultNone);
    EXPECT_EQ(DumpTrack(*track, 0), before);
}

TEST_F(PianoRollEditTest, ResizeByGridSteps)
{
    CEditTrack* track = ThreeNotes();
    const std::string before = DumpTrack(*track, 0);
    const QRect rect = r->roll.ItemRect(NoteAt(0));
    const QPoint edge(rect.right() - 1, rect.top() + 3);
    const int grid = r->roll.ClockToX(kTop + 60) - r->roll.ClockToX(kTop);  // 12 pixels
    // The edge moves two steps and 3 pixels: 480 + 2 × 60 = 600, and the 3 pixels short of a third
    // step are dropped.
    input.Move(edge + QPoint(5, 0)).Move(edge + QPoint(2 * grid + 3, 0)).Release(edge + QPoint(2 * grid + 3, 0));
    EXPECT_EQ(r->roll.OnLButtonDown(0, edge), CPianoRoll::kResultEdited);
    EXPECT_EQ(NoteAt(0)->GetLength(), 600u);
    ExpectUndoGivesBack(before);
    // Never shorter than one grid step.
    input.Move(edge + QPoint(-5, 0)).Move(edge + QPoint(-500, 0)).Release(edge + QPoint(-500, 0));
    // After the undo the note is 480 long again; 500 pixels left would go below zero, so the
    // length stops at one step of 60.
    EXPECT_EQ(r->roll.OnLButtonDown(0, edge), CPianoRoll::kResultEdited);
    EXPECT_EQ(NoteAt(0)->GetLength(), 60u);
}

TEST_F(PianoRollEditTest, RubberBandSelectsWhatItMeets)
{
    ThreeNotes();
    // The band runs from kTop + 10 on row 66 to a bar and 100 clocks later on row 59, taking in
    // notes 0 and 1 (rows 60, 62) but not note 2 at kTop + 3840.
    const QPoint from = r->At(kTop + 10, 66, 0);
    const QPoint to = r->At(kTop + 1920 + 100, 59);
    input.Move(from + QPoint(5, 5)).Move(to).Release(to);
    EXPECT_EQ(r->roll.OnLButtonDown(0, from), CPianoRoll::kResultSelection);
    SelectionCounts c;
    r->roll.GetSelectionCounts(&c);
    EXPECT_EQ(c.notes, 2);
    EXPECT_FALSE(NoteAt(2)->GetFlags(kFlagSelected));
    EXPECT_EQ(c.lyrics, 3);  // the labels of both notes lie in the band
    // An empty band over nothing: nothing selected, and the former selection is gone.
    const QPoint empty = r->At(kTop + 6000, 45);
    input.Move(empty + QPoint(5, 5)).Move(empty + QPoint(40, 20)).Release(empty + QPoint(40, 20));
    // This band still reports a selection change because it cleared the old selection.
    EXPECT_EQ(r->roll.OnLButtonDown(0, empty), CPianoRoll::kResultSelection);
    EXPECT_EQ(r->roll.GetSelectionCounts(nullptr), 0);
    input.Move(empty + QPoint(5, 5)).Move(empty + QPoint(40, 20)).Release(empty + QPoint(40, 20));
    // The same band again has nothing to clear, so the result is none.
    EXPECT_EQ(r->roll.OnLButtonDown(0, empty), CPianoRoll::kResultNone);
}

TEST_F(PianoRollEditTest, TimeBandSnapsToTheGrid)
{
    ThreeNotes();
    const QPoint from = r->At(kTop + 100, 45);
    const QPoint to = r->At(kTop + 1000, 45);
    input.Move(from + QPoint(5, 5)).Move(to).Release(to);
    // Ctrl turns the band into a time selection handed to the owner.
    EXPECT_EQ(r->roll.OnLButtonDown(kCtrl, from), CPianoRoll::kResultTimeSelection);
    ASSERT_EQ(r->owner.timeSelections.size(), 1u);
    // The start snaps down and the end up to 60-clock steps: 100 becomes 60, 1000 becomes 1020.
    EXPECT_EQ(r->owner.timeSelections[0], std::make_pair(kTop + 60, kTop + 1020));
    // Not before the song top.
    r->rig.ruler.m_scrollPos = 0;
    r->rig.ruler.SetTimeRange(0, 0);
    input.Move(r->At(100, 45) + QPoint(5, 5)).Release(r->At(300, 45));
    EXPECT_NE(r->roll.OnLButtonDown(kCtrl, r->At(100, 45)), CPianoRoll::kResultTimeSelection);
}

TEST_F(PianoRollEditTest, ShiftExtendsBetweenLyricElements)
{
    ThreeNotes();
    auto* third = NoteAt(2);
    const CPianoRoll::NoteLayout l = r->roll.LayoutNote(r->roll.ItemRect(third));
    const QRect e0 = r->roll.LyricLabelRect(third, l, 0);
    const QRect e2 = r->roll.LyricLabelRect(third, l, 2);
    EXPECT_EQ(r->roll.OnLButtonDown(0, e0.center()), CPianoRoll::kResultSelection);
    // Shift-click extends from element 0 to element 2, taking element 1 between them.
    EXPECT_EQ(r->roll.OnLButtonDown(kShift, e2.center()), CPianoRoll::kResultSelection);
    CEditLyric* lyric = third->GetLyric();
    EXPECT_TRUE(lyric->GetLyricFlags(0, kFlagSelected));
    EXPECT_TRUE(lyric->GetLyricFlags(1, kFlagSelected));
    EXPECT_TRUE(lyric->GetLyricFlags(2, kFlagSelected));
    SelectionCounts c;
    EXPECT_EQ(r->roll.GetSelectionCounts(&c), 3);
    // The note itself is not selected, so all three are counted as parts of unselected notes.
    EXPECT_EQ(c.partsOfUnselectedNotes, 3);
    // Between notes: from the first note's element on to the last note's.
    auto* first = NoteAt(0);
    const QRect f1 = r->roll.LyricLabelRect(first, r->roll.LayoutNote(r->roll.ItemRect(first)), 1);
    EXPECT_EQ(r->roll.OnLButtonDown(0, f1.center()), CPianoRoll::kResultSelection);
    EXPECT_EQ(r->roll.OnLButtonDown(kShift, e0.center()), CPianoRoll::kResultSelection);
    EXPECT_EQ(r->roll.GetSelectionCounts(&c), 3);  // ra, su, mi
    EXPECT_TRUE(first->GetLyric()->GetLyricFlags(1, kFlagSelected));
    EXPECT_FALSE(first->GetLyric()->GetLyricFlags(0, kFlagSelected));
    EXPECT_TRUE(lyric->GetLyricFlags(0, kFlagSelected));
    EXPECT_FALSE(lyric->GetLyricFlags(1, kFlagSelected));
    // Tab moves a single element on; with two targets it beeps.
    r->roll.SelectOnly(CPianoRoll::kPartLyric, 0, third);
    r->roll.OnKeyDown(Qt::Key_Tab, 0);
    EXPECT_TRUE(lyric->GetLyricFlags(1, kFlagSelected));
    EXPECT_FALSE(lyric->GetLyricFlags(0, kFlagSelected));
    r->roll.OnKeyDown(Qt::Key_Tab, kShift);
    EXPECT_TRUE(lyric->GetLyricFlags(0, kFlagSelected));
    m_beeps.clear();
    // Adding the note itself gives the selection two targets, so the Tab beeps.
    r->roll.Select(CPianoRoll::kPartNote, -1, third, true);
    r->roll.OnKeyDown(Qt::Key_Tab, 0);
    EXPECT_EQ(m_beeps.size(), 1u);
}

TEST_F(PianoRollEditTest, PencilResults)
{
    CEditTrack* track = ThreeNotes();
    const int grid = r->roll.ClockToX(kTop + 60) - r->roll.ClockToX(kTop);
    r->roll.SetTool(CPianoRoll::kPencil);
    struct Case {
        const char* what;
        uint32_t clock;
        int vibrato;  // automatic vibrato on (its icon cannot be made without the icon database)
        bool cancel;
        bool click;
        int result;
        size_t notes;
    };
    // Notes accumulate across cases: the redo after each undo keeps the inserted note, so 4 then
    // 5, and the failing vibrato still inserts its note.
    const Case cases[] = {
        {"inserted", kTop + 5760, 0, false, false, 1, 4},
        {"vibrato failing", kTop + 7680, 1, false, false, 1, 5},
        {"cancelled", kTop + 6720, 0, true, false, 0, 5},
        {"click", kTop + 6720, 0, false, true, 0, 5},
        {"outside the song", kTop - 1920, 0, false, false, 0, 5},
    };
    for (const Case& c : cases) {
        // The point before the song top must be on screen, so the view moves to 100 pixels before
        // it.
        if (c.clock < kTop) r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(c.clock) - 100;
        // Only the first field, automatic vibrato on or off, changes between cases.
        r->owner.vibrato = {c.vibrato, 0, 0x04010000, 0x00020001};
        const QPoint press = r->At(c.clock, 50, 1);
        const std::string before = DumpTrack(*track, 0);
        m_beeps.clear();
        if (c.click) {
            input.Release(press);
        } else {
            // The drag spans four grid steps and 2 pixels.
            input.Move(press + QPoint(5, 0)).Move(press + QPoint(4 * grid + 2, 0));
            if (c.cancel) {
                input.Escape();
            } else {
                input.Release(press + QPoint(4 * grid + 2, 0));
            }
        }
        // A cancelled drag, a bare click and a press before the song top all return 0; the last
        // also beeps.
        EXPECT_EQ(r->roll.OnLButtonDown(0, press), c.result) << c.what;
        EXPECT_EQ(Notes().size(), c.notes) << c.what;
        if (c.clock < kTop) {
            EXPECT_EQ(m_beeps.size(), 1u) << c.what;
        }
        if (c.result == 1) {
            // Four and a bit grid units: five units of 60 clocks.
            POSITION pos = track->GetFirstNotePosition();
            CEditNoteItem* inserted = nullptr;
            while (CEditNoteItem* n = track->GetNextNote(pos)) {
                if (n->GetClock() == c.clock) inserted = n;
            }
            ASSERT_NE(inserted, nullptr) << c.what;
            EXPECT_EQ(inserted->GetLength(), 300u) << c.what;
            EXPECT_EQ(inserted->GetNoteNumber(), 50u) << c.what;
            ExpectUndoGivesBack(before);
            track->Redo();
        }
    }
}

TEST_F(PianoRollEditTest, AutomaticVibratoFit)
{
    struct Case {
        uint32_t ratio;  // denominator << 16 | numerator
        uint32_t length;
        uint32_t delay;
    };
    const Case cases[] = {
        {2u << 16 | 1, 480, 480},  // 1/2 of 960
        {4u << 16 | 3, 720, 240},  // 3/4
        {0u << 16 | 5, 960, 0},    // x/0: the whole note
        {2u << 16 | 3, 960, 0},    // 3/2 is kept at 1: never longer than the note, no negative delay
        {4u << 16 | 0, 960, 0},    // 0/4: a length of 0 becomes the note's
    };
    for (const Case& c : cases) {
        uint32_t length = 0, delay = 0;
        // The note is 960 clocks long; the ratio is denominator << 16 | numerator, and delay is
        // what remains of the note after the vibrato, as in 3/4: 720 long, 240 delay.
        CPianoRoll::AutoVibratoFit(960, c.ratio, length, delay);
        EXPECT_EQ(length, c.length) << std::hex << c.ratio;
        EXPECT_EQ(delay, c.delay) << std::hex << c.ratio;
    }
}

TEST_F(PianoRollEditTest, DeletionAndEraser)
{
    CEditTrack* track = ThreeNotes();
    // Nothing selected: nothing deleted, and no undo step is left behind.
    EXPECT_EQ(r->roll.DeleteSelection(), 0);
    EXPECT_FALSE(track->CanUndo());
    // Only the head icon of an unselected note: the icon goes, the note stays.
    const std::string before = DumpTrack(*track, 0);
    ASSERT_NE(NoteAt(0)->GetNoteHeadIcon(), nullptr);
    // Note 0's head icon alone is selected, not the note.
    r->roll.Select(CPianoRoll::kPartHead, -1, NoteAt(0), true);
    EXPECT_EQ(r->roll.DeleteSelection(), 1);
    EXPECT_EQ(NoteAt(0)->GetNoteHeadIcon(), nullptr);
    EXPECT_EQ(Notes().size(), 3u);
    ExpectUndoGivesBack(before);
    // With a time selection the window deletes the range.
    r->rig.ruler.SetTimeRange(kTop, kTop + 1920);
    EXPECT_EQ(r->roll.DeleteSelection(), 1);
    EXPECT_EQ(r->owner.deleteRanges, 1);
    r->rig.ruler.SetTimeRange(0, 0);
    // The eraser on a note deletes it; on empty space with a band over nothing, nothing.
    r->roll.SetTool(CPianoRoll::kEraser);
    EXPECT_EQ(r->roll.OnLButtonDown(0, Body(NoteAt(1))), CPianoRoll::kResultEdited);
    EXPECT_EQ(Notes().size(), 2u);
    const QPoint empty = r->At(kTop + 6000, 45);
    input.Move(empty + QPoint(5, 5)).Move(empty + QPoint(30, 10)).Release(empty + QPoint(30, 10));
    // An eraser gesture reports an edit even when its band found nothing to delete.
    EXPECT_EQ(r->roll.OnLButtonDown(0, empty), CPianoRoll::kResultEdited);
    EXPECT_EQ(Notes().size(), 2u);
    // The eraser's band deletes what it selects.
    const QPoint from = r->At(kTop + 5, 66, 0);
    const QPoint to = r->At(kTop + 4000, 59);
    input.Move(from + QPoint(5, 5)).Move(to).Release(to);
    EXPECT_EQ(r->roll.OnLButtonDown(0, from), CPianoRoll::kResultEdited);
    EXPECT_EQ(Notes().size(), 0u);
}

TEST_F(PianoRollEditTest, CountsFlagsAndClipboard)
{
    CEditTrack* track = ThreeNotes();
    EXPECT_EQ(r->roll.GetEditableFlags(), 14 | 16 | 64);
    r->roll.SelectAll(true);
    SelectionCounts c;
    // span runs from the first note's start to the third note's end: 3840 + 480 clocks.
    EXPECT_EQ(r->roll.GetSelectionCounts(&c), 3 + 6 + 6 + 1 + 1);
    EXPECT_EQ(c.span, 3840u + 480u);
    EXPECT_TRUE(r->roll.CanCopy());
    r->roll.SelectAll(false);
    r->roll.Select(CPianoRoll::kPartNote, -1, NoteAt(1), true);
    auto clipboard = CLocalClipboard::Make(this, CLocalClipboard::kEventBuffer);
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(r->roll.Copy(*clipboard));
    // The paste lands at the cursor, so the copy of note 1 appears at kTop + 5760 on its row 62.
    r->rig.ruler.m_cursorClock = kTop + 5760;
    ASSERT_TRUE(r->roll.CanPaste(*clipboard));
    const std::string before = DumpTrack(*track, 0);
    EXPECT_TRUE(r->roll.Paste(*clipboard));
    ASSERT_EQ(Notes().size(), 4u);
    EXPECT_EQ(Notes()[3], std::make_pair(kTop + 5760, 62u));
    EXPECT_TRUE(NoteAt(3)->GetFlags(kFlagSelected));
    EXPECT_FALSE(NoteAt(1)->GetFlags(kFlagSelected));
    ExpectUndoGivesBack(before);
    // Past the song end: no paste.
    r->rig.ruler.m_cursorClock = r->rig.ruler.GetSongEndClock() - 10;
    EXPECT_FALSE(r->roll.CanPaste(*clipboard));
    // A part of an unselected note with a note: no copy.
    r->roll.Select(CPianoRoll::kPartLyric, 0, NoteAt(0), true);
    EXPECT_FALSE(r->roll.CanCopy());
    // A head icon alone is copied and pasted onto the one selected note.
    r->roll.SelectAll(false);
    r->roll.Select(CPianoRoll::kPartHead, -1, NoteAt(0), true);
    EXPECT_TRUE(r->roll.CanCopy());
    ASSERT_TRUE(r->roll.Copy(*clipboard));
    r->roll.SelectAll(false);
    // A copied head icon needs a selected note to go onto; with none selected, no paste.
    EXPECT_FALSE(r->roll.CanPaste(*clipboard));
    r->roll.Select(CPianoRoll::kPartNote, -1, NoteAt(2), true);
    EXPECT_TRUE(r->roll.CanPaste(*clipboard));
    EXPECT_TRUE(r->roll.Paste(*clipboard));
    EXPECT_NE(NoteAt(2)->GetNoteHeadIcon(), nullptr);
}

TEST_F(PianoRollEditTest, RemoveOverlaps)
{
    TrackBuilder b;
    // Note a (960 long) runs into b at kTop + 480, and c and d start at the same clock.
    b.Note({kTop, 960, 60, {"a"}, 0, 0, true, 0})
        .Note({kTop + 480, 480, 62, {"b"}})
        .Note({kTop + 1920, 480, 64, {"c"}})
        .Note({kTop + 1920, 240, 65, {"d"}});
    CEditTrack* track = r->AddTrack(b);
    const std::string before = DumpTrack(*track, 0);
    EXPECT_EQ(r->roll.RemoveOverlaps(), 1);
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 3u);
    // a is cut back to end where b starts: 480.
    EXPECT_EQ(NoteAt(0)->GetLength(), 480u);
    EXPECT_EQ(notes[2], std::make_pair(kTop + 1920, 65u));  // the first of two at one clock goes
    EXPECT_EQ(CheckItemsMatchStream(*track), "");
    ExpectUndoGivesBack(before);
    track->Redo();
    // With nothing left to remove, the call returns 0.
    EXPECT_EQ(r->roll.RemoveOverlaps(), 0);
}
