/*
 * Implements the part every control-lane edit tool shares: conversions between window points and
 * (clock, value) through the context's time ruler and graph rectangle, the two-pixel cursor line,
 * value read-outs and the three modal drag loops. Each loop opens an input scope with BeginDrag
 * and pumps messages with PumpDrag until it returns false. After every step it redraws its
 * feedback description through ShowFeedback, and it ends with ClearFeedback and EndDrag; the final
 * result code tells whether the button was released. Attach must run before any conversion, since
 * most methods read the context without a null check. The feedback and the Ctrl state are shared
 * by the loop and the derived tool that started it.
 */
#include "editor/score/CtrlEditTool.h"

#include <QPainter>
#include <algorithm>

#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/SpinValuePart.h"
#include "editor/model/StrokeBuffer.h"
#include "editor/score/CtrlPaneOwner.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"

CCtrlEditTool::CCtrlEditTool() = default;
CCtrlEditTool::~CCtrlEditTool() = default;

// Keeps the borrowed context and copies the ruler's cursor clock into it, so the cursor line
// starts at the ruler's cursor; a null context is stored too and gives 0.
int CCtrlEditTool::Attach(CCtrlToolContext* context)
{
    m_context = context;
    if (m_context && m_context->ruler) m_context->cursorClock = m_context->ruler->m_cursorClock;
    return m_context ? 1 : 0;
}

void CCtrlEditTool::Draw(QPainter& painter)
{
    if (m_cursorLine) DrawCursorLine(painter);
}

// Maps the tools' resource ids to Qt shapes; any id not listed, 0 included, gets the arrow.
QCursor CCtrlEditTool::CursorOf(int id)
{
    switch (id) {
    case 203: return QCursor(Qt::PointingHandCursor);  // eraser
    case 287: return QCursor(Qt::CrossCursor);         // pencil
    case 344: return QCursor(Qt::DragCopyCursor);
    case 1011: return QCursor(Qt::SizeAllCursor);
    case 1012: return QCursor(Qt::DragMoveCursor);
    case 1013: return QCursor(Qt::SizeVerCursor);
    case 1084: return QCursor(Qt::SizeHorCursor);
    case 1085:
    case 1086:
    case 1088: return QCursor(Qt::ForbiddenCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

// ---- conversions

int CCtrlEditTool::ClockToX(int64_t clock) const
{
    const CTimeRuler* ruler = m_context->ruler;
    // The clock is clamped to half the int32 range before the cast, so an out-of-range 64-bit
    // clock, such as a point plus a large drag delta, becomes a large finite int32 instead of
    // wrapping.
    const int32_t c = static_cast<int32_t>(std::clamp<int64_t>(clock, INT32_MIN / 2, INT32_MAX / 2));
    return ruler->WindowX(ruler->ClockToScreen(c));
}

int32_t CCtrlEditTool::XToClock(int x) const
{
    const CTimeRuler* ruler = m_context->ruler;
    // Window x is turned into content x first, and the ruler then turns that into a clock.
    return ruler->ScreenToClock(ruler->ContentX(x));
}

bool CCtrlEditTool::IsClockInSong(int64_t clock, bool inclusive) const
{
    const CTimeRuler* ruler = m_context->ruler;
    const int64_t top = ruler->GetSongTopClock();
    const int64_t end = ruler->GetSongEndClock();
    return top <= clock && (inclusive ? clock <= end : clock < end);
}

int CCtrlEditTool::ValueToY(int value) const
{
    const QRect& g = GraphRect();
    const int bottom = Bottom(g);
    // A lane whose minimum equals its maximum has no scale (the singer lane sets 0, 0, 0), so
    // every value sits at mid-height instead of dividing by zero.
    if (m_maximum == m_minimum) return bottom - g.height() / 2;
    // Linear map with the minimum on Bottom(g) and the maximum on the top edge; 64-bit products
    // keep wide ranges from overflowing. Example: range 0..127, height 100, bottom 200, value 64
    // gives 200 - 6400/127 = 200 - 50 = 150.
    return bottom - static_cast<int>((int64_t{value} - m_minimum) * g.height() / (int64_t{m_maximum} - m_minimum));
}

int CCtrlEditTool::YToValue(int y) const
{
    const QRect& g = GraphRect();
    const int d = Bottom(g) - y;
    const int h = g.height();
    // On or above the top edge gives the maximum, on or below the bottom row the minimum, and
    // exactly mid-height the centre, so a bipolar lane can hit its centre although the formula
    // rounds past it. Example: range -64..63, centre 0, height 100, d 50 returns 0 where -64 +
    // 127*50/100 gives -1.
    if (d >= h) return m_maximum;
    if (d < 1) return m_minimum;
    if (d == h / 2) return m_centre;
    return m_minimum + static_cast<int>((int64_t{m_maximum} - m_minimum) * d / h);
}

tagBreakPoint CCtrlEditTool::PointToBreakPoint(int x, int y) const
{
    const CTimeRuler* ruler = m_context->ruler;
    // Points left of the content origin (content x below 1) snap to clock 0 and negative clocks
    // are raised to 0, so a new break point never has a negative clock.
    const int32_t clock = ruler->ContentX(x) >= 1 ? std::max(0, XToClock(x)) : 0;
    return {static_cast<uint32_t>(clock), static_cast<int16_t>(YToValue(y)), 0};
}

QPoint CCtrlEditTool::BreakPointToPoint(const tagBreakPoint& point) const
{
    return {ClockToX(point.clock), ValueToY(point.value)};
}

void CCtrlEditTool::ShowReadout(int64_t clock, int value) const
{
    if (!m_context || !m_context->owner) return;
    // The clock is clamped to 0..INT32_MAX before it reaches the owner's position read-out.
    m_context->owner->ShowPosition(ICtrlPaneOwner::kSourceCtrlTrack,
                                   static_cast<int32_t>(std::clamp<int64_t>(clock, 0, INT32_MAX)));
    m_context->owner->ShowReadout(ICtrlPaneOwner::kSourceCtrlTrack, value);
}

int CCtrlEditTool::AutoScroll(bool vertical, bool forward) const
{
    // Only horizontal scrolling exists; vertical requests and a missing owner scroll nothing and
    // give 0. The drag loops add the result to their anchors: a step that raises m_scrollPos from
    // 100 to 116 gives -16, moving an anchor 16 pixels left with the content.
    if (vertical || !m_context->owner) return 0;
    const int before = m_context->ruler->m_scrollPos;
    m_context->owner->ScrollStep(forward ? 1 : -1);
    return before - m_context->ruler->m_scrollPos;
}

void CCtrlEditTool::Invalidate(const QRect& rect) const
{
    if (m_context && m_context->owner && !rect.isEmpty()) m_context->owner->InvalidateRect(rect);
}

void CCtrlEditTool::InvalidateGraph() const
{
    // ValueToY puts the minimum on Bottom(g), one row below QRect::bottom(), so that extra row is
    // invalidated too.
    Invalidate(GraphRect().adjusted(0, 0, 0, 1));
}

void CCtrlEditTool::SetValueSpin(int value)
{
    CSpinValuePart* spin = m_context ? m_context->valueSpin : nullptr;
    if (!spin) return;
    // The spin box is enabled only while exactly one item is selected, and only then gets the
    // lane's range and the value; otherwise it is just disabled.
    const bool one = GetSelectedCount() == 1;
    if (one) {
        spin->SetRange(m_minimum, m_maximum);
        spin->SetPos(value);
    }
    spin->Enable(one);
}

void CCtrlEditTool::Beep() const
{
    cx::MessageBeep(cx::MB_ICONASTERISK);
}

// ---- cursor line

QRect CCtrlEditTool::CursorLineRect() const
{
    const QRect& pane = PaneRect();
    // Two pixels wide at the context's cursor clock across the full pane height, the two columns
    // DrawCursorLine paints.
    return QRect(ClockToX(m_context->cursorClock), pane.top(), 2, pane.height());
}

void CCtrlEditTool::ShowCursorLine(bool show)
{
    m_cursorLine = show;
    // The rectangle is taken at the current context clock, so hiding has to happen before the
    // clock changes, which RefreshCursorLine keeps to.
    if (m_context) Invalidate(CursorLineRect());
}

void CCtrlEditTool::RefreshCursorLine()
{
    // Hides at the old clock, takes the ruler's new cursor clock and shows at the new one, so both
    // the old and the new line are repainted; a hidden line is left alone.
    if (!m_cursorLine) return;
    ShowCursorLine(false);
    m_context->cursorClock = m_context->ruler->m_cursorClock;
    ShowCursorLine(true);
}

void CCtrlEditTool::DrawCursorLine(QPainter& painter) const
{
    const QRect r = CursorLineRect();
    // One colour pair while the context clock equals the ruler's cursor, another while they
    // differ, that is until RefreshCursorLine catches up.
    const bool current = m_context->cursorClock == m_context->ruler->m_cursorClock;
    painter.save();
    painter.setClipRect(PaneRect());
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), current ? QColor(243, 142, 0) : QColor(185, 190, 199));
    painter.fillRect(QRect(r.left() + 1, r.top(), 1, r.height()), current ? QColor(89, 88, 88) : QColor(42, 42, 42));
    painter.restore();
}

// ---- drags

IInputSource* CCtrlEditTool::DragInput() const
{
    // Null outside a drag, because the input scope lives only between BeginDrag and EndDrag.
    return m_input ? &**m_input : nullptr;
}

bool CCtrlEditTool::BeginDrag(QPoint& point, int& result)
{
    ICtrlPaneOwner* owner = m_context->owner;
    // Ctrl counts as released at the start of each drag; afterwards only kDragCtrlDown and
    // kDragCtrlUp results from PumpDrag change it.
    m_ctrlDown = false;
    m_input = std::make_unique<CInputScope>(owner ? owner->DragInput() : nullptr, owner ? owner->Window() : nullptr);
    // If capture does not start, the scope is dropped at once so DragInput and PumpDrag see no
    // drag.
    if (!BeginDragCapture(**m_input, point, result, 300, false, 0)) {
        m_input.reset();
        return false;
    }
    return true;
}

bool CCtrlEditTool::PumpDrag(QPoint& point, int& result)
{
    // False ends each loop: either no drag is running or the pump reported the drag's end in
    // result.
    if (!m_input || PumpDragMessage(**m_input, point, result) == 0) return false;
    if (result == kDragCtrlDown) m_ctrlDown = true;
    if (result == kDragCtrlUp) m_ctrlDown = false;
    return true;
}

void CCtrlEditTool::EndDrag()
{
    // Releases capture before the scope is destroyed, then restores the arrow that SetDragCursor
    // may have replaced.
    if (m_input) EndDragCapture(**m_input, false);
    m_input.reset();
    if (m_context->owner) m_context->owner->SetDragCursor(QCursor(Qt::ArrowCursor));
}

void CCtrlEditTool::SetDragCursor(int id) const
{
    if (m_context->owner) m_context->owner->SetDragCursor(CursorOf(id));
}

void CCtrlEditTool::ShowFeedback(const Feedback& feedback)
{
    // Both the old and the new clip are invalidated so the last picture is erased and the new one
    // drawn; UpdateNow paints at once because the modal loop gives the normal repaint no turn.
    // Without an owner only the stored description changes.
    QRect old = m_feedback.clip;
    m_feedback = feedback;
    if (m_context->owner) {
        Invalidate(old.united(feedback.clip));
        m_context->owner->UpdateNow();
    }
}

void CCtrlEditTool::ClearFeedback()
{
    // An empty description invalidates the last clip and then draws nothing, since DrawFeedback
    // returns early on it.
    ShowFeedback(Feedback{});
}

void CCtrlEditTool::DrawFeedback(QPainter& painter) const
{
    if (m_feedback.Empty()) return;
    painter.save();
    painter.setClipRect(m_feedback.clip);
    // XOR composition shows on any lane colour and drawing the same picture twice restores the
    // pixels; an invalid colour falls back to grey.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor colour = m_feedback.colour.isValid() ? m_feedback.colour : QColor(144, 144, 144);
    if (!m_feedback.band.isNull()) painter.fillRect(m_feedback.band, colour);
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one pixel because a one-pixel pen draws one column and row past
    // the rectangle's width and height.
    for (const QRect& r : m_feedback.rects) painter.drawRect(r.adjusted(0, 0, -1, -1));
    for (const QLine& l : m_feedback.lines) painter.drawLine(l);
    painter.restore();
}

void CCtrlEditTool::SongPixels(int& left, int& right) const
{
    const CTimeRuler* ruler = m_context->ruler;
    // Content pixels, not window x, of the song's top and end; the stroke and line loops clamp
    // content x into this range.
    left = ruler->ClockToScreen(static_cast<int32_t>(ruler->GetSongTopClock()));
    right = ruler->ClockToScreen(static_cast<int32_t>(ruler->GetSongEndClock()));
}

bool CCtrlEditTool::TrackRubberBand(int x, int y)
{
    QPoint point(x, y);
    int result = 0;
    if (!BeginDrag(point, result)) return false;
    // m_tracking is set only here, so IsTracking is true only while a rubber band runs.
    m_tracking = true;
    const QRect graph = GraphRect();
    QPoint anchor(x, y);
    QRect band;
    auto update = [&] {
        // normalized lets the drag go in any direction, and the intersection keeps the band inside
        // the graph.
        band = QRect(anchor, point).normalized().intersected(graph);
        Feedback f;
        f.band = band;
        f.clip = graph;
        ShowFeedback(f);
    };
    update();
    while (PumpDrag(point, result)) {
        // Past either side of the graph the view scrolls one step and the anchor follows the
        // content by the scrolled pixels, so the band keeps covering the same items.
        if (point.x() < graph.left()) {
            anchor.rx() += AutoScroll(false, false);
        } else if (point.x() > graph.right()) {
            anchor.rx() += AutoScroll(false, true);
        }
        update();
    }
    m_tracking = false;
    ClearFeedback();
    EndDrag();
    // Only a release selects; any other final result leaves the selection as it was. Redraw is off
    // while SelectInRect runs and the whole window is invalidated once afterwards.
    const bool released = result == kDragEnded;
    if (released) {
        ICtrlPaneOwner* owner = m_context->owner;
        if (owner) owner->SetRedraw(false);
        SelectInRect(QRect(anchor, point).normalized().intersected(graph), true);
        if (owner) {
            owner->SetRedraw(true);
            owner->InvalidateRect(QRect());
        }
    }
    return released;
}

bool CCtrlEditTool::TrackStroke(int x, int y, CStrokeBuffer& stroke)
{
    const CTimeRuler* ruler = m_context->ruler;
    int songLeft = 0, songRight = 0;
    SongPixels(songLeft, songRight);
    const QRect graph = GraphRect();
    const int bottom = Bottom(graph);
    // Stroke positions are content pixels clamped into the song, and heights above the graph
    // bottom are clamped to 0..height.
    auto songPixel = [&](int wx) { return std::clamp(ruler->ContentX(wx), songLeft, songRight); };
    auto height = [&](int wy) { return std::clamp(bottom - wy, 0, graph.height()); };
    QPoint point(x, y);
    int result = 0;
    if (!BeginDrag(point, result)) return false;
    // A buffer with no element size yet is created with size 2; Begin then starts the stroke at
    // the press point.
    if (stroke.GetElementSize() == 0) stroke.Create(2);
    const int first = songPixel(x);
    stroke.Begin(first, height(y));
    stroke.AddPoint(first, height(y));
    auto showStroke = [&] {
        Feedback f;
        f.colour = m_context->strokeColour;
        f.clip = graph;
        // One vertical column per content pixel from the bottom row up to the stroke's height;
        // negative values mark pixels without a sample and are skipped, as are columns outside the
        // graph. Height 0 still draws a one-pixel column.
        for (int px = stroke.GetMinPosition(); px <= stroke.GetMaxPosition(); ++px) {
            const int v = stroke.GetValue(px);
            if (v < 0) continue;
            const int wx = ruler->WindowX(px);
            if (wx < graph.left() || wx > graph.right()) continue;
            f.lines.emplace_back(wx, bottom - 1, wx, bottom - std::max(1, v));
        }
        ShowFeedback(f);
    };
    // The drag starts where the pointer left the press point.
    bool step = true;
    while (step || PumpDrag(point, result)) {
        // The first pass uses the point BeginDrag returned, before PumpDrag is asked for another
        // one.
        step = false;
        int px = point.x();
        // A pointer past the graph scrolls one step and is held at the graph edge, so the stroke
        // grows while the content scrolls under it.
        if (px < graph.left()) {
            AutoScroll(false, false);
            px = graph.left();
        } else if (px > graph.right()) {
            AutoScroll(false, true);
            px = graph.right();
        }
        const int py = std::clamp(point.y(), graph.top(), bottom);
        stroke.AddPoint(songPixel(px), height(py));
        showStroke();
        ShowReadout(XToClock(px), YToValue(py));
    }
    ClearFeedback();
    EndDrag();
    // The stroke buffer keeps what was drawn after a cancelled drag too; only the return value
    // tells the caller not to use it.
    return result == kDragEnded;
}

bool CCtrlEditTool::TrackLine(int x, int y, QPoint* start, QPoint* end)
{
    const CTimeRuler* ruler = m_context->ruler;
    int songLeft = 0, songRight = 0;
    SongPixels(songLeft, songRight);
    const QRect graph = GraphRect();
    auto clampX = [&](int wx) { return ruler->WindowX(std::clamp(ruler->ContentX(wx), songLeft, songRight)); };
    QPoint point(x, y);
    int result = 0;
    if (!BeginDrag(point, result)) return false;
    // The anchor is kept in content x so it stays on the same song position while the view
    // scrolls; only the free end follows the pointer in window x.
    int anchorContent = ruler->ContentX(clampX(x));
    const int anchorY = std::clamp(y, graph.top(), Bottom(graph));
    QPoint last(clampX(point.x()), std::clamp(point.y(), graph.top(), Bottom(graph)));
    auto showLine = [&] {
        Feedback f;
        f.colour = m_context->strokeColour;
        f.clip = graph;
        f.lines.emplace_back(QPoint(ruler->WindowX(anchorContent), anchorY), last);
        ShowFeedback(f);
    };
    showLine();
    while (PumpDrag(point, result)) {
        int px = point.x();
        if (px < graph.left()) {
            AutoScroll(false, false);
            px = graph.left();
        } else if (px > graph.right()) {
            AutoScroll(false, true);
            px = graph.right();
        }
        last = QPoint(clampX(px), std::clamp(point.y(), graph.top(), Bottom(graph)));
        showLine();
        ShowReadout(XToClock(last.x()), YToValue(last.y()));
    }
    ClearFeedback();
    EndDrag();
    // The anchor goes back to window x after any scrolling, and the ends are ordered so start is
    // the left end whichever way the line was drawn.
    QPoint a(ruler->WindowX(anchorContent), anchorY);
    QPoint b = last;
    if (b.x() < a.x()) std::swap(a, b);
    if (start) *start = a;
    if (end) *end = b;
    return result == kDragEnded;
}
