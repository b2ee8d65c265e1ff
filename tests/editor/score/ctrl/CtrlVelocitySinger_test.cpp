// The note-velocity and singer lanes: velocity drags, pencil shapes and erasing with their undo
// steps, bar geometry; singers placed through the singer editor dialog, moved, copied, and a
// move whose singer cannot be made again.
#include "CtrlFixture.h"

#include "editor/model/LocalClipboard.h"
#include "editor/score/CtrlSingerTool.h"
#include "editor/score/CtrlVelocityTool.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"

namespace ctrltest {
namespace {

// Three notes of length 480 at 2400, 3360 and 4800; each test starts with velocities 20, 64 and
// 100.
class VelocityLane : public CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        TrackBuilder b;
        b.Note({2400, 480, 60, {"a"}}).Note({3360, 480, 62, {"b"}, 1, 0, true}).Note({4800, 480, 64, {"c"}});
        UseTrack(std::move(b));
        SetVelocities({20, 64, 100});
    }
    std::vector<CEditNoteItem*> Notes()
    {
        std::vector<CEditNoteItem*> notes;
        for (POSITION pos = under->track.GetFirstNotePosition(); pos;) notes.push_back(under->track.GetNextNote(pos));
        return notes;
    }
    // One value per note, in track order; the vector must be at least as long as the note list.
    void SetVelocities(std::vector<uint32_t> values)
    {
        auto notes = Notes();
        for (size_t i = 0; i < notes.size(); ++i) notes[i]->SetDynamics(values[i]);
    }
    std::vector<uint32_t> Velocities()
    {
        std::vector<uint32_t> values;
        for (CEditNoteItem* n : Notes()) values.push_back(n->GetDynamics());
        return values;
    }
};

// All notes are selected and the drag starts on the middle note's handle. The press point plus dy
// gives the middle note 74, so every selected note gains 10: 20 to 30, 64 to 74 and 100 to 110. A
// return of 1 means the track changed.
TEST_F(VelocityLane, DraggingAddsThePressedNotesChangeToEverySelectedNote)
{
    CCtrlVelocityTool& t = Make<CCtrlVelocityTool>(1);
    t.SelectAll(1);
    const QRect handle = t.HandleRect(Notes()[1]);
    const QPoint press = handle.center();
    const int top = t.BarRect(Notes()[1]).top();
    int dy = 0;
    while (t.YToValue(top + dy) != 74) --dy;
    std::string before = Dump();
    // Drag only scripts the moves and the release; the press call below plays them.
    Drag({}, {press + QPoint(0, -3), press + QPoint(0, dy)});
    EXPECT_EQ(t.OnLButtonDown(0, press.x(), press.y()), 1);
    EXPECT_EQ(Velocities(), (std::vector<uint32_t>{30, 74, 110}));
    ExpectUndoRedo(before, Dump());

    // Dragged away and back to the start: nothing changes and no undo step is added.
    under->track.ClearUndo();
    before = Dump();
    const QPoint again = t.HandleRect(Notes()[1]).center();
    Drag({}, {again + QPoint(0, -10), again});
    // A drag that ends where it began returns 2 and leaves the track as it was.
    EXPECT_EQ(t.OnLButtonDown(0, again.x(), again.y()), 2);
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(under->track.CanUndo());

    // The group stops where its highest handle reaches the graph top.
    SetVelocities({20, 64, 120});
    const QPoint up = t.HandleRect(Notes()[1]).center();
    dy = 0;
    while (t.YToValue(t.BarRect(Notes()[1]).top() + dy) < 84) --dy;
    Drag({}, {up + QPoint(0, dy)});
    EXPECT_EQ(t.OnLButtonDown(0, up.x(), up.y()), 1);
    EXPECT_EQ(Velocities(), (std::vector<uint32_t>{27, 71, 127}));
}

// Each case starts at 20, 64 and 100 with an empty undo history. The first point of the path is
// the press, and the rest are scripted moves.
TEST_F(VelocityLane, PencilShapes)
{
    CCtrlVelocityTool& t = Make<CCtrlVelocityTool>(1, CCtrlToolContext::kPencil);
    struct Case {
        const char* name;
        int shape;
        std::vector<QPoint> path;  // press, then the drag
        std::vector<uint32_t> expected;
        bool changed;
    } cases[] = {
        {"a click at a note's start at the bottom sets 0", CCtrlToolContext::kSinglePoint, {{X(2400) + 1, 236}},
         {0, 64, 100}, true},
        {"a click between notes changes nothing", CCtrlToolContext::kSinglePoint, {{X(3000), 150}}, {20, 64, 100}, false},
        {"a stroke along the bottom sets 1, never 0", CCtrlToolContext::kFreehand,
         {{X(2300), 236}, {X(3000), 236}, {X(3500), 236}}, {1, 1, 100}, true},
        {"a line at the bottom sets 0", CCtrlToolContext::kStraightLine, {{X(2300), 236}, {X(5000), 236}}, {0, 0, 0}, true},
        {"a line from the top to the bottom falls", CCtrlToolContext::kStraightLine, {{X(2400), 108}, {X(4900), 236}},
         {127, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SetVelocities({20, 64, 100});
        under->track.ClearUndo();
        context.pencilShape = c.shape;
        const std::string before = Dump();
        // A single-point case has no moves to script.
        if (c.path.size() > 1) Drag({}, std::vector<QPoint>(c.path.begin() + 1, c.path.end()));
        t.OnLButtonDown(0, c.path[0].x(), c.path[0].y());
        // In the falling line only the order of the values is fixed: the first note is at the top,
        // and the rest decrease towards the bottom.
        if (c.name == std::string("a line from the top to the bottom falls")) {
            const auto v = Velocities();
            EXPECT_EQ(v[0], 127u) << c.name;
            EXPECT_GT(v[1], 0u) << c.name;
            EXPECT_LT(v[1], 127u) << c.name;
            EXPECT_GT(v[1], v[2]) << c.name;
        } else {
            EXPECT_EQ(Velocities(), c.expected) << c.name;
        }
        // An undo step must exist exactly when the case changed a velocity.
        EXPECT_EQ(under->track.CanUndo() != 0, c.changed) << c.name;
        if (c.changed) ExpectUndoRedo(before, Dump());
    }
    // Outside the song the pencil beeps.
    m_beeps.clear();
    // X(100) lies before the song start, so the pencil refuses with an asterisk beep and returns
    // 0.
    EXPECT_EQ(t.OnLButtonDown(0, X(100), 150), 0);
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{cx::MB_ICONASTERISK}));
}

// Erasing the selected middle note leaves two notes, and the items and the stream must still
// agree.
TEST_F(VelocityLane, TheEraserRemovesNotesWithTheirParts)
{
    CCtrlVelocityTool& t = Make<CCtrlVelocityTool>(1, CCtrlToolContext::kEraser);
    Notes()[1]->ModifyFlags(kFlagSelected, 0);
    const std::string before = Dump();
    const QPoint h = t.HandleRect(Notes()[1]).center();
    EXPECT_EQ(t.OnLButtonDown(0, h.x(), h.y()), 1);
    EXPECT_EQ(Notes().size(), 2u);
    EXPECT_EQ(CheckItemsMatchStream(under->track), "");
    ExpectUndoRedo(before, Dump());
}

// Selecting the middle note in this lane clears the selection of its head, vibrato and lyric
// parts. It also puts the note's velocity, 64, into the value spin.
TEST_F(VelocityLane, SelectingHereDeselectsTheNotesParts)
{
    CCtrlVelocityTool& t = Make<CCtrlVelocityTool>(1);
    CEditNoteItem* note = Notes()[1];
    note->ModifyPartFlags(0, kFlagSelected, 0);
    ASSERT_NE(note->GetNoteHeadIconFlags(kFlagSelected), 0u);
    const QPoint h = t.HandleRect(note).center();
    input.Release(h);
    EXPECT_EQ(t.OnLButtonDown(0, h.x(), h.y()), 2);
    EXPECT_EQ(note->GetFlags(kFlagSelected), kFlagSelected);
    EXPECT_EQ(note->GetNoteHeadIconFlags(kFlagSelected), 0u);
    EXPECT_EQ(note->GetVibratoIconFlags(kFlagSelected), 0u);
    EXPECT_EQ(note->GetLyric()->GetLyricFlags(0, kFlagSelected), 0u);
    EXPECT_TRUE(valueSpin.IsEnabled());
    EXPECT_EQ(valueSpin.GetPos(), 64);
}

// Bars use 128 steps over 128 pixels, so a bar's top is 236 - value: 127 gives 109 and 0 gives
// 236.
TEST_F(VelocityLane, BarGeometryHitsAndPaint)
{
    SetVelocities({127, 64, 0});
    CCtrlVelocityTool& t = Make<CCtrlVelocityTool>(1);
    EXPECT_EQ(t.BarRect(Notes()[0]).top(), 109);  // 128-step bars: one step below the top
    EXPECT_EQ(t.BarRect(Notes()[2]).top(), 236);
    uint32_t kind = 0;
    const QRect bar = t.BarRect(Notes()[1]);
    // The bar's top edge hits the handle, while its right edge, lower down, hits the length edge.
    EXPECT_EQ(t.HitTest(bar.left(), bar.top(), &kind), static_cast<CEditItem*>(Notes()[1]));
    EXPECT_EQ(kind, CCtrlVelocityTool::kHitHandle);
    kind = 0;
    EXPECT_EQ(t.HitTest(bar.left() + bar.width(), bar.top() + 20, &kind), static_cast<CEditItem*>(Notes()[1]));
    EXPECT_EQ(kind, CCtrlVelocityTool::kHitEdge);
    const QImage image = Paint();
    EXPECT_EQ(image.pixel(X(2400) + 20, 109), qRgb(0, 255, 214));
    EXPECT_NE(image.pixel(X(2400) + 20, 108), qRgb(0, 255, 214));
}

// A length drag must cover half a grid unit. At unit / 2 - 1 pixels nothing changes, and a full
// unit lengthens the note beyond 480. The check of at least 4 keeps the short drag at one pixel or
// more.
TEST_F(VelocityLane, ALengthDragBelowHalfAGridUnitChangesNothing)
{
    CCtrlVelocityTool& t = Make<CCtrlVelocityTool>(1);
    const int unit = rig.ruler.GetGridManager().UnitsToPoints(1);
    ASSERT_GE(unit, 4);
    const QRect bar = t.BarRect(Notes()[0]);
    const QPoint edge(bar.left() + bar.width(), bar.top() + 10);
    Notes()[0]->ModifyFlags(kFlagSelected, 0);
    const std::string before = Dump();
    Drag({}, {edge + QPoint(unit / 2 - 1, 0)});
    t.OnLButtonDown(0, edge.x(), edge.y());
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(under->track.CanUndo());
    Drag({}, {edge + QPoint(unit, 0)});
    EXPECT_EQ(t.OnLButtonDown(0, edge.x(), edge.y()), 1);
    EXPECT_GT(Notes()[0]->GetLength(), 480u);
}

// Singers at clocks 0, 2400 and 4800, with the codes (0, 0), (0, 3) and (1, 5).
class SingerLane : public CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        TrackBuilder b;
        b.Singer(0, 0, 0).Singer(2400, 0, 3).Singer(4800, 1, 5);
        UseTrack(std::move(b));
    }
    std::vector<CEditSingerItem*> Singers()
    {
        std::vector<CEditSingerItem*> singers;
        for (POSITION pos = under->track.GetFirstSingerPosition(); pos;) singers.push_back(under->track.GetNextSinger(pos));
        return singers;
    }
    std::vector<uint32_t> Clocks()
    {
        std::vector<uint32_t> clocks;
        for (CEditSingerItem* s : Singers()) clocks.push_back(s->GetClock());
        return clocks;
    }
};

// Both selected singers move. The source refuses to make the second one's singer again, so the
// move returns 0 with a beep, restores the track exactly and leaves no undo step.
TEST_F(SingerLane, AMoveWhoseSingerCannotBeMadeAgainRestoresTheTrack)
{
    CCtrlSingerTool& t = Make<CCtrlSingerTool>(6);
    Singers()[1]->ModifyFlags(kFlagSelected, 0);
    Singers()[2]->ModifyFlags(kFlagSelected, 0);
    singers.missing.insert(CArdelDBManager::MakeSingerIconID(0, 3));  // the second one moved
    const std::string before = Dump();
    const QPoint press = t.BoxRect(Singers()[1]).center();
    Drag({}, {press + QPoint(20, 0), press + QPoint(100, 0)});
    EXPECT_EQ(t.OnLButtonDown(0, press.x(), press.y()), 0);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Singers().size(), 3u);
    EXPECT_EQ(CheckItemsMatchStream(under->track), "");
    EXPECT_FALSE(under->track.CanUndo());
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{cx::MB_ICONASTERISK}));

    // Made again, both move as one undo step.
    singers.missing.clear();
    Singers()[1]->ModifyFlags(kFlagSelected, 0);
    Singers()[2]->ModifyFlags(kFlagSelected, 0);
    const std::string selected = Dump();
    Drag({}, {press + QPoint(20, 0), press + QPoint(100, 0)});
    EXPECT_EQ(t.OnLButtonDown(0, press.x(), press.y()), 1);
    // A 100-pixel drag moves each singer by 500 clocks at this ruler scale: 2400 to 2900 and 4800
    // to 5300.
    EXPECT_EQ(Clocks(), (std::vector<uint32_t>{0, 2900, 5300}));
    ExpectUndoRedo(selected, Dump());
}

// The second singer lands on the clock where the third was, at 4800, and the third moves on to
// 7200; neither singer is dropped.
TEST_F(SingerLane, MovingRightByTheGapKeepsBoth)
{
    CCtrlSingerTool& t = Make<CCtrlSingerTool>(6);
    Singers()[1]->ModifyFlags(kFlagSelected, 0);
    Singers()[2]->ModifyFlags(kFlagSelected, 0);
    const QPoint press = t.BoxRect(Singers()[1]).center();
    Drag({}, {press + QPoint(X(4800) - X(2400), 0)});
    EXPECT_EQ(t.OnLButtonDown(0, press.x(), press.y()), 1);
    EXPECT_EQ(Clocks(), (std::vector<uint32_t>{0, 4800, 7200}));
}

// Dragged 200 pixels to the right, the singer at clock 0 keeps its clock, and only the 30-pixel
// vertical move changes its value.
TEST_F(SingerLane, TheFirstSingerMovesOnlyVertically)
{
    CCtrlSingerTool& t = Make<CCtrlSingerTool>(6);
    const QPoint press = t.BoxRect(Singers()[0]).center();
    Drag({}, {press + QPoint(200, 30)});
    EXPECT_EQ(t.OnLButtonDown(0, press.x(), press.y()), 1);
    EXPECT_EQ(Clocks(), (std::vector<uint32_t>{0, 2400, 4800}));
    EXPECT_NE(Singers()[0]->GetValue(), 0);
}

// Each scripted answer sets the codes and returns the dialog's result. A result of 1 inserts a
// singer, 0x80 inserts nothing, and 2 makes the tool check the singers again.
TEST_F(SingerLane, PencilOpensTheSingerEditorWithTheSingerInForce)
{
    TrackBuilder b;
    b.Singer(4800, 1, 5);
    UseTrack(std::move(b));
    CCtrlSingerTool& t = Make<CCtrlSingerTool>(6, CCtrlToolContext::kPencil);
    // Before any singer: codes 0 and 0; the dialog picks English 2.
    singers.answers.push_back([](int& language, int& program) {
        language = 1;
        program = 2;
        return 1;
    });
    const std::string before = Dump();
    // The dialog is handed (0, 0), since no singer comes before 2400.
    EXPECT_EQ(t.OnLButtonDown(0, X(2400), 150), 1);
    EXPECT_EQ(singers.asked, (std::vector<std::pair<int, int>>{{0, 0}}));
    ASSERT_EQ(Clocks(), (std::vector<uint32_t>{2400, 4800}));
    ExpectUndoRedo(before, Dump());
    // After the singer at 4800: its codes; a cancelled dialog inserts nothing.
    singers.answers.push_back([](int&, int&) { return 0x80; });
    EXPECT_EQ(t.OnLButtonDown(0, X(6000), 150), 0);
    EXPECT_EQ(singers.asked.back(), std::make_pair(1, 5));
    // A changed database: singers are checked again and the user is told.
    owner.someSingersReset = true;
    singers.answers.push_back([](int&, int&) { return 2; });
    // The dialog's result 2 with a reset reported by the owner gives 0x11, one revalidation and a
    // message box.
    EXPECT_EQ(t.OnLButtonDown(0, X(7000), 150), 0x11);
    EXPECT_EQ(owner.revalidations, 1);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Some singers are set to the default."}));
    // On a singer the pencil drags; no dialog opens.
    const size_t asked = singers.asked.size();
    const QPoint on = t.BoxRect(Singers()[0]).center();
    input.Release(on);
    t.OnLButtonDown(0, on.x(), on.y());
    EXPECT_EQ(singers.asked.size(), asked);
}

// Level 128 is at the graph top (108) and level 0 at the bottom (236). Out-of-range levels are
// drawn inside the graph: -1 at 172 and 128 at 118. A graph with no height maps every y to level
// 64.
TEST_F(SingerLane, LevelsClipboardAndASqueezedPane)
{
    CCtrlSingerTool& t = Make<CCtrlSingerTool>(6);
    EXPECT_EQ(t.YToLevel(108), 128);
    EXPECT_EQ(t.YToLevel(236), 0);
    EXPECT_EQ(t.LevelToY(-1), 172);
    EXPECT_EQ(t.LevelToY(128), 118);  // kept 10 pixels inside the graph
    context.graphRect.setHeight(0);
    EXPECT_EQ(t.YToLevel(108), 64);
    // The height goes back to 128 so that the clipboard steps below use the usual geometry.
    context.graphRect.setHeight(128);

    Singers()[1]->ModifyFlags(kFlagSelected, 0);
    Singers()[2]->ModifyFlags(kFlagSelected, 0);
    auto clipboard = CLocalClipboard::Make(this, CLocalClipboard::kEventBuffer);
    // The copy holds the singers at 2400 and 4800, a span of 2400, so a paste at 9600 adds singers
    // at 9600 and 12000.
    ASSERT_EQ(t.CopyToClipboard(clipboard.get()), 1);
    context.cursorClock = 9600;
    EXPECT_EQ(t.CanPaste(clipboard.get()), 1);
    context.cursorClock = rig.ruler.GetSongEndClock() - 1000;  // the span of 2400 passes the end
    EXPECT_EQ(t.CanPaste(clipboard.get()), 0);
    context.cursorClock = 9600;
    EXPECT_EQ(t.PasteAtCursor(clipboard.get(), nullptr), 1);
    EXPECT_EQ(Clocks(), (std::vector<uint32_t>{0, 2400, 4800, 9600, 12000}));
}

}  // namespace
}  // namespace ctrltest
