// The break-point tool and the tool base it stands on: conversions and read-outs, the modal
// loops, each pencil, move, copy and eraser gesture with its undo step, the clipboard and the
// step curve's painting.
#include "CtrlFixture.h"

#include "editor/model/LocalClipboard.h"
#include "editor/score/CtrlBPTool.h"
#include "editor/score/CurveGenerator.h"
#include "editor/model/StrokeBuffer.h"

namespace ctrltest {
namespace {

class BPTool : public CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        TrackBuilder b;
        b.Points(19, {{2400, 64, 0}, {4800, 100, 0}, {7200, 30, 0}});
        UseTrack(std::move(b));
    }
    CBreakPointList& List() { return *under->track.GetBreakPointList(19, 0); }
    std::vector<std::tuple<uint32_t, int, int>> Points()
    {
        std::vector<std::tuple<uint32_t, int, int>> points;
        for (const tagBreakPoint& p : List()) points.emplace_back(p.clock, p.value, p.flags);
        return points;
    }
    tagBreakPoint* At(uint32_t clock)
    {
        for (tagBreakPoint& p : List()) {
            if (p.clock == clock) return &p;
        }
        return nullptr;
    }
    QPoint Handle(CCtrlBPTool& t, uint32_t clock) { return t.BreakPointToPoint(*At(clock)); }
};

TEST_F(BPTool, ConversionsOfThePitchBendLane)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(3);
    EXPECT_EQ(t.Minimum(), -8192);
    EXPECT_EQ(t.Maximum(), 8191);
    struct Case {
        int y;
        int value;
    } cases[] = {
        {172, 0},       // the middle: the centre, where the formula gives -1
        {108, 8191},    // the graph top
        {90, 8191},     // above it
        {236, -8192},   // the bottom (exclusive edge)
        {250, -8192},   // below it
        {235, -8065},   // one pixel up
        {140, -8192 + 16383 * 96 / 128},
    };
    for (const Case& c : cases) EXPECT_EQ(t.YToValue(c.y), c.value) << c.y;
    EXPECT_EQ(t.ValueToY(-8192), 236);
    EXPECT_EQ(t.ValueToY(8191), 108);
    const tagBreakPoint p = t.PointToBreakPoint(X(2400), 172);
    EXPECT_EQ(p.clock, 2400u);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(t.PointToBreakPoint(-10, 172).clock, 0u);  // left of the song origin
    t.ShowReadout(-5, 3);
    ASSERT_FALSE(owner.readouts.empty());
    EXPECT_EQ(owner.readouts.back(), std::make_pair(0, 3));
}

TEST_F(BPTool, APressReleasedAtOnceStartsNoLoop)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    const std::string before = Dump();
    CStrokeBuffer stroke;
    stroke.Create(2);
    QPoint a, b;
    input.Release({X(3000), 150});
    EXPECT_FALSE(t.TrackRubberBand(X(3000), 150));
    input.Release({X(3000), 150});
    EXPECT_FALSE(t.TrackStroke(X(3000), 150, stroke));
    input.Release({X(3000), 150});
    EXPECT_FALSE(t.TrackLine(X(3000), 150, &a, &b));
    // The pencil through the same path: nothing added, no undo step.
    context.editMode = CCtrlToolContext::kPencil;
    for (int shape : {CCtrlToolContext::kFreehand, CCtrlToolContext::kStraightLine}) {
        context.pencilShape = shape;
        input.Release({X(3000), 150});
        EXPECT_EQ(t.OnLButtonDown(0, X(3000), 150), 0);
    }
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(under->track.CanUndo());
}

TEST_F(BPTool, PencilPointStrokeAndLineAreEachOneUndoStep)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(5, CCtrlToolContext::kPencil);
    // A single point.
    context.pencilShape = CCtrlToolContext::kSinglePoint;
    std::string before = Dump();
    EXPECT_EQ(t.OnLButtonDown(0, X(3600), 150), 1);
    EXPECT_EQ(Points()[1], std::make_tuple(3600u, t.YToValue(150), 0));
    ExpectUndoRedo(before, Dump());

    // On an existing point the pencil does nothing and leaves no step.
    under->track.ClearUndo();
    before = Dump();
    EXPECT_EQ(t.OnLButtonDown(0, Handle(t, 4800).x(), Handle(t, 4800).y()), 0);
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(under->track.CanUndo());

    // A freehand stroke over 4800 replaces it; the points outside stay.
    context.pencilShape = CCtrlToolContext::kFreehand;
    before = Dump();
    Drag({}, {{X(4500), 180}, {X(4700), 150}, {X(5000), 120}});
    EXPECT_EQ(t.OnLButtonDown(0, X(4500), 180), 1);
    const auto points = Points();
    EXPECT_EQ(std::get<0>(points.front()), 2400u);
    EXPECT_EQ(std::get<0>(points.back()), 7200u);
    ASSERT_NE(At(4800), nullptr);
    EXPECT_NE(At(4800)->value, 100);  // written by the stroke
    ASSERT_NE(At(4500), nullptr);
    EXPECT_EQ(At(4500)->value, t.YToValue(180));
    for (const auto& [clock, value, flags] : points) {
        if (clock > 4500 && clock < 7200) {
            EXPECT_LE(clock, 5000u);
            EXPECT_EQ((clock - 4500) % 30 == 0 || clock == 5000, true) << clock;
        }
    }
    ExpectUndoRedo(before, Dump());

    // A straight line from 2000 to 5000 replaces 2400 and the stroke; 7200 stays.
    context.pencilShape = CCtrlToolContext::kStraightLine;
    before = Dump();
    Drag({}, {{X(3000), 200}, {X(5000), 120}});
    EXPECT_EQ(t.OnLButtonDown(0, X(2000), 230), 1);
    ASSERT_NE(At(2000), nullptr);
    EXPECT_EQ(At(2000)->value, t.YToValue(230));
    ASSERT_NE(At(5000), nullptr);
    EXPECT_EQ(At(5000)->value, t.YToValue(120));
    EXPECT_EQ(At(2400), nullptr);
    EXPECT_NE(At(7200), nullptr);
    ExpectUndoRedo(before, Dump());
}

TEST_F(BPTool, ALineStartingAtMinusOneWritesItsFirstPoint)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(3);
    CCurveGenerator flat;
    flat.SetKind(CCurveGenerator::kLinear);
    flat.SetStart(2400, -1);
    flat.SetEnd(3000, -1);
    const auto points = t.LineToPoints(flat, 2400, 3000);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].clock, 2400u);
    EXPECT_EQ(points[0].value, -1);
    CCurveGenerator rising;
    rising.SetKind(CCurveGenerator::kLinear);
    rising.SetStart(2400, -1);
    rising.SetEnd(2460, 1);
    context.strokeResolution = 30;
    const auto steps = t.LineToPoints(rising, 2400, 2460);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].value, -1);
    EXPECT_EQ(steps[2].clock, 2460u);
    // A zero-length line writes exactly one point.
    EXPECT_EQ(t.LineToPoints(rising, 2400, 2400).size(), 1u);
}

TEST_F(BPTool, MoveAndCopyByDragging)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    const QPoint h = Handle(t, 4800);
    // Select 4800 alone (a click without a drag), then drag it 20 pixels right and 10 up.
    input.Release(h);
    EXPECT_EQ(t.OnLButtonDown(0, h.x(), h.y()), 2);
    std::string before = Dump();
    Drag({}, {h + QPoint(10, -5), h + QPoint(20, -10)});
    EXPECT_EQ(t.OnLButtonDown(0, h.x(), h.y()), 1);
    ASSERT_NE(At(4900), nullptr);
    EXPECT_EQ(At(4900)->value, t.YToValue(h.y() - 10));
    EXPECT_EQ(At(4800), nullptr);
    EXPECT_TRUE(bplist::IsSelected(*At(4900)));
    ExpectUndoRedo(before, Dump());

    // Ctrl at the release copies: the source stays, deselected; the copy is selected.
    const QPoint g = Handle(t, 4900);
    before = Dump();
    Drag({}, {g + QPoint(20, 0)}, true);
    EXPECT_EQ(t.OnLButtonDown(0, g.x(), g.y()), 1);
    ASSERT_NE(At(4900), nullptr);
    ASSERT_NE(At(5000), nullptr);
    EXPECT_FALSE(bplist::IsSelected(*At(4900)));
    EXPECT_TRUE(bplist::IsSelected(*At(5000)));
    ExpectUndoRedo(before, Dump());

    // A cancelled drag changes nothing.
    before = Dump();
    input.Move(g + QPoint(30, 0)).Escape();
    EXPECT_EQ(t.OnLButtonDown(0, Handle(t, 5000).x(), Handle(t, 5000).y()), 0);
    EXPECT_EQ(Dump(), before);
}

TEST_F(BPTool, ApplyMoveEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<tagBreakPoint> list;
        int32_t clockDelta;
        int valueDelta;
        int mode;
        std::vector<std::tuple<uint32_t, int, int>> expected;
    } cases[] = {
        {"move onto an unselected point: it takes the value and keeps its flags",
         {{2400, 10, 1}, {2500, 20, 0}}, 100, 0, CCtrlBPTool::kMove, {{2500, 10, 0}}},
        {"a locked point stays and is not copied",
         {{2400, 10, 1}, {2600, 20, 0x8001}, {3000, 5, 0}}, 100, 3, CCtrlBPTool::kMove,
         {{2500, 13, 1}, {2600, 20, 0x8001}, {3000, 5, 0}}},
        {"copy leaves the sources deselected", {{2400, 10, 1}}, -400, 0, CCtrlBPTool::kCopy,
         {{2000, 10, 1}, {2400, 10, 0}}},
        {"the moved points pass over others in one ordered pass",
         {{2400, 1, 1}, {2450, 2, 0}, {2480, 3, 1}, {2700, 4, 0}}, 250, 0, CCtrlBPTool::kMove,
         {{2450, 2, 0}, {2650, 1, 1}, {2700, 4, 0}, {2730, 3, 1}}},
    };
    for (const Case& c : cases) {
        TrackBuilder b;
        b.Points(19, c.list);
        UseTrack(std::move(b));
        CCtrlBPTool& t = Make<CCtrlBPTool>(5);
        CCtrlBPTool::DragRecord record;
        record.count = t.GetSelectedCount();
        record.mode = c.mode;
        EXPECT_EQ(t.ApplyMove(record, c.clockDelta, c.valueDelta), 1) << c.name;
        EXPECT_EQ(Points(), c.expected) << c.name;
        EXPECT_TRUE(under->track.CanUndo()) << c.name;
    }
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    EXPECT_EQ(t.ApplyMove(CCtrlBPTool::DragRecord{}, 10, 0), 0);  // an empty record
}

TEST_F(BPTool, AMoveAboveTheMaximumMovesTheGroupByWhatFits)
{
    TrackBuilder b;
    b.Points(19, {{2400, 120, 1}, {4800, 100, 1}});
    UseTrack(std::move(b));
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    const QPoint h = Handle(t, 4800);
    Drag({}, {h + QPoint(0, -8), h + QPoint(0, -20)});
    EXPECT_EQ(t.OnLButtonDown(0, h.x(), h.y()), 1);
    EXPECT_EQ(Points(), (std::vector<std::tuple<uint32_t, int, int>>{{2400, 127, 1}, {4800, 107, 1}}));
}

TEST_F(BPTool, SelectionGestures)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    // Shift-click with nothing selected selects from the first point to the clicked one.
    input.Release(Handle(t, 4800));
    EXPECT_EQ(t.OnLButtonDown(CCtrlEditTool::kShift, Handle(t, 4800).x(), Handle(t, 4800).y()), 2);
    EXPECT_EQ(t.GetSelectedCount(), 2);
    EXPECT_FALSE(bplist::IsSelected(*At(7200)));
    EXPECT_TRUE(valueSpin.IsEnabled() == false);  // two selected: the spin is off
    // Ctrl on a selected point deselects it.
    input.Release(Handle(t, 2400));
    t.OnLButtonDown(CCtrlEditTool::kCtrl, Handle(t, 2400).x(), Handle(t, 2400).y());
    EXPECT_EQ(t.GetSelectedCount(), 1);
    EXPECT_TRUE(valueSpin.IsEnabled());
    EXPECT_EQ(valueSpin.GetPos(), 100);
    // A rubber band over 2400 .. 7200.
    Drag({}, {{X(2300), 110}, {X(7300), 230}});
    EXPECT_EQ(t.OnLButtonDown(0, X(2300), 110), 2);
    EXPECT_EQ(t.GetSelectedCount(), 3);
    EXPECT_EQ(owner.redraws, (std::vector<bool>{false, true}));
}

TEST_F(BPTool, EraserNeverRemovesLockedPoints)
{
    TrackBuilder b;
    b.Points(19, {{2400, 64, 0}, {4800, 100, 0x8000}, {7200, 30, 0}});
    UseTrack(std::move(b));
    CCtrlBPTool& t = Make<CCtrlBPTool>(5, CCtrlToolContext::kEraser);
    At(2400)->flags = 1;  // a click on a selected point erases the selection
    std::string before = Dump();
    EXPECT_EQ(t.OnLButtonDown(0, Handle(t, 2400).x(), Handle(t, 2400).y()), 1);
    EXPECT_EQ(At(2400), nullptr);
    ExpectUndoRedo(before, Dump());
    // A band over everything left: the locked point stays.
    Drag({}, {{X(2000), 110}, {X(8000), 230}});
    EXPECT_EQ(t.OnLButtonDown(0, X(2000), 110), 1);
    EXPECT_EQ(Points(), (std::vector<std::tuple<uint32_t, int, int>>{{4800, 100, 0x8001}}));
}

TEST_F(BPTool, ClipboardEntriesAndPaste)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    At(4800)->flags = 0x8001;
    At(7200)->flags = 1;
    auto clipboard = CLocalClipboard::Make(this, CLocalClipboard::kControllerBuffer);
    ASSERT_EQ(t.CopyToClipboard(clipboard.get()), 1);
    EXPECT_TRUE(clipboard->HasControllers());
    // Entries: delta from the previous copied point, id 0x100 | 19, value << 16 | flags less bit 15.
    CPexControllerBuffer* buffer = clipboard->GetControllerBuffer();
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> entries;
    buffer->SeekToBegin();
    while (buffer->SeekNext() != kStatusAfterLast) {
        tagPexControllerEntry e{};
        buffer->ReadEvent(&e);
        entries.emplace_back(e.delta, e.id, e.value);
    }
    EXPECT_EQ(entries, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{4800, 0x113, 100u << 16 | 1},
                                                                              {2400, 0x113, 30u << 16 | 1}}));
    // Paste at the cursor: the first entry lands there.
    context.cursorClock = 9600;
    EXPECT_EQ(t.CanPaste(clipboard.get()), 1);
    auto action = under->track.CreateUndoAction(5);
    EXPECT_EQ(t.PasteAtCursor(clipboard.get(), action.get()), 1);
    under->track.CommitEdit(std::move(action));
    ASSERT_NE(At(9600), nullptr);
    ASSERT_NE(At(12000), nullptr);
    EXPECT_EQ(At(12000)->value, 30);
    // Past the song end: refused.
    context.cursorClock = rig.ruler.GetSongEndClock() - 100;
    EXPECT_EQ(t.CanPaste(clipboard.get()), 0);
    // Another lane's list takes nothing.
    CCtrlBPTool& other = Make<CCtrlBPTool>(3);
    context.cursorClock = 9600;
    EXPECT_EQ(other.CanPaste(clipboard.get()), 0);
    EXPECT_EQ(other.PasteAtCursor(clipboard.get(), nullptr), 0);
    EXPECT_TRUE(under->track.GetBreakPointList(21, 0)->empty());
}

TEST_F(BPTool, ValueEditsAreLimitedToTheLane)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(2);  // pitch-bend sensitivity 0..24
    under->track.GetBreakPointList(20, 0)->push_back({2400, 2, 0});
    tagBreakPoint* p = &under->track.GetBreakPointList(20, 0)->front();
    EXPECT_EQ(t.SetItemValue(p, 25, nullptr), 0);
    EXPECT_EQ(t.SetItemValue(p, 24, nullptr), 1);
    EXPECT_EQ(t.GetItemValue(p), 24);
}

TEST_F(BPTool, PaintsTheStepCurveAndHandles)
{
    CCtrlBPTool& t = Make<CCtrlBPTool>(5);
    At(2400)->flags = 1;
    const QImage image = Paint();
    const QRgb curve = qRgb(0, 255, 214);
    const int y64 = t.ValueToY(64);
    EXPECT_EQ(image.pixel(X(3000), y64), curve);             // the step at the previous value
    EXPECT_NE(image.pixel(X(3000), t.ValueToY(100)), curve);  // not yet the next value
    EXPECT_EQ(image.pixel(X(4800), (y64 + t.ValueToY(100)) / 2), curve);  // the riser
    EXPECT_EQ(image.pixel(X(2400) + 2, y64 + 2), curve);                    // selected handle
    EXPECT_EQ(image.pixel(X(4800) + 2, t.ValueToY(100) + 2), qRgb(213, 218, 223));
    EXPECT_EQ(image.pixel(1990, t.ValueToY(30)), curve);  // the last value runs to the edge
}

}  // namespace
}  // namespace ctrltest
