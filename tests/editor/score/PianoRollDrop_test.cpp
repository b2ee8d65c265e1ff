// Icons dropped on the piano roll from the palette (each kind of icon, the dynamics mode, the
// song's range, an overwrite asked and refused) and note icons dragged out of the roll onto
// another note (moved, copied with Ctrl, onto their own note), over a fixture icon database.
#include <gtest/gtest.h>

#include "../model/TrackFixture.h"
#include "RollFixture.h"
#include "editor/score/ChartClipboardFormat.h"
#include "seqlib/icons/DBFixture.h"
#include "voicedb/TestApplication.h"

using namespace cxtest;

namespace {


// Opens the fixture icon database for the roll and builds a rig with one track of three notes;
// message boxes and beeps are captured into asked and beeps.
class PianoRollDropTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { StartApplication(); }
    static void TearDownTestSuite() { StopApplication(); }
    void SetUp() override
    {
        DBFixture::SetUp();
        database = Open();
        // Beeps are recorded instead of sounded; the previous handler is kept so TearDown can put
        // it back.
        previousBeep = cx::SetMessageBeepHandler([this](uint32_t type) { beeps.push_back(type); });
        // Yes by default, so a drop that asks before overwriting goes ahead unless a test switches
        // to No.
        Answer(cx::IDYES);
        r = std::make_unique<RollRig>();
        // The ruler scrolls to the song top so the notes at kTop and after lie in view.
        r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop);
        r->roll.SetVerticalScroll(500);
        r->owner.input = &input;
        r->roll.SetIconDatabase(database.get());
        TrackBuilder b;
        // Notes 960 clocks long, a bar of 1920 clocks apart, on rows 60, 62 and 64; the third ends
        // at kTop + 4800.
        b.Note({kTop, 960, 60, {"ka"}})
            .Note({kTop + 1920, 960, 62, {"su"}})
            .Note({kTop + 3840, 960, 64, {"mi"}});
        track = r->AddTrack(b);
    }
    void TearDown() override
    {
        // The rig goes before the database whose pointer its roll was given.
        r.reset();
        cx::SetMessageBeepHandler(previousBeep);
        database.reset();
        DBFixture::TearDown();
    }
    void Answer(int answer)
    {
        // Each call replaces the handler; the text of every question is kept and the fixed answer
        // returned.
        cx::SetMessageBoxHandler([this, answer](const std::string& text, const std::string&, uint32_t) {
            asked.push_back(text);
            return answer;
        });
    }
    // The fixture database's presets: an attack, a vibrato, a dynamics mark and a crescendo.
    static constexpr uint32_t kAttack = 0x01010001;
    static constexpr uint32_t kVibrato = 0x04040001;
    static constexpr uint32_t kMark = 0x05010001;
    static constexpr uint32_t kCrescendo = 0x05020001;
    // Steps index + 1 times from the first note, so 0 is the first note.
    CEditNoteItem* NoteAt(int index)
    {
        POSITION pos = track->GetFirstNotePosition();
        CEditNoteItem* note = nullptr;
        for (int i = 0; i <= index; ++i) note = track->GetNextNote(pos);
        return note;
    }
    // 20 pixels in and 3 down from the note's top-left corner, inside its body.
    QPoint Body(int note) { return r->roll.ItemRect(NoteAt(note)).topLeft() + QPoint(20, 3); }
    // A whole palette drag: enter, one move, drop; the enter and over effects and the drop's result.
    struct Drag {
        int enter, over, drop;
    };
    Drag DropIcon(uint32_t kind, uint32_t value, QPoint at, int keys = 0)
    {
        std::unique_ptr<QMimeData> data(chartclip::ToMime({kind, value}));
        Drag d{};
        d.enter = r->roll.OnDragEnter(data.get(), keys, at);
        d.over = r->roll.OnDragOver(data.get(), keys, at);
        // The drop only happens when the over step gave an effect; otherwise the drag is left, so
        // either way the roll ends the drag and drop reads 0.
        d.drop = d.over ? r->roll.OnDrop(data.get(), d.over, at) : (r->roll.OnDragLeave(), 0);
        return d;
    }
    void ExpectUndoGivesBack(const std::string& before)
    {
        // Undo must restore the dump and keep items and stream in step; the Redo puts the edit
        // back so later steps build on it.
        ASSERT_TRUE(track->CanUndo());
        ASSERT_TRUE(track->Undo());
        EXPECT_EQ(DumpTrack(*track, 0), before);
        EXPECT_EQ(CheckItemsMatchStream(*track), "");
        track->Redo();
    }

    std::unique_ptr<CArdelDBManager> database;
    std::unique_ptr<RollRig> r;
    CEditTrack* track = nullptr;
    CScriptedInput input;
    std::vector<std::string> asked;
    std::vector<uint32_t> beeps;
    cx::MessageBeepHandler previousBeep;
};

}  // namespace

TEST_F(PianoRollDropTest, PaletteIconsByStatus)
{
    const uint32_t attack = kAttack, vibrato = kVibrato, mark = kMark;
    // Read as denominator << 16 | numerator, a half: on a 960-clock note the vibrato becomes 480
    // long after a 480 delay, as checked below.
    r->owner.vibrato.lengthRatio = 2u << 16 | 1;
    // Three bars past the first note, after the third note ends at kTop + 4800, on row 50.
    const QPoint empty = r->At(kTop + 5760, 50);
    struct Case {
        const char* what;
        uint32_t kind, value;
        int note;  // -1: empty space
        int dynamicsMode;
        Drag expected;
        size_t beeps;
    };
    // expected is {enter, over, drop}: an attack over empty space is still accepted while dragging
    // (2, 1) but its drop fails with one beep, while the last three cases are refused at the
    // enter.
    const Case cases[] = {
        {"attack onto a note", 2, attack, 0, 0, {2, 1, 1}, 0},
        {"vibrato onto a note", 2, vibrato, 1, 0, {2, 1, 1}, 0},
        {"attack onto empty space", 2, attack, -1, 0, {2, 1, 0}, 1},
        {"mark onto a row", 2, mark, -1, 0, {2, 1, 1}, 0},
        {"mark in expert mode", 2, mark, -1, 1, {0, 0, 0}, 0},
        {"an id the database lacks", 2, CIconObject::MakeIconID(1, 1, 999), 0, 0, {0, 0, 0}, 0},
        {"a payload of another kind", 5, attack, 0, 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // In dynamics mode 1 the mark is refused at the enter; the mode is set back to 0 after the
        // loop.
        track->SetDynamicsMode(c.dynamicsMode);
        beeps.clear();
        const std::string before = DumpTrack(*track, 0);
        const size_t icons = static_cast<size_t>(r->roll.CountItems(kItemIcon));
        const Drag d = DropIcon(c.kind, c.value, c.note < 0 ? empty : Body(c.note));
        EXPECT_EQ(d.enter, c.expected.enter) << c.what;
        EXPECT_EQ(d.over, c.expected.over) << c.what;
        EXPECT_EQ(d.drop, c.expected.drop) << c.what;
        EXPECT_EQ(beeps.size(), c.beeps) << c.what;
        // Accepted or not, no drag state or feedback may be left behind.
        EXPECT_EQ(r->roll.GetDragState().mode, 0) << c.what;
        EXPECT_EQ(r->roll.GetDragFeedback().size(), 0u) << c.what;
        if (!d.drop) {
            EXPECT_EQ(DumpTrack(*track, 0), before) << c.what;
            continue;
        }
        if (c.value == attack) {
            ASSERT_NE(NoteAt(c.note)->GetNoteHeadIcon(), nullptr) << c.what;
            EXPECT_EQ(NoteAt(c.note)->GetNoteHeadIcon()->GetIconObject()->GetIconID(), attack) << c.what;
        } else if (c.value == vibrato) {
            ASSERT_NE(NoteAt(c.note)->GetVibratoIcon(), nullptr) << c.what;
            EXPECT_EQ(NoteAt(c.note)->GetVibratoIcon()->GetIconObject()->GetLength(), 480u) << c.what;
            EXPECT_EQ(NoteAt(c.note)->GetVibratoDelay(), 480) << c.what;
        } else {
            // A mark becomes a free icon item at the drop point, not a part of a note.
            ASSERT_EQ(static_cast<size_t>(r->roll.CountItems(kItemIcon)), icons + 1) << c.what;
            POSITION pos = track->GetFirstIconPosition();
            CEditItem* item = track->GetNextItem(pos, kItemIcon);
            EXPECT_EQ(item->GetClock(), kTop + 5760) << c.what;
            EXPECT_EQ(item->GetNoteNumber(), 50u) << c.what;
        }
        ExpectUndoGivesBack(before);
    }
    track->SetDynamicsMode(0);
    // An attack onto a note that has one: asked, and No keeps the note's own.
    ASSERT_EQ(DropIcon(2, attack, Body(0)).drop, 1);
    // Note 0 already holds the attack from the first case, so the drop just above was asked and
    // overwrote with Yes; this second question is asked[1].
    Answer(cx::IDNO);
    const std::string before = DumpTrack(*track, 0);
    EXPECT_EQ(DropIcon(2, attack, Body(0)).drop, 0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Icon already attached. Overwrite ?");
    EXPECT_EQ(DumpTrack(*track, 0), before);
}

TEST_F(PianoRollDropTest, CrescendoMustEndInsideTheSong)
{
    const uint32_t crescendo = kCrescendo;
    tagArdelIconOverview overview;
    overview.mask = 32;
    ASSERT_TRUE(database->LookupIconOverview(crescendo, &overview));
    const uint32_t length = overview.length;
    // The second case starts at end - length + 60 and so ends 60 clocks past the song end; only
    // with a length above 60 does that start still lie before the end.
    ASSERT_GT(length, 60u);
    const uint32_t end = r->rig.ruler.GetSongEndClock();
    // The view is scrolled so the last 3840 clocks of the song are on screen.
    r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(end - 3840);
    struct Case {
        const char* what;
        uint32_t clock;
        int effect;
    };
    const Case cases[] = {
        {"ends at the song end", end - length, 2},
        {"ends past the song end", end - length + 60, 0},
        {"starts at the song end", end, 0},
        {"starts before the song top", kTop - 1920, 0},
    };
    for (const Case& c : cases) {
        // The last case lies before kTop, so the view moves back to show it.
        if (c.clock < kTop) r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop - 3840);
        std::unique_ptr<QMimeData> data(chartclip::ToMime({2, crescendo}));
        EXPECT_EQ(r->roll.OnDragEnter(data.get(), 0, r->At(c.clock, 50, 0)), c.effect) << c.what;
        // The over step mirrors the enter: 1 when accepted, 0 when refused.
        EXPECT_EQ(r->roll.OnDragOver(data.get(), 0, r->At(c.clock, 50, 0)), c.effect ? 1 : 0) << c.what;
        r->roll.OnDragLeave();
    }
}

TEST_F(PianoRollDropTest, NoteIconsDraggedToAnotherNote)
{
    const uint32_t attack = kAttack, vibrato = kVibrato;
    // Note 0 gets both an attack and a vibrato; the undo history is cleared so each case's undo
    // step is its own.
    ASSERT_EQ(DropIcon(2, attack, Body(0)).drop, 1);
    ASSERT_EQ(DropIcon(2, vibrato, Body(0)).drop, 1);
    track->ClearUndo();
    // Press points: the centres of a note's head icon and vibrato rectangles, worked out from its
    // layout.
    auto headPoint = [&](int note) {
        return r->roll.HeadIconRect(r->roll.LayoutNote(r->roll.ItemRect(NoteAt(note)))).center();
    };
    auto vibratoPoint = [&](int note) {
        const QRect v = r->roll.VibratoRect(NoteAt(note), r->roll.LayoutNote(r->roll.ItemRect(NoteAt(note))));
        return v.center();
    };
    struct Case {
        const char* what;
        bool head;
        int to;
        int keys;
        bool source, target;  // holds the icon afterwards
        bool edited;
    };
    const Case cases[] = {
        {"head icon moved", true, 1, 0, false, true, true},
        {"head icon copied with Ctrl", true, 1, CPianoRoll::kCtrl, true, true, true},
        {"vibrato moved", false, 2, 0, false, true, true},
        {"vibrato onto its own note", false, 0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        const std::string before = DumpTrack(*track, 0);
        int enter = -1;
        // Stands in for the drag the roll starts from OnLButtonDown: it checks that both move and
        // copy are offered and that the payload is an icon object, then drops on the target note's
        // body and hands back the effect.
        r->owner.dragDrop = [&](const QMimeData* data, int allowed) {
            EXPECT_EQ(allowed & 3, 3) << c.what;
            const auto payload = chartclip::FromMime(data);
            EXPECT_TRUE(payload && payload->kind == chartclip::kKindIconObject) << c.what;
            const QPoint at = Body(c.to);
            enter = r->roll.OnDragEnter(data, c.keys, at);
            const int effect = r->roll.OnDragOver(data, c.keys, at);
            r->roll.OnDrop(data, effect, at);
            return effect;
        };
        const QPoint press = c.head ? headPoint(0) : vibratoPoint(0);
        // A first pointer move 5 pixels down makes the press a drag.
        input.Move(press + QPoint(0, 5));
        EXPECT_EQ(r->roll.OnLButtonDown(0, press), c.edited ? CPianoRoll::kResultEdited : CPianoRoll::kResultNone)
            << c.what;
        // The enter is accepted even over the icon's own note; that drop then changes nothing.
        EXPECT_EQ(enter, 2) << c.what;
        EXPECT_EQ(r->roll.GetDragState().target, nullptr) << c.what;
        auto holds = [&](int note) {
            return c.head ? NoteAt(note)->GetNoteHeadIcon() != nullptr : NoteAt(note)->GetVibratoIcon() != nullptr;
        };
        EXPECT_EQ(holds(0), c.source) << c.what;
        EXPECT_EQ(holds(c.to), c.target) << c.what;
        if (!c.edited) {
            EXPECT_EQ(DumpTrack(*track, 0), before) << c.what;
            continue;
        }
        ASSERT_TRUE(track->CanUndo()) << c.what;
        ASSERT_TRUE(track->Undo()) << c.what;
        EXPECT_EQ(DumpTrack(*track, 0), before) << c.what;
        // After the undo, note 0 holds both icons again and the next case starts from there.
        track->ClearUndo();
    }
    // A drag that ends without a drop changes nothing.
    const std::string before = DumpTrack(*track, 0);
    // The drag ends with no effect, so the roll must leave the track alone.
    r->owner.dragDrop = [](const QMimeData*, int) { return 0; };
    input.Move(headPoint(0) + QPoint(0, 5));
    EXPECT_EQ(r->roll.OnLButtonDown(0, headPoint(0)), CPianoRoll::kResultNone);
    EXPECT_EQ(DumpTrack(*track, 0), before);
}
