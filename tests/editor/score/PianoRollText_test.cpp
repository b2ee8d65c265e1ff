// The piano roll's entry in place (Enter, Esc, Tab and Shift+Tab on real key events, the ends of
// the track, a roll narrower than the box), the parameter dialogs through a scripted dialog host
// (each confirmed change one undo step, cancel and no change none), and the vibrato drags.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "../model/TrackFixture.h"
#include "RollFixture.h"
#include "RulerTest.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"

using namespace cxtest;

namespace {


// Answers each dialog as told and records what it was given.
class ScriptedDialogs : public IScoreDialogs {
public:
    // The value every roll dialog below returns. With IDOK and change set, the dialog also alters
    // its item and sets modified. The tests never pair IDCANCEL with change, so a cancelled dialog
    // leaves the track alone.
    int answer = cx::IDOK;
    bool change = true;
    // One entry per dialog call, naming the dialog; the phoneme dialog adds the note index. Tests
    // use it to check that a click or call reached exactly one dialog.
    std::vector<std::string> opened;
    // Copies of the last fields the roll passed in, taken before any change, so the tests can
    // check what the dialog was given.
    NoteIconParamFields noteIcon;
    VibratoParamFields vibrato;
    CrescendoParamFields crescendo;
    // The delay a confirmed, changed vibrato dialog writes back. It must differ from the note's
    // own delay, or the change would not show in the dump.
    uint32_t newDelay = 0;

    // The roll's tests never answer these two; they cancel without recording anything.
    int GlobalTempo(QWidget*, GlobalTempoFields&) override { return cx::IDCANCEL; }
    int BeatChange(QWidget*, BeatChangeFields&) override { return cx::IDCANCEL; }
    int PhonemeEdit(QWidget*, PhonemeEditFields& f) override
    {
        // For example "phonemes 2" for the third note.
        opened.push_back("phonemes " + std::to_string(f.noteIndex));
        if (answer == cx::IDOK && change) {
            // What the dialog's commit does: a changed lyric in the track.
            POSITION pos = f.track->GetFirstNotePosition();
            CEditNoteItem* note = nullptr;
            for (int i = 0; i <= f.noteIndex; ++i) note = f.track->GetNextNote(pos);
            // Only element 0's phoneme changes; modified is what tells the roll the dialog changed
            // something.
            note->GetLyric()->SetElementPhoneme(0, "p a", 0);
            f.modified = 1;
        }
        return answer;
    }
    int NoteIconParam(QWidget*, NoteIconParamFields& f) override
    {
        opened.push_back("note icon");
        // Copied before the change below, so noteIcon keeps the roll's own values.
        noteIcon = f;
        if (answer == cx::IDOK && change) {
            static_cast<CIconNoteParameters*>(f.icon)->SetDuration(77);
            f.modified = 1;
        }
        return answer;
    }
    int VibratoParam(QWidget*, VibratoParamFields& f) override
    {
        opened.push_back("vibrato");
        vibrato = f;
        if (answer == cx::IDOK && change) {
            // Only the fields change here, not the note, so the new delay reaches the track only
            // if the roll applies it.
            f.delay = newDelay;
            f.modified = 1;
        }
        return answer;
    }
    int DynamicsParam(QWidget*, DynamicsParamFields& f) override
    {
        opened.push_back("dynamics");
        if (answer == cx::IDOK && change) {
            // The start dynamics is set on the icon itself through a cast to the dynamics type.
            static_cast<CIconDynamics*>(f.icon)->SetStartDynamics(100);
            f.modified = 1;
        }
        return answer;
    }
    int CrescendoParam(QWidget*, CrescendoParamFields& f) override
    {
        opened.push_back("crescendo");
        crescendo = f;
        if (answer == cx::IDOK && change) {
            f.icon->SetLength(480);
            f.modified = 1;
        }
        return answer;
    }
};

class PianoRollTextTest : public RulerTest {
protected:
    // Every test starts with a shown 1800 x 600 window, a fresh rig scrolled to the song top, and
    // the owner wired to the scripted input, this window and the scripted dialogs.
    void SetUp() override
    {
        // The base set-up runs first, and its teardown runs last.
        RulerTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1800, 600);
        window->show();
        r = std::make_unique<RollRig>();
        // Puts the song top at the ruler's scroll position, so clocks from kTop map to the same x
        // in every test.
        r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop);
        // A fixed vertical scroll keeps the note rows at the same y in every test.
        r->roll.SetVerticalScroll(500);
        r->owner.input = &input;
        // The entry box is parented to this window; EnterCommitsEscapeChangesNothing checks this.
        r->owner.window = window.get();
        r->owner.dialogs = &dialogs;
    }
    void TearDown() override
    {
        // Released in reverse order of SetUp: the rig before the window that parents its entry
        // box, and the base last.
        r.reset();
        window.reset();
        RulerTest::TearDown();
    }
    // Notes a bar apart with two, one and three lyric elements; the first has a head icon and a
    // vibrato, dynamics marks and a crescendo follow.
    CEditTrack* Song()
    {
        // Notes start at kTop, kTop + 1920 and kTop + 3840. The 960-clock first note ends in 240,
        // the vibrato delay the dialog test expects. The second Dynamics call gives the icon that
        // opens the crescendo dialog (IconAt(1)).
        TrackBuilder b;
        b.Note({kTop, 960, 60, {"ka", "ra"}, 1, 0, true, 240})
            .Note({kTop + 1920, 480, 62, {"su"}})
            .Note({kTop + 3840, 480, 64, {"mi", "re", "do"}})
            .Dynamics(kTop + 5760, 1, 0)
            .Dynamics(kTop + 6720, 2, 960);
        // AddTrack makes the first track current, so NoteAt and IconAt read this track.
        return r->AddTrack(b);
    }
    CEditNoteItem* NoteAt(int index)
    {
        // Calls GetNextNote index + 1 times, so index 0 is the first note.
        POSITION pos = r->roll.GetCurrentTrack()->GetFirstNotePosition();
        CEditNoteItem* note = nullptr;
        for (int i = 0; i <= index; ++i) note = r->roll.GetCurrentTrack()->GetNextNote(pos);
        return note;
    }
    CEditItem* IconAt(int index)
    {
        // Same walk over icon items: index 0 is the mark at kTop + 5760 and index 1 the crescendo.
        POSITION pos = r->roll.GetCurrentTrack()->GetFirstIconPosition();
        CEditItem* icon = nullptr;
        for (int i = 0; i <= index; ++i) icon = r->roll.GetCurrentTrack()->GetNextItem(pos, kItemIcon);
        return icon;
    }
    std::string Lyric(int note, int element) { return NoteAt(note)->GetLyric()->GetLyricString(element); }
    void ExpectUndoGivesBack(const std::string& before)
    {
        // Callers start from an empty undo list, so the single Undo here reverts exactly the step
        // under test. It must restore the dump and leave the items matching the stream.
        CEditTrack& track = *r->roll.GetCurrentTrack();
        ASSERT_TRUE(track.CanUndo());
        ASSERT_TRUE(track.Undo());
        EXPECT_EQ(DumpTrack(track, 0), before);
        EXPECT_EQ(CheckItemsMatchStream(track), "");
    }
    // Opens the lyric entry with a double click on the element, as the user does.
    void DoubleClickLyric(int note, int element)
    {
        CEditNoteItem* n = NoteAt(note);
        // Aims at the centre of the element's label in the note's laid-out rectangle, where the
        // user would double-click.
        const QRect label = r->roll.LyricLabelRect(n, r->roll.LayoutNote(r->roll.ItemRect(n)), element);
        ASSERT_EQ(r->roll.OnLButtonDblClk(0, label.center()), CPianoRoll::kResultEntry);
        ASSERT_NE(r->roll.GetEntryBox(), nullptr);
    }

    CScriptedInput input;
    ScriptedDialogs dialogs;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<RollRig> r;
};

}  // namespace

TEST_F(PianoRollTextTest, EnterCommitsEscapeChangesNothing)
{
    CEditTrack* track = Song();
    const std::string before = DumpTrack(*track, 0);
    DoubleClickLyric(1, 0);
    CInPlaceEdit* box = r->roll.GetEntryBox();
    // The whole lyric starts selected, so typing replaces "su" instead of adding to it.
    EXPECT_EQ(box->text(), "su");
    EXPECT_EQ(box->selectedText(), "su");
    // 80 is the box width; EntryInANarrowRollReturns uses it as the smallest roll that can hold
    // the box.
    EXPECT_EQ(box->width(), 80);
    EXPECT_EQ(box->parentWidget(), window.get());
    // Real key events go to the box widget, so the roll sees Escape and Return the way it would
    // from a user.
    QTest::keyClicks(box, "to");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(r->roll.GetEntryBox(), nullptr);
    EXPECT_EQ(r->roll.GetEntryKind(), 0);
    EXPECT_EQ(DumpTrack(*track, 0), before);
    // Escape leaves no undo step, not even an empty one.
    EXPECT_FALSE(track->CanUndo());

    DoubleClickLyric(1, 0);
    box = r->roll.GetEntryBox();
    QTest::keyClicks(box, "to");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(r->roll.GetEntryBox(), nullptr);
    EXPECT_EQ(Lyric(1, 0), "to");
    // After the box closes, the kind of the finished entry is still readable, while GetEntryKind
    // falls back to 0.
    EXPECT_EQ(r->roll.GetLastEntryKind(), CPianoRoll::kPartLyric);
    EXPECT_TRUE(track->GetModified());
    ExpectUndoGivesBack(before);
}

TEST_F(PianoRollTextTest, TabAndShiftTabMoveOn)
{
    CEditTrack* track = Song();
    struct Case {
        const char* what;
        int note, element;
        bool back;
        int nextNote, nextElement;  // -1: no box after
    };
    // The note elements are ka/ra, su and mi/re/do. Shift+Tab from note 2 element 0 lands on note
    // 1 element 0, because note 1 has only one element.
    const Case cases[] = {
        {"within a note", 0, 0, false, 0, 1},
        {"to the next note", 0, 1, false, 1, 0},
        {"back to the previous note's last", 2, 0, true, 1, 0},
        {"back within a note", 2, 2, true, 2, 1},
        {"past the last element", 2, 2, false, -1, -1},
        {"before the first element", 0, 0, true, -1, -1},
    };
    // Lyrics committed by earlier cases stay "la". Each case reads the target's current text
    // instead of assuming the built lyric.
    for (const Case& c : cases) {
        DoubleClickLyric(c.note, c.element);
        CInPlaceEdit* box = r->roll.GetEntryBox();
        QTest::keyClicks(box, "la");
        // Shift+Tab is sent as Key_Backtab with the Shift modifier.
        QTest::keyClick(box, c.back ? Qt::Key_Backtab : Qt::Key_Tab, c.back ? Qt::ShiftModifier : Qt::NoModifier);
        // The element being left is committed on Tab in either direction, including when the move
        // runs off the track's ends.
        EXPECT_EQ(Lyric(c.note, c.element), "la") << c.what;
        if (c.nextNote < 0) {
            EXPECT_EQ(r->roll.GetEntryBox(), nullptr) << c.what;
            continue;
        }
        ASSERT_NE(r->roll.GetEntryBox(), nullptr) << c.what;
        EXPECT_EQ(r->roll.GetEntryNote(), NoteAt(c.nextNote)) << c.what;
        EXPECT_EQ(r->roll.GetEntryElement(), c.nextElement) << c.what;
        EXPECT_TRUE(r->roll.IsSelected(CPianoRoll::kPartLyric, c.nextElement, NoteAt(c.nextNote))) << c.what;
        SelectionCounts counts;
        // The element the box moved to is the only selected part.
        EXPECT_EQ(r->roll.GetSelectionCounts(&counts), 1) << c.what;
        EXPECT_EQ(r->roll.GetEntryBox()->text(), QString::fromStdString(Lyric(c.nextNote, c.nextElement))) << c.what;
        // The box is closed without committing before the next case double-clicks.
        r->roll.CancelEntry();
    }
    EXPECT_EQ(CheckItemsMatchStream(*track), "");
}

TEST_F(PianoRollTextTest, PhoneticEntryAndTabKey)
{
    CEditTrack* track = Song();
    const std::string before = DumpTrack(*track, 0);
    CEditNoteItem* note = NoteAt(2);
    r->roll.SelectOnly(CPianoRoll::kPartPhoneme, 1, note);
    // Selects phonetic element 1 before opening its box; after Return the element is still
    // selected.
    ASSERT_EQ(r->roll.BeginPhonemeEntry(note, 1), 1);
    QTest::keyClicks(r->roll.GetEntryBox(), "r e");
    QTest::keyClick(r->roll.GetEntryBox(), Qt::Key_Return);
    EXPECT_EQ(note->GetLyric()->GetPhonemeString(1), "r e");
    EXPECT_TRUE(note->GetLyric()->GetPhonemeFlags(1) & kFlagSelected);
    ExpectUndoGivesBack(before);
    // Tab on the roll with one phonetic element selected opens the next one's box.
    r->roll.SelectOnly(CPianoRoll::kPartPhoneme, 0, NoteAt(2));
    // Tab here is a roll key event, not a box event. It opens a box on the element after the
    // single selected phoneme, with the phoneme entry kind.
    EXPECT_EQ(r->roll.OnKeyDown(Qt::Key_Tab, 0), 0);
    ASSERT_NE(r->roll.GetEntryBox(), nullptr);
    EXPECT_EQ(r->roll.GetEntryKind(), CPianoRoll::kPartPhoneme);
    EXPECT_EQ(r->roll.GetEntryElement(), 1);
    // A second report of an end that was handled changes nothing.
    r->roll.CancelEntry();
    // The box is already gone, so this end report finds nothing to commit and returns 0.
    EXPECT_EQ(r->roll.OnEntryEnd(CPianoRoll::kEntryId), 0);
}

TEST_F(PianoRollTextTest, EntryInANarrowRollReturns)
{
    Song();
    struct Case {
        const char* what;
        int width;
        uint32_t scrollClock;
    };
    const Case cases[] = {
        {"roll narrower than the box", 60, kTop},
        {"note out of view to the right", 400, kTop - 7680},
        {"note out of view to the left", 400, kTop + 7680},
    };
    for (const Case& c : cases) {
        // The keyboard strip stays at 0..141; only the roll's width changes.
        r->roll.SetRects(QRect(142, 100, c.width, 400), QRect(0, 100, 142, 400));
        r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(c.scrollClock);
        // The record is cleared so the count below covers only this entry's scrolling.
        r->owner.scrolls.clear();
        // Opens on the last element of the last note. BeginLyricEntry must scroll it into view
        // when the note is off either side.
        EXPECT_EQ(r->roll.BeginLyricEntry(NoteAt(2), 2), 1) << c.what;
        ASSERT_NE(r->roll.GetEntryBox(), nullptr) << c.what;
        // Each ScrollStep moves the ruler 30 pixels. The bound shows that scrolling to the note
        // ends instead of running on.
        EXPECT_LT(r->owner.scrolls.size(), 1000u) << c.what;
        // When the roll is at least as wide as the 80-pixel box, the box must lie wholly inside
        // the roll. At 60 pixels only opening is checked.
        if (c.width >= 80) {
            EXPECT_TRUE(r->roll.GetRollRect().contains(r->roll.GetEntryBox()->geometry())) << c.what;
        }
        r->roll.CancelEntry();
    }
}

TEST_F(PianoRollTextTest, DialogsMakeOneUndoStepWhenChanged)
{
    CEditTrack* track = Song();
    struct Case {
        const char* what;
        std::function<int()> open;
        const char* dialog;
    };
    dialogs.newDelay = 120;
    // The cases run in order on one track. Each changed run is undone before the next, so every
    // dialog sees the built song.
    const Case cases[] = {
        {"note icon", [&] { return r->roll.EditNoteIcon(NoteAt(0)); }, "note icon"},
        {"vibrato", [&] { return r->roll.EditVibrato(NoteAt(0)); }, "vibrato"},
        {"phonemes", [&] { return r->roll.EditNotePhonemes(NoteAt(2)); }, "phonemes 2"},
        {"dynamics mark", [&] { return r->roll.EditIconItem(IconAt(0)); }, "dynamics"},
        {"crescendo", [&] { return r->roll.EditIconItem(IconAt(1)); }, "crescendo"},
    };
    for (const Case& c : cases) {
        // Three runs per case: cancel, OK without change, and OK with change. Cancel with change
        // is skipped.
        for (int answer : {cx::IDCANCEL, cx::IDOK}) {
            for (bool change : {false, true}) {
                if (answer == cx::IDCANCEL && change) continue;
                // Undo is cleared each run, so CanUndo reflects only this call.
                track->ClearUndo();
                dialogs.answer = answer;
                dialogs.change = change;
                dialogs.opened.clear();
                const std::string before = DumpTrack(*track, 0);
                const bool changed = answer == cx::IDOK && change;
                // The edit call returns 1 only when the dialog confirmed a change.
                EXPECT_EQ(c.open(), changed ? 1 : 0) << c.what;
                ASSERT_EQ(dialogs.opened.size(), 1u) << c.what;
                EXPECT_EQ(dialogs.opened[0], c.dialog);
                if (!changed) {
                    EXPECT_EQ(DumpTrack(*track, 0), before) << c.what;
                    EXPECT_FALSE(track->CanUndo()) << c.what;
                    continue;
                }
                EXPECT_NE(DumpTrack(*track, 0), before) << c.what;
                ExpectUndoGivesBack(before);
            }
        }
    }
    // What the dialogs were given.
    EXPECT_EQ(dialogs.noteIcon.noteLength.beats, 2);
    EXPECT_EQ(dialogs.noteIcon.nextNoteLength.beats, 1);
    EXPECT_EQ(dialogs.vibrato.noteLength, 960u);
    // 240 even after earlier runs wrote 120, because each of those was undone.
    EXPECT_EQ(dialogs.vibrato.delay, 240u);
    EXPECT_EQ(dialogs.vibrato.colour, 0xD6FF00u);
    // The span runs from the crescendo's clock to the song end.
    EXPECT_EQ(dialogs.crescendo.span, r->rig.ruler.GetSongEndClock() - (kTop + 6720));
    // The crescendo follows a mark of 89: that is the dynamics it starts from.
    EXPECT_EQ(dialogs.crescendo.startDynamics, 89);
}

TEST_F(PianoRollTextTest, DoubleClicksOpenWhatTheyHit)
{
    Song();
    // Every dialog cancels, so each double click only shows which dialog it reached.
    dialogs.answer = cx::IDCANCEL;
    CEditNoteItem* first = NoteAt(0);
    const CPianoRoll::NoteLayout l = r->roll.LayoutNote(r->roll.ItemRect(first));
    struct Case {
        const char* what;
        QPoint at;
        const char* dialog;
    };
    const Case cases[] = {
        {"note body", r->roll.ItemRect(first).center(), "phonemes 0"},
        {"head icon", r->roll.HeadIconRect(l).center(), "note icon"},
        {"vibrato", r->roll.VibratoRect(first, l).center(), "vibrato"},
        {"icon item", r->roll.ItemRect(IconAt(0)).center(), "dynamics"},
    };
    for (const Case& c : cases) {
        dialogs.opened.clear();
        // A dialog hit returns kResultNone, not kResultEntry: no entry box opens.
        EXPECT_EQ(r->roll.OnLButtonDblClk(0, c.at), CPianoRoll::kResultNone) << c.what;
        ASSERT_EQ(dialogs.opened.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.opened[0], c.dialog) << c.what;
    }
}

TEST_F(PianoRollTextTest, OverlappedSymbolIsNotEdited)
{
    Song();
    // Marks the dynamics icon as overlapped before trying to edit it.
    IconAt(0)->ModifyAttribute(kAttrOverlap, 0);
    EXPECT_EQ(r->roll.EditIconItem(IconAt(0)), 0);
    EXPECT_TRUE(dialogs.opened.empty());
    // m_boxes records message boxes; exactly one is shown, and no dialog opens.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Unable to edit overlapped symbol !");
}

TEST_F(PianoRollTextTest, VibratoDragsAreOneUndoStepEach)
{
    CEditTrack* track = Song();
    // The pixel width of one 60-clock grid step at this zoom.
    const int grid = r->roll.ClockToX(kTop + 60) - r->roll.ClockToX(kTop);
    struct Case {
        const char* what;
        int zone;  // 1 start, 2 end, 4 body
        int dx;    // grid units
        uint32_t delay, length;  // after
    };
    // The vibrato starts 240 into the 960-clock note and lasts 480 (half the note).
    const Case cases[] = {
        {"end shortened", 2, -2, 240, 360},
        {"end lengthened to the note's end", 2, 8, 240, 720},
        {"start moved right", 1, 2, 360, 360},
        {"start moved left to the note start", 1, -8, 0, 720},
        {"shifted", 4, 2, 360, 480},
        {"shifted past the note's end stays inside", 4, 20, 480, 480},
    };
    for (const Case& c : cases) {
        track->ClearUndo();
        CEditNoteItem* note = NoteAt(0);
        const std::string before = DumpTrack(*track, 0);
        const QRect v = r->roll.VibratoRect(note, r->roll.LayoutNote(r->roll.ItemRect(note)));
        // The press point is 1 pixel inside the left edge for the start zone, 2 pixels inside the
        // right edge for the end zone, and 4 pixels in for the body.
        const QPoint press = c.zone == 1 ? QPoint(v.left() + 1, v.top() + 2)
                             : c.zone == 2 ? QPoint(v.left() + v.width() - 2, v.top() + 2)
                                           : QPoint(v.left() + 4, v.top() + 2);
        PianoRollHit hit;
        r->roll.HitTest(press, hit);
        // Confirms the press hits the vibrato before dragging, so a failure points at the layout,
        // not the drag.
        ASSERT_EQ(hit.part, CPianoRoll::kPartVibrato) << c.what;
        const QPoint to = press + QPoint(c.dx * grid, 0);
        // The moves are queued before the press because OnLButtonDown reads them from the scripted
        // input during the call. The first 5-pixel move goes in the drag's direction.
        input.Move(press + QPoint(c.dx > 0 ? 5 : -5, 0)).Move(to).Release(to);
        // One drag returns kResultEdited and leaves a single undo step.
        EXPECT_EQ(r->roll.OnLButtonDown(0, press), CPianoRoll::kResultEdited) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(note->GetVibratoDelay()), c.delay) << c.what;
        EXPECT_EQ(note->GetVibratoIcon()->GetIconObject()->GetLength(), c.length) << c.what;
        ExpectUndoGivesBack(before);
    }
    // Escape leaves the vibrato as it was.
    CEditNoteItem* note = NoteAt(0);
    const std::string before = DumpTrack(*track, 0);
    const QRect v = r->roll.VibratoRect(note, r->roll.LayoutNote(r->roll.ItemRect(note)));
    const QPoint press(v.left() + v.width() - 2, v.top() + 2);
    // The drag gets as far as three grid steps before Escape.
    input.Move(press + QPoint(5, 0)).Move(press + QPoint(3 * grid, 0)).Escape();
    EXPECT_EQ(r->roll.OnLButtonDown(0, press), CPianoRoll::kResultNone);
    EXPECT_EQ(DumpTrack(*track, 0), before);
}
