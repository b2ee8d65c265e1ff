// The control-track pane: the lane table and its mappings, the selector menu and its Page Up /
// Page Down walk, lanes following the dynamics mode, the header's value and resolution fields,
// the pencil-shape buttons, hit tests, clicks into the top band, pasting every list of a time
// range, and the range labels.
#include "CtrlFixture.h"

#include <QAction>
#include <QMenu>

#include "editor/controls/InPlaceEdit.h"
#include "editor/model/LocalClipboard.h"
#include "editor/score/BreakPointListEdit.h"
#include "editor/score/CtrlBPTool.h"
#include "editor/score/CtrlTrackPane.h"

namespace ctrltest {
namespace {

// The fixture gives the score window a 2000 by 300 widget, and a track with a note at 2400, a
// singer at 0 and list 19 points at 2400 (value 64) and 4800 (value 100). The header spans x 0 to
// 130 and the graph x 130 to 2000, both from y 100 with a height of 140.
class Pane : public CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        window.resize(2000, 300);
        owner.window = &window;
        TrackBuilder b;
        b.Note({2400, 480, 60, {"a"}}).Singer(0, 0, 0).Points(19, {{2400, 64, 0}, {4800, 100, 0}});
        UseTrack(std::move(b));
        // The dynamics mode is set before the pane gets the track, so the pane starts in mode 1.
        under->track.SetDynamicsMode(1);
        pane.Create(&owner, &rig.ruler, nullptr, &singers);
        pane.SetHeaderRect(QRect(0, 100, 130, 140));
        pane.SetGraphRect(QRect(130, 100, 1870, 140));
        pane.SetTrack(&under->track);
    }
    QWidget window;
    CCtrlTrackPane pane;
};

// Checks the static tables with no pane. Entry type - 1 of Lanes() describes lane type, and its
// menu id and label must match the mapping functions. A lane with a list id must map back from
// that list, and its minimum, centre and maximum must equal those of CCtrlBPTool.
TEST(CtrlLanes, TheLaneTableAndItsMappings)
{
    const auto& lanes = CCtrlTrackPane::Lanes();
    for (int type = 1; type <= 24; ++type) {
        const CCtrlTrackPane::Lane& lane = lanes[static_cast<size_t>(type - 1)];
        EXPECT_EQ(lane.type, type);
        EXPECT_EQ(lane.menuId, CCtrlTrackPane::ParamTypeToMenuId(type)) << type;
        EXPECT_STREQ(CCtrlTrackPane::GetLaneLabel(type), lane.shortName);
        if (lane.listId) {
            EXPECT_EQ(CCtrlTrackPane::ListIdToLaneType(lane.listId), type);
            const CCtrlBPTool::LaneList list = CCtrlBPTool::LaneListOf(type);
            EXPECT_EQ(list.listId, lane.listId) << type;
            // A tuple compares all three bounds at once and reports them together.
            EXPECT_EQ(std::make_tuple(list.minimum, list.centre, list.maximum),
                      std::make_tuple(lane.minimum, lane.centre, lane.maximum)) << type;
        }
    }
    // Worked mappings: list 19 goes to lane 5 and list 1 to lane 7, while lists 23 and 24 have no
    // lane. Menu ids run 32861..32866 for types 1..6 and 33013..33030 for types 7..24, and
    // anything outside 1..24 gives 0 for both.
    struct Case {
        int in;
        int laneOfList;
        int menuId;
    } cases[] = {{0, 0, 0},       {1, 7, 32861},    {6, 12, 32866},  {7, 13, 33013},  {18, 24, 33024},
                 {19, 5, 33025},  {20, 2, 33026},   {21, 3, 33027},  {22, 4, 33028},  {23, 0, 33029},
                 {24, 0, 33030},  {25, 0, 0},       {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CCtrlTrackPane::ListIdToLaneType(c.in), c.laneOfList) << c.in;
        EXPECT_EQ(CCtrlTrackPane::ParamTypeToMenuId(c.in), c.menuId) << c.in;
    }
    EXPECT_STREQ(CCtrlTrackPane::GetLaneLabel(0), "");
    EXPECT_STREQ(CCtrlTrackPane::GetLaneLabel(25), "");
    EXPECT_STREQ(CCtrlTrackPane::GetLaneLabel(24), "Portamento Timing");
}

// With no button down and the pointer over the pane, Page Down or Page Up posts the menu id of the
// next or previous enabled selector item. The walk does not follow type order: after type 1 comes
// type 5, then type 11. Type 22 is followed by type 7, and type 23 by type 3 once the greyed type
// 24 is passed. Type 1 is first and type 6 is last. An item is greyed as follows: Dynamics in mode
// 0, and Portamento Timing with engine 100.
TEST_F(Pane, PageUpAndPageDownWalkTheSelector)
{
    struct Case {
        int lane;
        int key;
        int dynamicsMode;
        int engine;
        int posted;  // 0: nothing
    } cases[] = {
        {1, Qt::Key_PageDown, 1, 0, 32865},  // to "Dynamics"
        {1, Qt::Key_PageDown, 0, 0, 33017},  // "Dynamics" greyed: "Resonance 1" / "Frequency"
        {1, Qt::Key_PageUp, 1, 0, 0},        // the first item
        {11, Qt::Key_PageUp, 0, 0, 32861},   // back over the greyed "Dynamics"
        {22, Qt::Key_PageDown, 1, 0, 33013}, // out of "Resonance 4" to "Harmonics"
        {23, Qt::Key_PageDown, 1, 100, 32863},  // over the greyed "Portamento Timing"
        {6, Qt::Key_PageDown, 1, 0, 0},      // the last item
    };
    for (const Case& c : cases) {
        // The mode and the engine are set before the lane so that the greying applies to this
        // case.
        under->track.SetDynamicsMode(c.dynamicsMode);
        owner.engineVersion = c.engine;
        ASSERT_TRUE(pane.SetLaneType(c.lane, false));
        owner.posted.clear();
        // The key reports that it was handled exactly when a command was posted.
        EXPECT_EQ(pane.OnKeyDown(c.key, false, true), c.posted != 0) << c.lane;
        EXPECT_EQ(owner.posted, c.posted ? std::vector<int>{c.posted} : std::vector<int>{}) << c.lane;
    }
    owner.posted.clear();
    // The second argument, a button down, and the third, the pointer not over the pane, each stop
    // the walk, and other keys never post.
    EXPECT_FALSE(pane.OnKeyDown(Qt::Key_PageDown, true, true));   // a button is down
    EXPECT_FALSE(pane.OnKeyDown(Qt::Key_PageDown, false, false)); // the pointer is elsewhere
    EXPECT_FALSE(pane.OnKeyDown(Qt::Key_Down, false, true));
    EXPECT_TRUE(owner.posted.empty());
}

// A click on the selector pops the menu through the owner, which records the items and answers
// 33021. That id is the menu id of type 15, since type 7 is 33013 and 33013 + 8 = 33021.
TEST_F(Pane, TheSelectorMenu)
{
    under->track.SetDynamicsMode(0);
    owner.engineVersion = 100;
    owner.menuAnswer = 33021;  // "Resonance 1" / "Band Width"
    const QRect selector = pane.SelectorRect();
    EXPECT_EQ(pane.HitTest(selector.center().x(), selector.center().y()) & CCtrlTrackPane::kHitSelector,
              CCtrlTrackPane::kHitSelector);
    pane.OnLButtonDown(0, selector.center().x(), selector.center().y());
    ASSERT_EQ(owner.menus.size(), 1u);
    std::map<QString, bool> enabled;
    for (const auto& [text, on] : owner.menus[0]) enabled[text] = on;
    EXPECT_FALSE(enabled["Dynamics"]);
    EXPECT_FALSE(enabled["Portamento Timing"]);
    EXPECT_TRUE(enabled["Note Velocity"]);
    // Twenty-eight entries in all, each sub-menu counted together with its items.
    EXPECT_EQ(owner.menus[0].size(), 2u + 4u * (1u + 3u) + 5u + 1u + 3u + 1u);  // items and sub-menus
    EXPECT_EQ(pane.GetLaneType(), 15);
    EXPECT_EQ(pane.GetHeaderButtonState(0, 0), 0);
    // The chosen type 15 gets a break-point tool.
    EXPECT_NE(dynamic_cast<CCtrlBPTool*>(pane.GetTool()), nullptr);
}

// Mode 0 moves the lane from 5 to 1. Going back to mode 1 brings lane 5 back only when the second
// argument is true.
TEST_F(Pane, LanesFollowTheDynamicsMode)
{
    ASSERT_TRUE(pane.SetLaneType(5, true));
    pane.OnDynamicsModeChanged(0, false);
    EXPECT_EQ(pane.GetLaneType(), 1);
    pane.OnDynamicsModeChanged(1, false);
    EXPECT_EQ(pane.GetLaneType(), 1);
    pane.OnDynamicsModeChanged(1, true);
    EXPECT_EQ(pane.GetLaneType(), 5);
    // Above 24 there is no tool and every forwarder answers 0.
    EXPECT_FALSE(pane.SetLaneType(25, true));
    EXPECT_EQ(pane.GetTool(), nullptr);
    EXPECT_EQ(pane.GetSelectedCount(), 0);
    EXPECT_EQ(pane.EditsBreakPointList(), 0);
    EXPECT_FALSE(pane.DeleteSelected(nullptr));
    // Without a track no tool is made.
    pane.SetTrack(nullptr);
    EXPECT_FALSE(pane.SetLaneType(3, true));
}

// With its flags at 1, the first point is what the header shows: the value spin is enabled, and
// the field edit opens with "64".
TEST_F(Pane, TypedValuesAndResolutions)
{
    ASSERT_TRUE(pane.SetLaneType(5, true));
    under->track.GetBreakPointList(19, 0)->front().flags = 1;
    pane.GetTool()->UpdateHeader();
    EXPECT_TRUE(pane.ValueSpin().IsEnabled());
    const QRect field = pane.ValueFieldRect();
    pane.OnLButtonDblClk(0, field.center().x(), field.center().y());
    ASSERT_EQ(pane.GetEditKind(), CCtrlTrackPane::kValueEdit);
    CInPlaceEdit* edit = pane.InPlaceEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "64");
    // 200 with Enter: a beep, the edit stays open.
    edit->setText("200");
    edit->setModified(true);
    edit->End(CInPlaceEdit::kEnter, true);
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{cx::MB_OK}));
    EXPECT_EQ(pane.GetEditKind(), CCtrlTrackPane::kValueEdit);
    EXPECT_TRUE(edit->IsEditing());
    // A refused Enter writes nothing to the undo history.
    EXPECT_FALSE(under->track.CanUndo());
    // The same text on focus loss sets the maximum, one undo step.
    edit->End(CInPlaceEdit::kFocusLost, true);
    EXPECT_EQ(pane.GetEditKind(), CCtrlTrackPane::kNoEdit);
    EXPECT_EQ(under->track.GetBreakPointList(19, 0)->front().value, 127);
    EXPECT_EQ(pane.ValueSpin().GetPos(), 127);
    EXPECT_TRUE(under->track.CanUndo());
    // The resolution: 0 on focus loss stores 1; 1000 with Enter beeps.
    const QRect resolution = pane.ResolutionFieldRect();
    pane.OnLButtonDblClk(0, resolution.center().x(), resolution.center().y());
    ASSERT_EQ(pane.GetEditKind(), CCtrlTrackPane::kResolutionEdit);
    // One in-place edit object serves both fields, so the same pointer is reused.
    edit->setText("1000");
    edit->setModified(true);
    edit->End(CInPlaceEdit::kEnter, true);
    EXPECT_EQ(pane.GetEditKind(), CCtrlTrackPane::kResolutionEdit);
    edit->setText("0");
    edit->setModified(true);
    edit->End(CInPlaceEdit::kFocusLost, true);
    EXPECT_EQ(pane.GetResolution(), 1);
    EXPECT_EQ(pane.ResolutionSpin().GetPos(), 1);
    // Without exactly one selected item the value field beeps.
    m_beeps.clear();
    // Both list points are now selected, so the value field refuses to open.
    pane.SelectAll(1);
    pane.OnLButtonDblClk(0, field.center().x(), field.center().y());
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{cx::MB_OK}));
    EXPECT_EQ(pane.GetEditKind(), CCtrlTrackPane::kNoEdit);
}

// In the header button states used here, 2 marks the selected shape cell, 1 a pressed cell and 0
// an idle cell. Straight line starts selected in cell 2.
TEST_F(Pane, PencilShapeButtons)
{
    EXPECT_EQ(pane.GetPencilShape(), CCtrlToolContext::kStraightLine);
    EXPECT_EQ(pane.GetHeaderButtonState(3, 2), 2);
    const QPoint single = pane.ShapeCellRect(0).center();
    // The hit test puts the cell index into the low bits of the header and shapes flags; here the
    // index is 0.
    EXPECT_EQ(pane.HitTest(single.x(), single.y()), CCtrlTrackPane::kHitHeader | CCtrlTrackPane::kHitShapes | 0u);
    pane.OnLButtonDown(0, single.x(), single.y());
    EXPECT_EQ(pane.GetHeaderButtonState(3, 0), 1);
    // Released over another cell: the pressed one is selected all the same.
    const QPoint free = pane.ShapeCellRect(1).center();
    pane.OnLButtonUp(0, free.x(), free.y());
    EXPECT_EQ(pane.GetHeaderButtonState(3, 0), 2);
    EXPECT_EQ(pane.GetHeaderButtonState(3, 2), 0);
    EXPECT_EQ(pane.GetPencilShape(), CCtrlToolContext::kSinglePoint);
    // Pressing the selected one does nothing; a press released outside stays until focus loss.
    pane.OnLButtonDown(0, single.x(), single.y());
    EXPECT_EQ(pane.GetHeaderButtonState(3, 0), 2);
    pane.OnLButtonDown(0, free.x(), free.y());
    pane.OnLButtonUp(0, 5, 5);
    EXPECT_EQ(pane.GetHeaderButtonState(3, 1), 1);
    // A right click is refused with 0 while a shape button is held pressed.
    EXPECT_EQ(pane.OnRButtonDown(0, 500, 150), 0);  // ignored while a shape is pressed
    pane.ReleaseShapeButtons();
    EXPECT_EQ(pane.GetHeaderButtonState(3, 1), 0);
}

// The hit flags combine where the point lies (header or graph) with what is under it. y 103 lies
// in the band at the top of the graph, y 150 in the plain graph, and the point at 2400 with value
// 64 is an item. A point above the pane at (5, 50) hits nothing.
TEST_F(Pane, HitsCursorsAndTheTopBand)
{
    ASSERT_TRUE(pane.SetLaneType(5, true));
    struct Case {
        QPoint at;
        uint32_t flags;
    } cases[] = {
        {pane.LaneNameRect().center(), CCtrlTrackPane::kHitHeader | CCtrlTrackPane::kHitItem},
        {pane.ValueFieldRect().center(), CCtrlTrackPane::kHitHeader | CCtrlTrackPane::kHitTopBand},
        {pane.ResolutionFieldRect().center(), CCtrlTrackPane::kHitHeader | CCtrlTrackPane::kHitResolution},
        {{X(3000), 103}, CCtrlTrackPane::kHitGraph | CCtrlTrackPane::kHitTopBand},
        {{X(3000), 150}, CCtrlTrackPane::kHitGraph},
        {{X(2400), pane.GetTool()->ValueToY(64)}, CCtrlTrackPane::kHitGraph | CCtrlTrackPane::kHitItem},
        {{5, 50}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pane.HitTest(c.at.x(), c.at.y()), c.flags) << c.at.x() << "," << c.at.y();
    // Cursor ids depend on the edit mode and on what is under the point. In the pencil mode the id
    // also depends on whether the point lies left of X(1920).
    EXPECT_EQ(pane.CursorAt(X(2400), pane.GetTool()->ValueToY(64)), 1011);
    pane.SetEditMode(CCtrlToolContext::kPencil);
    EXPECT_EQ(pane.CursorAt(X(3000), 150), 287);
    EXPECT_EQ(pane.CursorAt(X(100) + 140, 150), X(100) + 140 < X(1920) ? 1086 : 287);
    pane.SetEditMode(CCtrlToolContext::kEraser);
    EXPECT_EQ(pane.CursorAt(X(3000), 150), 203);
    // Edit mode 3 is rejected.
    EXPECT_FALSE(pane.SetEditMode(3));
    // A click into the top band that the tool does not take: 32 for the score window.
    pane.SetEditMode(CCtrlToolContext::kArrow);
    // A release scripted at the press point ends the click without a drag, so the unhandled
    // top-band click returns 32.
    input.Release({X(3000), 103});
    EXPECT_EQ(pane.OnLButtonDown(0, X(3000), 103), 32);
    // While the ruler holds a time range the graph ignores clicks.
    rig.ruler.SetTimeRange(1920, 3840);
    EXPECT_EQ(pane.OnLButtonDown(0, X(3000), 150), 0);
    EXPECT_EQ(pane.CursorAt(X(2400), pane.GetTool()->ValueToY(64)), 0);
}

// Each clipboard entry's clock counts from the one before it, and the first counts from the range
// start of 1920. Pasting at 7680 therefore gives 7680 - 1920 + 2000 = 7760 for the first entry,
// 7760 + 0 = 7760 for the second and 7760 + 400 = 8160 for the third, whose value is 90.
TEST_F(Pane, PasteAllListsAndSelection)
{
    EXPECT_FALSE(pane.HasSelection());
    auto clipboard = CLocalClipboard::Make(this, CLocalClipboard::kControllerBuffer);
    clipboard->SetRange(1920, 3840);
    CPexControllerBuffer* buffer = clipboard->GetControllerBuffer();
    const tagPexControllerEntry entries[] = {{2000, 0x113, 50u << 16}, {0, 0x115, 7u << 16 | 1}, {400, 0x101, 90u << 16}};
    for (const auto& e : entries) buffer->AddEvent(&e);
    clipboard->SetHasControllers(1);
    // The paste adds to this one action, and the commit makes it a single undo step.
    auto action = under->track.CreateUndoAction(5);
    const std::string before = Dump();
    EXPECT_TRUE(pane.PasteAllLists(7680, clipboard.get(), action.get()));
    under->track.CommitEdit(std::move(action));
    // At 7680 - 1920 + the entries' clocks.
    EXPECT_EQ(under->track.GetBreakPointList(19, 0)->back().clock, 7760u);
    EXPECT_EQ(under->track.GetBreakPointList(21, 0)->front().clock, 7760u);
    EXPECT_EQ(under->track.GetBreakPointList(1, 0)->front().clock, 8160u);
    EXPECT_EQ(under->track.GetBreakPointList(1, 0)->front().value, 90);
    EXPECT_TRUE(pane.HasSelection());
    ASSERT_TRUE(under->track.Undo());
    // The first line of each dump is left out of the comparison; the rest must match the track as
    // it was before the paste.
    EXPECT_EQ(Dump().substr(Dump().find('\n')), before.substr(before.find('\n')));
    // The cursor's room for the range.
    context.cursorClock = 0;
    pane.Context().cursorClock = rig.ruler.GetSongEndClock() - 1000;
    EXPECT_FALSE(pane.FitsClipboardRange(clipboard.get()));
    pane.Context().cursorClock = 7680;
    EXPECT_TRUE(pane.FitsClipboardRange(clipboard.get()));
    // An empty buffer pastes nothing.
    buffer->RemoveAll();
    // With an empty buffer the paste reports nothing done, and then no action is needed.
    EXPECT_FALSE(pane.PasteAllLists(7680, clipboard.get(), nullptr));
}

// Counts the pixels of the label colour in the header. The lane name, with a 2-pixel margin, and
// both spin fields are skipped, so only the range labels count. Lane 5 shows them; the singer lane
// 6 shows none.
TEST_F(Pane, RangeLabelsAreLeftOutForSingers)
{
    auto labelPixels = [&] {
        QImage image(2000, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        pane.Paint(painter);
        painter.end();
        int count = 0;
        const QRect name = pane.LaneNameRect();
        for (int y = 100; y < 240; ++y) {
            for (int x = 0; x < 130; ++x) {
                if (name.adjusted(-2, -2, 2, 2).contains(x, y)) continue;
                if (pane.ValueSpin().Rect().contains(x, y) || pane.ResolutionSpin().Rect().contains(x, y)) continue;
                count += image.pixel(x, y) == qRgb(0, 255, 214);
            }
        }
        return count;
    };
    ASSERT_TRUE(pane.SetLaneType(5, true));
    EXPECT_GT(labelPixels(), 0);
    ASSERT_TRUE(pane.SetLaneType(6, true));
    EXPECT_EQ(labelPixels(), 0);
}

}  // namespace
}  // namespace ctrltest
