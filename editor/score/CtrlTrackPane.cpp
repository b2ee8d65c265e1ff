/*
 * Runs the control-track pane under the score: a header with the lane name, the lane selector, a
 * value field and a stroke-resolution field with spins, and three pencil-shape buttons, beside a
 * graph that shows one lane of the current track. The graph itself is drawn and edited by an edit
 * tool made per lane type, which reads the shared CCtrlToolContext filled here and refreshed
 * whenever the graph rectangle changes. HitTest sorts each point into flag bits and caches the
 * result. Graph input goes to the tool, while header input is handled here. Create must run first.
 * A tool exists only while a track is set, and any open in-place edit is cancelled before the tool
 * is replaced.
 */
#include "editor/score/CtrlTrackPane.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/ControlIds.h"
#include "editor/model/EditTrack.h"
#include "editor/model/LocalClipboard.h"
#include "editor/score/BreakPointListEdit.h"
#include "editor/score/CtrlBPTool.h"
#include "editor/score/CtrlPaneOwner.h"
#include "editor/score/CtrlSingerTool.h"
#include "editor/score/CtrlVelocityTool.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"

namespace {
// Text colour of the lane name and of the maximum, centre and minimum labels painted in the
// header.
const QColor kLabelColour(0, 255, 214);
// Fill of the upper and lower graph halves left and right of the song, painted over the normal
// lane colours.
const QColor kOutsideUpper(130, 131, 138);
const QColor kOutsideLower(114, 119, 122);
// The built-in look: colours of places 3..19.
constexpr std::array<QRgb, 17> kBuiltInColours = {
    0xFF818792, 0xFF676C75, 0xFF546069, 0xFFE5E6E8, 0xFFC0C2C6, 0xFF292E37, 0xFF767B8A, 0xFF414141, 0xFF9CA1A9,
    0xFF414141, 0xFF2A2A2A, 0xFF2A2A2A, 0xFFB9BEC7, 0xFF2A2A2A, 0xFF414141, 0xFF9CA1A9, 0xFF414141};

// Builds a rectangle from exclusive right and bottom edges, so Box(10, 9, 101, 23) is 91 wide and
// 14 high.
QRect Box(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }
}  // namespace

// Entry i has lane type i + 1, so type t is found at index t - 1. GetLaneLabel reads the short
// name that way, and ShowSelectorMenu looks a lane up by its menu id.
const std::array<CCtrlTrackPane::Lane, 24>& CCtrlTrackPane::Lanes()
{
    static const std::array<Lane, 24> lanes = {{
        {1, 32861, "Note Velocity", "Velocity", 0, 0, 64, 127},
        {2, 32862, "Pitch Bend Sensitivity", "PitchBendSens.", 20, 0, 12, 24},
        {3, 32863, "Pitch Bend", "PitchBend", 21, -8192, 0, 8191},
        {4, 32864, "Effect2 Depth (Tremolo Depth)", "FX2 Depth", 22, 0, 64, 127},
        {5, 32865, "Dynamics", "Dynamics", 19, 0, 64, 127},
        {6, 32866, "Singer", "Singer", 0, 0, 0, 0},
        {7, 33013, "Harmonics", "Harmonics", 1, 0, 64, 127},
        {8, 33014, "Noise", "Noise", 2, 0, 64, 127},
        {9, 33015, "Brightness", "Brightness", 3, 0, 64, 127},
        {10, 33016, "Clearness", "Clearness", 4, 0, 64, 127},
        {11, 33017, "Frequency", "Res1 Freq.", 5, 0, 64, 127},
        {12, 33018, "Frequency", "Res2 Freq.", 6, 0, 64, 127},
        {13, 33019, "Frequency", "Res3 Freq.", 7, 0, 64, 127},
        {14, 33020, "Frequency", "Res4 Freq.", 8, 0, 64, 127},
        {15, 33021, "Band Width", "Res1 B.W.", 9, 0, 64, 127},
        {16, 33022, "Band Width", "Res2 B.W.", 10, 0, 64, 127},
        {17, 33023, "Band Width", "Res3 B.W.", 11, 0, 64, 127},
        {18, 33024, "Band Width", "Res4 B.W.", 12, 0, 64, 127},
        {19, 33025, "Amplitude", "Res1 Amp.", 13, 0, 64, 127},
        {20, 33026, "Amplitude", "Res2 Amp.", 14, 0, 64, 127},
        {21, 33027, "Amplitude", "Res3 Amp.", 15, 0, 64, 127},
        {22, 33028, "Amplitude", "Res4 Amp.", 16, 0, 64, 127},
        {23, 33029, "Gender Factor", "Gender Fact", 17, 0, 64, 127},
        {24, 33030, "Portamento Timing", "Portamento Timing", 18, 0, 64, 127},
    }};
    return lanes;
}

int CCtrlTrackPane::ListIdToLaneType(int listId)
{
    // List ids 1..18 map to lane types 7..24 (list 1 gives Harmonics, 7). Ids 19..22 map to
    // Dynamics, the sensitivity, pitch bend and depth lanes. Velocity (1) and Singer (6) have no
    // list, and any other id gives 0.
    if (listId >= 1 && listId <= 18) return listId + 6;
    switch (listId) {
    case 19: return 5;
    case 20: return 2;
    case 21: return 3;
    case 22: return 4;
    default: return 0;
    }
}

int CCtrlTrackPane::ParamTypeToMenuId(int type)
{
    // Yields the menuId column of Lanes(): types 1..6 become 32861..32866 and types 7..24 become
    // 33013..33030, so type 7 gives 33013. Anything else gives 0.
    if (type >= 1 && type <= 6) return 32860 + type;
    if (type >= 7 && type <= 24) return 33006 + type;
    return 0;
}

const char* CCtrlTrackPane::GetLaneLabel(int type)
{
    return type >= 1 && type <= 24 ? Lanes()[static_cast<size_t>(type - 1)].shortName : "";
}

const std::vector<int>& CCtrlTrackPane::SelectorOrder()
{
    // Follows the selector menu's order entry for entry, including the resonance submenus read row
    // by row. PageUp and PageDown step through this list.
    static const std::vector<int> order = {1, 5, 11, 15, 19, 12, 16, 20, 13, 17, 21, 14, 18, 22,
                                           7, 8, 9, 10, 23, 24, 3, 2, 4, 6};
    return order;
}

CCtrlTrackPane::CCtrlTrackPane() = default;
CCtrlTrackPane::~CCtrlTrackPane()
{
    // The in-place edit box is made lazily by OpenEdit, so it may never exist.
    delete m_edit.data();
}

CInPlaceEdit* CCtrlTrackPane::InPlaceEdit() const
{
    return m_edit.data();
}

int CCtrlTrackPane::Create(ICtrlPaneOwner* owner, CTimeRuler* ruler, ISkinSource* skin, ISingerSource* singers)
{
    m_owner = owner;
    m_skin = skin;
    m_singers = singers;
    m_font = QFont("DejaVu Sans");
    m_font.setPointSize(8);
    m_context = CCtrlToolContext{};
    m_context.owner = owner;
    m_context.pane = this;
    m_context.ruler = ruler;
    m_context.labelFont = &m_font;
    m_context.valueSpin = &m_valueSpin;
    m_context.laneType = 1;
    m_context.editMode = CCtrlToolContext::kArrow;
    m_context.strokeResolution = 30;
    m_context.pencilShape = CCtrlToolContext::kStraightLine;
    // group 0 selector; 1 value spin up, down; 2 resolution spin up, down; 3 the pencil shapes.
    m_buttons = {{{0, 2, true, 0, {}, 0},
                  {1, 0, true, 0, {}, 4},
                  {1, 0, true, 0, {}, 0},
                  {2, 0, true, 0, {}, 4},
                  {2, 0, true, 0, {}, 0},
                  {3, 3, true, 0, {}, 0},
                  {3, 3, true, 0, {}, 4},
                  {3, 3, true, 2, {}, 8}}};
    // With no owner the spins are attached to no window and get no drag input.
    QWidget* window = owner ? owner->Window() : nullptr;
    m_valueSpin.Attach(window, nullptr);
    m_resolutionSpin.Attach(window, nullptr);
    if (owner && owner->DragInput()) {
        m_valueSpin.SetInputSource(owner->DragInput());
        m_resolutionSpin.SetInputSource(owner->DragInput());
    }
    // The value spin stays disabled until a tool's UpdateHeader sets it up for its lane.
    m_valueSpin.Enable(false);
    m_resolutionSpin.SetRange(1, 999);
    m_resolutionSpin.SetPos(30);
    m_gridTicks = owner && owner->GridTicksEnabled();
    return 1;
}

// ---- lanes and tools

void CCtrlTrackPane::SetTrack(CEditTrack* track)
{
    EndEdit();
    // The old tool is destroyed while the context still names the track it was attached to. The
    // new track is stored only afterwards.
    m_tool.reset();
    m_context.track = track;
    // Without a track CreateEditTool returns null, and the pane then has no tool.
    m_tool = CreateEditTool(m_context.laneType);
    if (m_tool) m_tool->UpdateHeader();
}

bool CCtrlTrackPane::SetLaneType(int type, bool invalidate)
{
    EndEdit();
    // The old tool's selection is cleared for every lane except velocity.
    if (m_tool && m_context.laneType != 1) m_tool->SelectAll(0);
    m_tool.reset();
    m_tool = CreateEditTool(type);
    // The requested type is stored even when no tool could be made, so a later SetTrack builds a
    // tool for it.
    m_context.laneType = type;
    if (!m_tool) return false;
    if (invalidate) {
        Invalidate(m_header);
        Invalidate(m_graph);
        // The spin is disabled before UpdateHeader, so only a tool that enables it leaves it
        // usable.
        m_valueSpin.Enable(false);
        m_tool->UpdateHeader();
    }
    return true;
}

std::unique_ptr<CCtrlEditTool> CCtrlTrackPane::CreateEditTool(int type)
{
    // Without a track there is nothing a tool could edit.
    if (!m_context.track || type < 1 || type > 24) return nullptr;
    std::unique_ptr<CCtrlEditTool> tool;
    // Velocity and Singer have their own tools, and every other lane type uses the break-point
    // tool.
    if (type == 1) {
        tool = std::make_unique<CCtrlVelocityTool>();
    } else if (type == 6) {
        tool = std::make_unique<CCtrlSingerTool>(m_singers);
    } else {
        tool = std::make_unique<CCtrlBPTool>();
    }
    // The type and the rectangles are written into the context before Attach, so the tool sees the
    // lane it is made for.
    m_context.laneType = type;
    RefreshContext();
    // A tool whose Attach returns 0 is destroyed here, and the caller gets null.
    if (!tool->Attach(&m_context)) return nullptr;
    return tool;
}

void CCtrlTrackPane::RefreshContext()
{
    // paneRect is the whole graph column, and graphRect is the same column less the top and bottom
    // bands.
    m_context.paneRect = m_graph;
    m_context.graphRect = GraphArea();
    m_context.valueFieldRect = ValueFieldRect();
}

bool CCtrlTrackPane::SetEditMode(int mode)
{
    // Accepts only kArrow, kPencil and kEraser, and leaves the mode unchanged otherwise.
    if (mode < 0 || mode > 2) return false;
    m_context.editMode = mode;
    return true;
}

void CCtrlTrackPane::SetGridVisible(bool on, bool invalidate)
{
    m_gridTicks = on;
    if (invalidate) Invalidate(m_graph);
}

void CCtrlTrackPane::Refresh()
{
    Invalidate(m_graph);
    if (m_tool) m_tool->UpdateHeader();
}

void CCtrlTrackPane::RefreshCursorLine()
{
    if (m_tool) m_tool->RefreshCursorLine();
}

void CCtrlTrackPane::OnDynamicsModeChanged(int mode, bool switchLane)
{
    // Dynamics mode 0 moves a pane showing Dynamics back to velocity. A nonzero mode repaints
    // Dynamics, or switches to it only when switchLane asks. IsLaneEnabled grays Dynamics out
    // while the mode is 0.
    if (mode == 0) {
        if (m_context.laneType == 5) SetLaneType(1, true);
    } else if (m_context.laneType == 5) {
        Refresh();
    } else if (switchLane) {
        SetLaneType(5, true);
    }
}

// ---- layout

void CCtrlTrackPane::SetHeaderRect(const QRect& rect)
{
    m_header = rect;
}

void CCtrlTrackPane::SetGraphRect(const QRect& rect)
{
    m_graph = rect;
    // Layout runs before RefreshContext because the context's value field rectangle comes from the
    // same centre the buttons are placed around.
    Layout();
    RefreshContext();
}

QRect CCtrlTrackPane::GetRect() const
{
    // Spans from the header's top-left corner to the graph's bottom-right corner.
    return QRect(QPoint(m_header.left(), m_header.top()), QPoint(m_graph.right(), m_graph.bottom()));
}

QRect CCtrlTrackPane::GraphArea() const
{
    // The height is held at zero or more, so a graph shorter than both bands gives an empty area
    // rather than a negative one.
    return QRect(m_graph.left(), m_graph.top() + kTopBand, m_graph.width(),
                 std::max(0, m_graph.height() - kTopBand - kBottomBand));
}

namespace {
int CentreOf(const QRect& area, const QRect& header)
{
    // All header controls are placed relative to the lane's vertical centre. For example, an area
    // at top 108 and height 80 with the header at top 100 gives c = 48, so the lane name box runs
    // from 9 to 23 before it is moved by the header's top-left corner.
    return area.top() + area.height() / 2 - header.top();
}
}  // namespace

QRect CCtrlTrackPane::LaneNameRect() const
{
    const int c = CentreOf(GraphArea(), m_header);
    return Box(10, c - 39, 101, c - 25).translated(m_header.topLeft());
}

QRect CCtrlTrackPane::SelectorRect() const
{
    const int c = CentreOf(GraphArea(), m_header);
    return Box(102, c - 39, 117, c - 25).translated(m_header.topLeft());
}

QRect CCtrlTrackPane::ValueFieldRect() const
{
    const int c = CentreOf(GraphArea(), m_header);
    return Box(66, c - 23, 101, c - 9).translated(m_header.topLeft());
}

QRect CCtrlTrackPane::ResolutionFieldRect() const
{
    const int c = CentreOf(GraphArea(), m_header);
    return Box(66, c - 7, 101, c + 7).translated(m_header.topLeft());
}

QRect CCtrlTrackPane::ShapeCellRect(int cell) const
{
    const int c = CentreOf(GraphArea(), m_header);
    // Cells are 25 wide side by side, so cell 2 spans x 88..113 at header offset.
    return Box(38 + 25 * cell, c + 23, 63 + 25 * cell, c + 36).translated(m_header.topLeft());
}

void CCtrlTrackPane::Layout()
{
    const int c = CentreOf(GraphArea(), m_header);
    const QPoint o = m_header.topLeft();
    // Index i positions m_buttons[i]: the selector, two value-spin places, two resolution-spin
    // places, then the three shape cells, whose lefts match ShapeCellRect. The loop relies on
    // there being no more records than these eight places.
    const QPoint places[8] = {{101, c - 39}, {101, c - 23}, {101, c - 16}, {101, c - 7},
                              {101, c},      {38, c + 23},  {63, c + 23},  {88, c + 23}};
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i].position = places[i] + o;
    const QRect value = ValueFieldRect();
    const QRect resolution = ResolutionFieldRect();
    // Each spin covers its field from 5 pixels in to 20 pixels past its right edge.
    m_valueSpin.SetRect(Box(value.left() + 5, value.top(), Right(value) + 20, Bottom(value)));
    m_resolutionSpin.SetRect(Box(resolution.left() + 5, resolution.top(), Right(resolution) + 20, Bottom(resolution)));
}

// ---- buttons

CCtrlTrackPane::ButtonRecord* CCtrlTrackPane::Button(int group, int index)
{
    // Returns the index-th record of that group in storage order, or null when the group has
    // fewer. Button(3, 2) is m_buttons[7] and Button(1, 1) is m_buttons[2].
    int seen = 0;
    for (ButtonRecord& b : m_buttons) {
        if (b.group != group) continue;
        if (seen++ == index) return &b;
    }
    return nullptr;
}

const CCtrlTrackPane::ButtonRecord* CCtrlTrackPane::Button(int group, int index) const
{
    // The non-const lookup writes nothing, so the const overload shares it.
    return const_cast<CCtrlTrackPane*>(this)->Button(group, index);
}

int CCtrlTrackPane::GetHeaderButtonState(int group, int index) const
{
    const ButtonRecord* b = Button(group, index);
    // Gives -1 for a button that does not exist.
    return b ? b->state : -1;
}

void CCtrlTrackPane::SetHeaderButtonState(int group, int index, int state)
{
    if (ButtonRecord* b = Button(group, index)) {
        b->state = state;
        Invalidate(QRect(b->position, QSize(25, 14)));
        // Repaints at once, so the pressed selector shows before the modal menu in
        // ShowSelectorMenu blocks.
        if (m_owner) m_owner->UpdateNow();
    }
}

// ---- hit testing

uint32_t CCtrlTrackPane::HitTest(int x, int y, HitRecord* hit)
{
    HitRecord record;
    record.x = x;
    record.y = y;
    // Graph points are tested before header points. In the graph an item hit adds the tool's own
    // kind bits, and only an empty spot in the top band gets kHitTopBand.
    if (m_graph.contains(x, y)) {
        record.flags = kHitGraph;
        uint32_t kinds = 0;
        record.item = m_tool ? m_tool->HitTest(x, y, &kinds) : nullptr;
        if (record.item) {
            record.flags |= kHitItem | kinds;
        } else if (y < m_graph.top() + kTopBand) {
            record.flags |= kHitTopBand;
        }
    } else if (m_header.contains(x, y)) {
        record.flags = kHitHeader;
        if (LaneNameRect().contains(x, y)) {
            record.flags |= kHitItem;
        } else if (SelectorRect().contains(x, y)) {
            record.flags |= kHitSelector;
        } else if (m_valueSpin.Rect().contains(x, y)) {
            // Over the value spin the header reuses kHitTopBand. kHitHeader tells it apart from
            // the graph's top band.
            record.flags |= kHitTopBand;
        } else if (m_resolutionSpin.Rect().contains(x, y)) {
            record.flags |= kHitResolution;
        } else {
            for (int cell = 0; cell < 3; ++cell) {
                // The cell index is carried in the low bits beside kHitShapes and read back with
                // where & 3. Cell 0 adds nothing beyond kHitShapes.
                if (ShapeCellRect(cell).contains(x, y)) record.flags |= kHitShapes | static_cast<uint32_t>(cell);
            }
        }
    }
    // Cached so that CursorAt can reuse the result for the same point without asking the tool
    // again.
    m_lastHit = record;
    if (hit) *hit = record;
    return record.flags;
}

uint32_t CCtrlTrackPane::HitTestCached(int x, int y)
{
    // A cached result is reused only for the identical point, even if the tool's items have
    // changed since it was made.
    if (x == m_lastHit.x && y == m_lastHit.y) return m_lastHit.flags;
    return HitTest(x, y);
}

bool CCtrlTrackPane::RangeSelected() const
{
    const CTimeRuler* ruler = m_context.ruler;
    // A range counts only when both its start and its end clock are nonzero. While a range is set,
    // graph clicks are ignored and no tool cursor is given.
    return ruler && ruler->GetRangeStart() != 0 && ruler->GetRangeEnd() != 0;
}

int CCtrlTrackPane::CursorAt(int x, int y)
{
    const uint32_t flags = HitTestCached(x, y);
    // Returns 0 outside the graph or while a range is selected. Otherwise the id depends on the
    // edit mode, the lane and the hit flags.
    if (!(flags & kHitGraph) || RangeSelected()) return 0;
    switch (m_context.editMode) {
    case CCtrlToolContext::kArrow:
        if (!(flags & kHitItem)) return 0;
        return m_context.laneType == 1 && (flags & CCtrlVelocityTool::kHitEdge) ? 1084 : 1011;
    case CCtrlToolContext::kPencil: {
        // In the singer lane, a pencil over a singer box gives the same id as the arrow over an
        // item. Elsewhere the pencil's id depends on whether the point lies inside the song.
        if (m_context.laneType == 6 && (flags & kHitItem)) return 1011;
        const CTimeRuler* ruler = m_context.ruler;
        return ruler->IsPointInSongExclusive(ruler->ContentX(x)) ? 287 : 1086;
    }
    case CCtrlToolContext::kEraser: return 203;
    default: return 0;
    }
}

// ---- mouse

int CCtrlTrackPane::OnMouseMove(int x, int y)
{
    // A fresh hit test is needed so the tool and CursorAt see the current point. CursorAt then
    // takes it from the cache.
    const uint32_t flags = HitTest(x, y);
    if ((flags & kHitGraph) && m_tool) m_tool->OnMouseMove(0, x, y);
    return CursorAt(x, y);
}

int CCtrlTrackPane::OnLButtonDown(int flags, int x, int y)
{
    m_pressed = nullptr;
    HitRecord hit;
    const uint32_t where = HitTest(x, y, &hit);
    if (where & kHitGraph) {
        if (RangeSelected() || !m_tool) return 0;
        const int result = m_tool->OnLButtonDown(flags, x, y);
        // A press the tool ignored in the top band returns 32 instead of 0.
        if (result == 0 && y < m_graph.top() + kTopBand) return 32;
        return result;
    }
    if (!(where & kHitHeader)) return 0;
    if (where & kHitSelector) {
        ShowSelectorMenu(x, y);
    } else if (where & kHitShapes) {
        ButtonRecord* b = Button(3, static_cast<int>(where & 3));
        // Only an unselected shape (state 0) is marked pressed (state 1). Pressing the selected
        // shape does nothing.
        if (b && b->state == 0) {
            b->state = 1;
            m_pressed = b;
            Invalidate(ShapeCellRect(static_cast<int>(where & 3)));
        }
    } else if ((where & kHitTopBand) && m_valueSpin.HitTest(x, y) & (CSpinValuePart::kUpArrow | CSpinValuePart::kDownArrow)) {
        OnSpinClick(true, x, y);
    } else if ((where & kHitResolution) &&
               m_resolutionSpin.HitTest(x, y) & (CSpinValuePart::kUpArrow | CSpinValuePart::kDownArrow)) {
        OnSpinClick(false, x, y);
    }
    return 0;
}

int CCtrlTrackPane::OnLButtonUp(int flags, int x, int y)
{
    int result = 0;
    const uint32_t where = HitTest(x, y);
    if (where & kHitGraph) {
        if (m_tool) result = m_tool->OnLButtonUp(flags, x, y);
    } else if ((where & kHitShapes) && m_pressed && m_pressed->state == 1) {
        // Cell 0 gives a single point, cell 1 freehand and cell 2 a straight line.
        static constexpr int kShapes[3] = {CCtrlToolContext::kSinglePoint, CCtrlToolContext::kFreehand,
                                           CCtrlToolContext::kStraightLine};
        for (int cell = 0; cell < 3; ++cell) {
            ButtonRecord* b = Button(3, cell);
            if (b == m_pressed) {
                // The pressed cell becomes selected, and the previously selected cell is cleared,
                // so exactly one cell stays in state 2.
                b->state = 2;
                m_context.pencilShape = kShapes[cell];
            } else if (b->state == 2) {
                b->state = 0;
            }
        }
        for (int cell = 0; cell < 3; ++cell) Invalidate(ShapeCellRect(cell));
    }
    m_pressed = nullptr;
    return result;
}

int CCtrlTrackPane::OnLButtonDblClk(int flags, int x, int y)
{
    const uint32_t where = HitTest(x, y);
    if (where & kHitGraph) return m_tool ? m_tool->OnLButtonDblClk(flags, x, y) : 0;
    // These tests use the field rectangles rather than the hit flags, so a double click on a spin
    // opens the same edit.
    if (ValueFieldRect().contains(x, y)) {
        BeginValueEdit();
    } else if (ResolutionFieldRect().contains(x, y)) {
        BeginResolutionEdit();
    }
    return 0;
}

int CCtrlTrackPane::OnRButtonDown(int flags, int x, int y)
{
    for (const ButtonRecord& b : m_buttons) {
        // Right presses are refused while a shape button is held in state 1.
        if (b.group == 3 && b.state == 1) return 0;
    }
    m_pressed = nullptr;
    if ((HitTest(x, y) & kHitGraph) && m_tool) return m_tool->OnRButtonDown(flags, x, y);
    return 0;
}

void CCtrlTrackPane::ReleaseShapeButtons()
{
    for (int cell = 0; cell < 3; ++cell) {
        ButtonRecord* b = Button(3, cell);
        if (b->state == 1) {
            b->state = 0;
            Invalidate(ShapeCellRect(cell));
        }
    }
    m_pressed = nullptr;
}

// ---- the selector

bool CCtrlTrackPane::IsLaneEnabled(int type) const
{
    // Dynamics needs a track whose dynamics mode is nonzero. The last lane is disabled when the
    // owner reports engine version 100.
    if (type == 5) return m_context.track && m_context.track->GetDynamicsMode() != 0;
    if (type == 24) return !(m_owner && m_owner->EngineVersion() == 100);
    return true;
}

void CCtrlTrackPane::FillSelectorMenu(QMenu& menu) const
{
    // The group makes the checkable lane entries exclusive, and it is parented to the menu so both
    // are freed together.
    auto* group = new QActionGroup(&menu);
    auto add = [&](QMenu& into, int type, const char* text) {
        QAction* action = into.addAction(QString::fromUtf8(text ? text : Lanes()[static_cast<size_t>(type - 1)].menuText));
        // Each entry carries its lane's menu id, which ShowSelectorMenu matches against Lanes().
        action->setData(ParamTypeToMenuId(type));
        action->setCheckable(true);
        action->setChecked(type == m_context.laneType);
        action->setEnabled(IsLaneEnabled(type));
        group->addAction(action);
    };
    add(menu, 1, nullptr);
    add(menu, 5, nullptr);
    menu.addSeparator();
    for (int r = 0; r < 4; ++r) {
        QMenu* sub = menu.addMenu(QString("Resonance %1").arg(r + 1));
        // The submenu entries take explicit short texts, because the submenu title already names
        // the resonance.
        add(*sub, 11 + r, "Frequency");
        add(*sub, 15 + r, "Band Width");
        add(*sub, 19 + r, "Amplitude");
    }
    for (int type : {7, 8, 9, 10, 23}) add(menu, type, nullptr);
    menu.addSeparator();
    add(menu, 24, nullptr);
    menu.addSeparator();
    for (int type : {3, 2, 4}) add(menu, type, nullptr);
    menu.addSeparator();
    add(menu, 6, nullptr);
}

void CCtrlTrackPane::ShowSelectorMenu(int x, int y)
{
    if (!m_owner) return;
    QMenu menu;
    FillSelectorMenu(menu);
    SetHeaderButtonState(0, 0, 1);
    const int command = m_owner->TrackPopupMenu(menu, QPoint(x, y));
    SetHeaderButtonState(0, 0, 0);
    for (const Lane& lane : Lanes()) {
        // A command of 0 matches no lane, so closing the menu without a choice leaves the lane as
        // it is.
        if (command != 0 && lane.menuId == command) {
            SetLaneType(lane.type, true);
            break;
        }
    }
}

bool CCtrlTrackPane::OnKeyDown(int key, bool buttonDown, bool pointerOverPane)
{
    // Only PageUp and PageDown count, and only while no mouse button is down and the pointer is
    // over the pane.
    if ((key != Qt::Key_PageUp && key != Qt::Key_PageDown) || buttonDown || !pointerOverPane) return false;
    const std::vector<int>& order = SelectorOrder();
    const auto at = std::find(order.begin(), order.end(), m_context.laneType);
    if (at == order.end()) return false;
    const int step = key == Qt::Key_PageDown ? 1 : -1;
    // Walks SelectorOrder without wrapping and skips disabled lanes. From Dynamics (index 1),
    // PageDown posts the menu id of lane 11, which is 33017. From velocity, PageUp finds nothing
    // and returns false.
    for (int i = static_cast<int>(at - order.begin()) + step; i >= 0 && i < static_cast<int>(order.size()); i += step) {
        const int type = order[static_cast<size_t>(i)];
        if (!IsLaneEnabled(type)) continue;
        if (type == m_context.laneType) return false;
        // The switch is posted as the lane's menu command, so it takes the same path as a choice
        // made in the selector menu.
        if (m_owner) m_owner->PostCommand(ParamTypeToMenuId(type));
        return true;
    }
    return false;
}

// ---- value and resolution fields

void CCtrlTrackPane::OpenEdit(const QRect& field, int value)
{
    // The box is created once and then reused for both fields.
    if (!m_edit) {
        m_edit = new CInPlaceEdit(m_owner ? m_owner->Window() : nullptr);
        SetDlgCtrlID(m_edit.data(), kEditId);
        QObject::connect(m_edit.data(), &CInPlaceEdit::command, m_edit.data(), [this](int id, int code) {
            // The box reports to its window, which ends the edit; a pane without one ends it here.
            if (code == kInPlaceEditEnded && !(m_owner && m_owner->NotifyEditEnded(id))) OnEditEnd(id);
        });
    }
    // The box is one pixel larger than the field on each side.
    m_edit->setGeometry(field.adjusted(-1, -1, 1, 1));
    m_edit->SetBkColor(QColor(240, 240, 240));
    m_edit->setFont(m_font);
    m_edit->show();
    const QString text = QString::number(value);
    m_edit->Begin(&text, -1);
    // Cleared after Begin, so OnEditEnd can tell whether the user typed anything.
    m_edit->setModified(false);
}

void CCtrlTrackPane::BeginValueEdit()
{
    // The value field edits exactly one selected item. Any other count beeps and opens nothing.
    if (!m_tool || m_tool->GetSelectedCount() != 1) {
        cx::MessageBeep(cx::MB_OK);
        return;
    }
    m_editKind = kValueEdit;
    m_editedItem = m_tool->GetFirstSelected();
    OpenEdit(ValueFieldRect(), m_tool->GetItemValue(m_editedItem));
}

void CCtrlTrackPane::BeginResolutionEdit()
{
    m_editKind = kResolutionEdit;
    OpenEdit(ResolutionFieldRect(), m_context.strokeResolution);
}

int CCtrlTrackPane::OnEditEnd(int id)
{
    if (id != kEditId || !m_edit || m_editKind == kNoEdit) return 0;
    // Losing focus forces a result, whereas an ordinary end with bad input keeps the box open.
    const bool focusLost = m_edit->EndReasonCode() == CInPlaceEdit::kFocusLost;
    const bool changed = m_edit->isModified();
    bool ok = false;
    const int typed = m_edit->text().trimmed().toInt(&ok);
    if (m_editKind == kValueEdit) {
        CEditTrack* track = m_context.track;
        // The undo action is made before any change. If nothing is set it is dropped with the
        // unique_ptr and no step is recorded.
        std::unique_ptr<CTrackEventUndoAction> action = track ? track->CreateUndoAction(kUndoTypedValue) : nullptr;
        bool set = false;
        if (changed && m_tool) {
            set = ok && m_tool->SetItemValue(m_editedItem, typed, action.get());
            // A refused value with focus kept beeps and resumes editing. The modified flag is set
            // again so the next end is still treated as a change.
            if (!set && !focusLost) {
                cx::MessageBeep(cx::MB_OK);
                m_edit->Resume();
                m_edit->setModified(true);
                return 0;
            }
            if (!set) {
                // On focus loss a refused value is clamped: a number below the tool's minimum
                // becomes the minimum, and every other case becomes the maximum. With a range of
                // 0..127, a refused -5 becomes 0 and a refused 200 becomes 127.
                const int clamped = ok && typed < m_tool->Minimum() ? m_tool->Minimum() : m_tool->Maximum();
                set = m_tool->SetItemValue(m_editedItem, clamped, action.get()) != 0;
            }
        }
        // The spin shows the item's stored value whether or not the edit took.
        if (m_tool) m_valueSpin.SetPos(m_tool->GetItemValue(m_editedItem));
        m_edit->hide();
        m_editKind = kNoEdit;
        if (!set || !track) return 0;
        // Returns 1 only when a value was set on a track and its undo step was committed.
        track->CommitEdit(std::move(action));
        return 1;
    }
    int resolution = m_context.strokeResolution;
    if (changed) {
        if (!ok || typed < 1 || typed > 999) {
            if (!focusLost) {
                cx::MessageBeep(cx::MB_OK);
                m_edit->Resume();
                m_edit->setModified(true);
                return 0;
            }
            // On focus loss with bad input, a number below 1 becomes 1, a number above 999 becomes
            // 999, and text that does not parse keeps the old resolution. So "0" gives 1, "5000"
            // gives 999 and "x" keeps 30.
            resolution = ok && typed < 1 ? 1 : ok ? 999 : resolution;
        } else {
            resolution = typed;
        }
    }
    m_context.strokeResolution = resolution;
    m_resolutionSpin.SetPos(resolution);
    m_edit->hide();
    m_editKind = kNoEdit;
    return 0;
}

void CCtrlTrackPane::EndEdit()
{
    if (m_edit && m_editKind != kNoEdit) {
        // Cancels without applying anything. Callers run this before the tool changes, because the
        // edited item belongs to the old tool.
        m_edit->Cancel();
        m_edit->hide();
    }
    m_editKind = kNoEdit;
}

void CCtrlTrackPane::OnSpinClick(bool valueSpin, int x, int y)
{
    if (valueSpin) {
        if (!m_tool || m_tool->GetSelectedCount() != 1) return;
        CtrlItem item = m_tool->GetFirstSelected();
        // Range and position are loaded from the selected item before the click is forwarded, so
        // the spin steps from the item's real value.
        m_valueSpin.SetRange(m_tool->Minimum(), m_tool->Maximum());
        m_valueSpin.SetPos(m_tool->GetItemValue(item));
        m_valueSpin.OnLButtonDown(0, x, y);
        const int value = m_valueSpin.GetPos();
        // Only a real change makes an undo step, and the step is committed only if the tool
        // accepts the value.
        if (value != m_tool->GetItemValue(item) && m_context.track) {
            std::unique_ptr<CTrackEventUndoAction> action = m_context.track->CreateUndoAction(kUndoSpinValue);
            if (m_tool->SetItemValue(item, value, action.get())) m_context.track->CommitEdit(std::move(action));
        }
        Invalidate(m_valueSpin.Rect());
        return;
    }
    m_resolutionSpin.OnLButtonDown(0, x, y);
    m_context.strokeResolution = m_resolutionSpin.GetPos();
}

// ---- forwarders

void CCtrlTrackPane::SelectAll(int select)
{
    if (m_tool) m_tool->SelectAll(select);
}

void CCtrlTrackPane::ClearSelection()
{
    if (m_tool) m_tool->ClearSelection();
}

bool CCtrlTrackPane::DeleteSelected(CTrackEventUndoAction* action)
{
    return m_tool && m_tool->DeleteSelected(action) > 0;
}

int CCtrlTrackPane::CopyToClipboard(CLocalClipboard* clipboard)
{
    return m_tool ? m_tool->CopyToClipboard(clipboard) : 0;
}

int CCtrlTrackPane::CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    return m_tool ? m_tool->CutToClipboard(clipboard, action) : 0;
}

int CCtrlTrackPane::PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    return m_tool ? m_tool->PasteAtCursor(clipboard, action) : 0;
}

bool CCtrlTrackPane::CanPaste(CLocalClipboard* clipboard)
{
    // Pasting needs a tool, a clipboard and a cursor clock inside the song. The velocity lane
    // never pastes, the singer lane needs events and the other lanes need controllers, and each
    // case also needs the tool's own approval.
    if (!m_tool || !clipboard || !m_context.ruler->IsClockInSong(m_context.cursorClock)) return false;
    if (m_context.laneType == 1) return false;
    if (m_context.laneType == 6) return clipboard->HasEvents() && m_tool->CanPaste(clipboard);
    return clipboard->HasControllers() && m_tool->CanPaste(clipboard);
}

bool CCtrlTrackPane::FitsClipboardRange(CLocalClipboard* clipboard) const
{
    if (!clipboard) return false;
    uint32_t start = 0, end = 0;
    clipboard->GetRange(&start, &end);
    // Widened to 64 bits, so an end below the start cannot wrap. A cursor at 1920 with a range of
    // 480..960 fits only if the song ends at 2400 or later.
    return int64_t{m_context.cursorClock} + (int64_t{end} - start) <= m_context.ruler->GetSongEndClock();
}

bool CCtrlTrackPane::PasteAllLists(uint32_t clock, CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    CEditTrack* track = m_context.track;
    CPexControllerBuffer* buffer = clipboard ? clipboard->GetControllerBuffer() : nullptr;
    if (!track || !buffer) return false;
    buffer->SeekToBegin();
    // An empty buffer places nothing and returns false before any list is touched.
    if (buffer->SeekNext() == kStatusAfterLast) return false;
    uint32_t start = 0, end = 0;
    clipboard->GetRange(&start, &end);
    bool placed = false;
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        CBreakPointList* list = track->GetBreakPointList(id, 1);
        if (!list) continue;
        // Each list is recorded in the undo action before it is changed, including lists that end
        // up receiving no points.
        if (action) track->AddBreakPointsToUndoAction(action, list, id);
        // Entries at clock - range start + their own clock.
        std::vector<tagBreakPoint> points;
        // The buffer is read from the start again for every list, because entries of all lists are
        // mixed in one delta-timed stream.
        buffer->SeekToBegin();
        uint32_t at = 0;
        for (uint32_t kind = buffer->SeekNext(); kind != kStatusAfterLast; kind = buffer->SeekNext()) {
            tagPexControllerEntry entry{};
            buffer->ReadEvent(&entry);
            // The delta is added before the id filter, because an entry's delta counts from the
            // previous entry of any list. Skipping first would shift every later point.
            at += entry.delta;
            if (entry.id != (bplist::kEntryBase | static_cast<uint32_t>(id))) continue;
            // Shifts each entry so that the range start lands on the target clock. With clock
            // 3840, start 960 and an accumulated 1000, the point goes to 3880. Results below 0 or
            // above INT32_MAX are dropped.
            const int64_t target = int64_t{clock} - start + at;
            if (target < 0 || target > INT32_MAX) continue;
            // The upper 16 bits of the stored value become the signed field and the lower 16 bits
            // the unsigned one.
            points.push_back({static_cast<uint32_t>(target), static_cast<int16_t>(entry.value >> 16),
                              static_cast<uint16_t>(entry.value & 0xFFFF)});
        }
        if (points.empty()) continue;
        bplist::InsertSorted(*list, points);
        placed = true;
    }
    if (placed) Invalidate(m_graph);
    return placed;
}

bool CCtrlTrackPane::HasSelection() const
{
    CEditTrack* track = m_context.track;
    if (!track) return false;
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        const CBreakPointList* list = track->GetBreakPointList(id, 0);
        if (list && bplist::CountSelected(*list) > 0) return true;
    }
    for (POSITION pos = track->GetFirstSingerPosition(); pos;) {
        // Besides the break-point lists, any selected singer event also counts as a selection.
        if (track->GetNextSinger(pos)->GetFlags(kFlagSelected)) return true;
    }
    return false;
}

// ---- painting

void CCtrlTrackPane::Invalidate(const QRect& rect) const
{
    // Nothing is invalidated without an owner or for an empty rectangle.
    if (m_owner && !rect.isEmpty()) m_owner->InvalidateRect(rect);
}

void CCtrlTrackPane::DrawBackground(QPainter& painter)
{
    const CtrlPaneResources skin = m_skin ? m_skin->GetCtrlPaneResources() : CtrlPaneResources{};
    // Skin colours are used only when the skin reports them valid. Place p reads index p - 3, so
    // places 3..19 cover all 17 entries.
    const std::array<QRgb, 17>& colours = skin.valid ? skin.colours : kBuiltInColours;
    auto colour = [&](int place) { return QColor::fromRgb(colours[static_cast<size_t>(place - 3)]); };
    const QRect area = GraphArea();
    // The top bands.
    const QRect headerBand(m_header.left(), m_header.top(), m_header.width(), kTopBand);
    const QRect graphBand(m_graph.left(), m_graph.top(), m_graph.width(), kTopBand);
    if (skin.valid && !skin.bitmaps[1].isNull()) {
        painter.drawTiledPixmap(headerBand, QPixmap::fromImage(skin.bitmaps[1]));
    } else {
        painter.fillRect(headerBand, colour(5));
    }
    if (skin.valid && !skin.bitmaps[2].isNull()) {
        painter.drawTiledPixmap(graphBand, QPixmap::fromImage(skin.bitmaps[2]));
    } else {
        painter.fillRect(graphBand, colour(5));
    }
    // The lane in two halves, the outside-song parts in their own colours.
    const int mid = area.top() + area.height() / 2;
    // The two lane halves are filled across both header and graph, and mid splits them.
    const QRect column(m_header.left(), area.top(), Right(m_graph) - m_header.left(), area.height());
    painter.fillRect(QRect(column.left(), column.top(), column.width(), mid - column.top()), colour(3));
    painter.fillRect(QRect(column.left(), mid, column.width(), Bottom(column) - mid), colour(4));
    if (m_context.ruler) {
        // The song's edges are clipped to the graph. Starting the right-hand part at no less than
        // the graph's left edge shades the whole graph when the song ends left of the pane.
        const int songLeft = std::max(m_graph.left(), m_context.ruler->ClockToWindowX(m_context.ruler->GetSongTopClock()));
        const int songRight = std::min(Right(m_graph), m_context.ruler->ClockToWindowX(m_context.ruler->GetSongEndClock()));
        auto outside = [&](int left, int right) {
            if (right <= left) return;
            painter.fillRect(QRect(left, area.top(), right - left, mid - area.top()), kOutsideUpper);
            painter.fillRect(QRect(left, mid, right - left, Bottom(area) - mid), kOutsideLower);
        };
        outside(m_graph.left(), songLeft);
        outside(std::max(songRight, m_graph.left()), Right(m_graph));
    }
    painter.fillRect(QRect(column.left(), Bottom(area), column.width(), 3), colour(5));
    painter.setPen(colour(6));
    painter.drawLine(m_header.left(), m_header.top() + kTopBand, m_header.left(), Bottom(m_header) - 1);
    painter.setPen(colour(7));
    painter.drawLine(m_header.left() + 1, m_header.top() + kTopBand, m_header.left() + 1, Bottom(m_header) - 1);
    painter.setPen(colour(8));
    painter.drawLine(Right(m_header) - 2, m_header.top(), Right(m_header) - 2, Bottom(m_header) - 4);
    painter.setPen(colour(9));
    painter.drawLine(Right(m_header) - 1, m_header.top(), Right(m_header) - 1, Bottom(m_header) - 4);
    painter.setPen(colour(10));
    painter.drawLine(m_graph.left(), Bottom(area) - 1, Right(m_graph) - 1, Bottom(area) - 1);
    painter.setPen(colour(11));
    painter.drawLine(m_graph.left(), mid, Right(m_graph) - 1, mid);
    painter.setPen(colour(12));
    painter.drawLine(m_graph.left(), area.top(), Right(m_graph) - 1, area.top());
    if (skin.valid && !skin.bitmaps[0].isNull()) {
        // The skin's first bitmap is centred vertically on mid, 5 pixels inside the header.
        painter.drawImage(QPoint(m_header.left() + 5, mid - skin.bitmaps[0].height() / 2), skin.bitmaps[0]);
    }
    DrawButtons(painter);
}

void CCtrlTrackPane::DrawButtons(QPainter& painter)
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ButtonRecord& b = m_buttons[i];
        // This relies on the spin parts (groups 1 and 2) drawing their own arrows, so only the
        // selector and the shape cells are painted here.
        if (b.group == 1 || b.group == 2) continue;  // the spins draw their own arrows
        const QSize size = b.group == 0 ? QSize(17, 14) : QSize(25, 13);
        const QRect r(b.position, size);
        // State 2 is the selected fill, state 1 the pressed fill and state 0 the normal fill.
        const QColor fill = b.state == 2 ? QColor(0, 255, 214) : b.state == 1 ? QColor(150, 150, 150) : QColor(200, 202, 206);
        painter.fillRect(r, fill);
        painter.setPen(QColor(42, 42, 42));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (b.group == 3) {
            // The cell index comes from the storage index, which relies on the shape buttons being
            // records 5..7 as Create lays them out.
            const int cell = static_cast<int>(i) - 5;
            const int cy = r.center().y();
            if (cell == 0) painter.fillRect(QRect(r.center().x() - 1, cy - 1, 3, 3), Qt::black);
            if (cell == 1) painter.drawLine(r.left() + 4, cy + 2, r.right() - 4, cy - 2);
            if (cell == 2) painter.drawLine(r.left() + 4, cy + 3, r.right() - 4, cy - 3);
        } else {
            // The selector gets a small downward chevron.
            painter.drawLine(r.center().x() - 3, r.center().y() - 1, r.center().x(), r.center().y() + 2);
            painter.drawLine(r.center().x(), r.center().y() + 2, r.center().x() + 3, r.center().y() - 1);
        }
    }
}

void CCtrlTrackPane::DrawGrid(QPainter& painter)
{
    CTimeRuler* ruler = m_context.ruler;
    if (!ruler) return;
    const CtrlPaneResources skin = m_skin ? m_skin->GetCtrlPaneResources() : CtrlPaneResources{};
    const std::array<QRgb, 17>& colours = skin.valid ? skin.colours : kBuiltInColours;
    auto colour = [&](int place) { return QColor::fromRgb(colours[static_cast<size_t>(place - 3)]); };
    const QRect area = GraphArea();
    const int mid = area.top() + area.height() / 2;
    // The visible clock span is worked out from the graph's edges, with the left end held at 0 or
    // more.
    const int32_t leftClock = std::max(0, ruler->ScreenToClock(ruler->ContentX(m_graph.left())));
    const int32_t rightClock = ruler->ScreenToClock(ruler->ContentX(Right(m_graph)));
    int32_t measure = std::max(0, ruler->MeasureOfClock(static_cast<uint32_t>(leftClock)));
    // Walks measures from the one at the left edge until a measure has no geometry or starts past
    // the right edge. The guard caps the walk at 100000 measures.
    for (int guard = 0; guard < 100000; ++guard, ++measure) {
        const tagMeasureGeometry* g = ruler->GetAbsoluteMeasureGeometry(measure);
        if (!g) break;
        // The absolute measure index counts pre-measures, and the song position does not, so they
        // are subtracted first.
        const uint32_t start = ruler->SongPositionToClock(measure - ruler->GetPreMeasures(), 0, 0);
        if (static_cast<int64_t>(start) > rightClock) break;
        const int x = ruler->ClockToWindowX(start);
        painter.setPen(colour(13));
        painter.drawLine(x, area.top(), x, Bottom(area) - 1);
        // Beat marks are drawn only when beatWidth is at least 4 and beats have a positive length.
        // Each beat gets a short mark at the top, middle and bottom.
        if (g->beatWidth >= 4 && g->beatClocks > 0) {
            for (uint32_t beat = g->beatClocks; beat < g->measureClocks; beat += g->beatClocks) {
                const int bx = ruler->ClockToWindowX(start + beat);
                painter.setPen(colour(16));
                painter.drawLine(bx, area.top(), bx, area.top() + 6);
                painter.setPen(colour(15));
                painter.drawLine(bx, mid - 5, bx, mid + 5);
                painter.setPen(colour(14));
                painter.drawLine(bx, Bottom(area) - 7, bx, Bottom(area) - 1);
            }
        }
        if (m_gridTicks && g->gridStepWidth >= 4 && g->gridClocks > 0) {
            for (uint32_t tick = g->gridClocks; tick < g->measureClocks; tick += g->gridClocks) {
                // Grid ticks that fall on a beat are skipped, because the beat mark already stands
                // there.
                if (g->beatClocks && tick % g->beatClocks == 0) continue;
                const int gx = ruler->ClockToWindowX(start + tick);
                painter.setPen(colour(19));
                painter.drawLine(gx, area.top(), gx, area.top() + 3);
                painter.setPen(colour(18));
                painter.drawLine(gx, mid - 2, gx, mid + 2);
                painter.setPen(colour(17));
                painter.drawLine(gx, Bottom(area) - 4, gx, Bottom(area) - 1);
            }
        }
    }
}

void CCtrlTrackPane::Paint(QPainter& painter)
{
    painter.save();
    painter.setFont(m_font);
    painter.setPen(kLabelColour);
    painter.drawText(LaneNameRect(), Qt::AlignCenter, QString::fromUtf8(GetLaneLabel(m_context.laneType)));
    m_valueSpin.OnPaint(painter);
    m_resolutionSpin.OnPaint(painter);
    // Range labels are drawn only when the tool's minimum is below its maximum: the maximum at the
    // area's top, the centre at its middle and the minimum at its bottom.
    if (m_tool && m_tool->Minimum() < m_tool->Maximum()) {
        const QRect labels = m_header.adjusted(0, 5, -1, -1);
        const QRect area = GraphArea();
        painter.setPen(kLabelColour);
        const int h = painter.fontMetrics().height();
        painter.drawText(QRect(labels.left(), area.top() - h / 2, labels.width(), h), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(m_tool->Maximum()));
        painter.drawText(QRect(labels.left(), area.top() + area.height() / 2 - h / 2, labels.width(), h),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(m_tool->Centre()));
        painter.drawText(QRect(labels.left(), Bottom(area) - h / 2 - 1, labels.width(), h), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(m_tool->Minimum()));
    }
    // The clip keeps the grid and the tool's drawing inside the graph. restore removes it again
    // along with the pen and font.
    painter.setClipRect(m_graph);
    DrawGrid(painter);
    if (m_tool) m_tool->Draw(painter);
    painter.restore();
}

void CCtrlTrackPane::PaintHandles(QPainter& painter)
{
    if (m_tool) m_tool->DrawHandles(&painter);
}

void CCtrlTrackPane::PaintWithDragRect(QPainter& painter, const QRect& rect)
{
    DrawBackground(painter);
    Paint(painter);
    painter.save();
    painter.setClipRect(m_graph);
    // The drag rectangle is XORed over a freshly painted pane and normalised, so a drag in any
    // direction shows correctly.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(rect.normalized(), QColor(144, 144, 144));
    painter.restore();
}

void CCtrlTrackPane::PaintWithStripe(QPainter& painter, const QRect& rect)
{
    DrawBackground(painter);
    Paint(painter);
    const QRect area = GraphArea();
    // Only the rectangle's horizontal span is used. The stripe always covers the graph area's full
    // height.
    const QRect stripe(rect.normalized().left(), area.top(), rect.normalized().width(), area.height());
    painter.save();
    painter.setClipRect(m_graph);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(stripe, QColor(32, 32, 32));
    painter.restore();
}
