/*
 * Holds the curve being edited as a breakpoint list and draws it over a beat ruler. A zoom (pixels
 * per beat) and a horizontal scroll offset map clocks and values to pixels. Mouse gestures select,
 * rubber-band, move or copy by dragging, draw pencil strokes and erase. Each change of m_current
 * sits between BeginEdit, which saves the old list as the single undo step, and EndEdit, which
 * repaints, refreshes the value spin and notifies kCurveChanged. Drags run their own loop through
 * the drag-capture helpers and draw XOR feedback. Copy and paste use a local clipboard's
 * controller buffer at the paste clock set by clicks.
 */
#include "editor/score/BPEditGraphWnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <climits>

#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/SpinEdit.h"
#include "editor/model/LocalClipboard.h"
#include "editor/score/BreakPointListEdit.h"
#include "editor/score/CurveGenerator.h"
#include "editor/score/ScoreGeometry.h"
#include "platform/MessageBox.h"

namespace {
// Zoom steps as a percentage of the base pixels per beat. Step 3 (100%) is the fitted zoom.
constexpr int kZoomPercent[CBPEditGraphWnd::kZoomSteps] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400, 500};
const QColor kSelected(0x00, 0xFF, 0xD6);  // 0xD6FF00 as red, green, blue

}  // namespace

CBPEditGraphWnd::CBPEditGraphWnd(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFont(PointFont(80, QStringLiteral("MS UI Gothic")));
    // The first field packs beats per measure in its low 16 bits (here 4) and clocks per beat in
    // its high 16 bits (here 480), as ClocksPerBeat and GetRulerLayout read it.
    m_params = {4u | 480u << 16, 1920, 0, 64, 127, 0, 0, 0, 0};
    m_clipboard = CLocalClipboard::Make(this, CLocalClipboard::kControllerBuffer);
    // Without a clipboard the window still works. Copy returns 0 and Paste stays unavailable.
    if (!m_clipboard) {
        cx::MessageBox("Failed to create Local Clipboard !", "BPEdit", cx::MB_ICONEXCLAMATION);
    }
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setSingleStep(10);
    m_scrollBar->setPageStep(100);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // The bar value is rounded down to even and shifted by -3. Value 25 gives m_scroll 21. At
        // value 0, m_scroll is -3 and clock 0 lands at x 3, so its 7-pixel handle is fully
        // visible.
        m_scroll = (value & ~1) - 3;
        update();
    });
    m_zoomOut = new QToolButton(this);
    m_zoomOut->setText("-");
    m_zoomIn = new QToolButton(this);
    m_zoomIn->setText("+");
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        SetZoom(m_zoom - 1);
        // Focus goes back to the graph rather than staying on the button.
        setFocus();
    });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        SetZoom(m_zoom + 1);
        setFocus();
    });
    resize(400, 200);
    LayoutChildren();
    FitZoom();
}

CBPEditGraphWnd::~CBPEditGraphWnd() = default;

// ---- data

void CBPEditGraphWnd::SetGraphParams(const tagBPEditGraphParams& params)
{
    m_params = params;
    // New beats or length change the scale, so the zoom is fitted again and the view returns to
    // the start.
    FitZoom();
}

void CBPEditGraphWnd::SetCurve(const CBreakPointList& list)
{
    // A newly loaded curve starts with no undo or redo step and an edit count of 0.
    m_current = list;
    m_older.clear();
    m_newer.clear();
    m_hasOlder = m_hasNewer = false;
    m_edits = 0;
    update();
}

void CBPEditGraphWnd::GetCurve(CBreakPointList& list) const
{
    list = m_current;
}

void CBPEditGraphWnd::BeginEdit()
{
    // Only one step of undo exists: each edit overwrites the saved list and drops any redo.
    // Callers must call this before they change m_current.
    m_older = m_current;
    m_hasOlder = true;
    m_newer.clear();
    m_hasNewer = false;
    Notify(kEditBegins);
}

void CBPEditGraphWnd::EndEdit()
{
    ++m_edits;
    update();
    UpdateValueSpin();
    Notify(kCurveChanged);
}

int CBPEditGraphWnd::Undo()
{
    // After one undo, m_hasOlder is false, so a second Undo returns 0 until Redo or a new edit.
    if (!m_hasOlder) return 0;
    m_newer = std::move(m_current);
    m_current = std::move(m_older);
    m_older.clear();
    m_hasOlder = false;
    m_hasNewer = true;
    --m_edits;
    update();
    UpdateValueSpin();
    Notify(kCurveChanged);
    return 1;
}

int CBPEditGraphWnd::Redo()
{
    if (!m_hasNewer) return 0;
    m_older = std::move(m_current);
    m_current = std::move(m_newer);
    m_newer.clear();
    m_hasNewer = false;
    m_hasOlder = true;
    ++m_edits;
    update();
    UpdateValueSpin();
    Notify(kCurveChanged);
    return 1;
}

tagBreakPoint* CBPEditGraphWnd::InsertPoint(int32_t clock, int value, uint16_t flags)
{
    // Clocks outside [0, length] are refused with a null result. The value is narrowed to int16_t.
    if (clock < 0 || static_cast<uint32_t>(clock) > m_params.length) return nullptr;
    const tagBreakPoint point{static_cast<uint32_t>(clock), static_cast<int16_t>(value), flags};
    return &*bplist::InsertPoint(m_current, point, m_current.end());
}

bool CBPEditGraphWnd::CanCopy() const
{
    return bplist::CountSelected(m_current) > 0;
}

bool CBPEditGraphWnd::CanPaste() const
{
    uint32_t first = 0, last = 0;
    // Paste is possible when a clipboard with a controller buffer exists and bplist::EntrySpan
    // reports entries in it.
    return m_clipboard && m_clipboard->GetControllerBuffer() &&
           bplist::EntrySpan(*m_clipboard->GetControllerBuffer(), 0, first, last);
}

int CBPEditGraphWnd::Copy()
{
    if (!m_clipboard || !m_clipboard->GetControllerBuffer()) return 0;
    m_clipboard->Clear();
    // The clipboard is emptied first, so a copy with nothing selected leaves it empty and flagged
    // as holding no controllers.
    const int copied = bplist::CopySelected(*m_clipboard->GetControllerBuffer(), m_current, 0);
    m_clipboard->SetHasControllers(copied > 0);
    // Copying deselects every point, so after Copy nothing is selected.
    SelectAll(false);
    return copied > 0 ? 1 : 0;
}

int CBPEditGraphWnd::Cut()
{
    // Returns 0 when nothing was copied, and also when DeleteSelected refuses a single fixed
    // point. In that case the points are already in the clipboard and the restored selection
    // stays.
    const CBreakPointList selected = m_current;
    if (!Copy()) return 0;
    m_current = selected;  // Copy deselected; the cut removes what was selected
    return DeleteSelected() > 0 ? 1 : 0;
}

int CBPEditGraphWnd::Paste()
{
    if (!CanPaste()) return 0;
    // Entries are placed relative to the paste clock. Everything from the first point past the
    // curve length to the end is dropped.
    std::vector<tagBreakPoint> points = bplist::EntriesAt(*m_clipboard->GetControllerBuffer(), 0, m_pasteClock);
    const auto past = std::find_if(points.begin(), points.end(),
                                   [&](const tagBreakPoint& p) { return p.clock > m_params.length; });
    points.erase(past, points.end());
    // An empty result records no edit and leaves the undo step untouched.
    if (points.empty()) return 0;
    BeginEdit();
    bplist::InsertSorted(m_current, points);
    EndEdit();
    return 1;
}

void CBPEditGraphWnd::SelectAll(bool select)
{
    // Repaints and notifies only when bplist::SelectAll reports that some flag changed.
    if (bplist::SelectAll(m_current, select)) {
        update();
        UpdateValueSpin();
        Notify(kSelectionChanged);
    }
}

int CBPEditGraphWnd::DeleteSelected()
{
    const int selected = bplist::CountSelected(m_current);
    if (selected == 0) return 0;
    // A lone fixed point is refused with a message. With several points selected, RemovePoints
    // decides what goes.
    if (selected == 1 && bplist::IsFixed(*bplist::FirstSelected(m_current))) {
        cx::MessageBox("Cannot delete !", "BPEdit", cx::MB_ICONEXCLAMATION);
        return 0;
    }
    BeginEdit();
    const int removed = bplist::RemovePoints(m_current, true);
    EndEdit();
    return removed;
}

int CBPEditGraphWnd::SetSelectedValue(int value)
{
    tagBreakPoint* point = bplist::FirstSelected(m_current);
    // With no selection it only beeps.
    if (!point) {
        cx::MessageBeep(cx::MB_OK);
        return 0;
    }
    BeginEdit();
    point = bplist::FirstSelected(m_current);
    // The value is clamped to the graph's range. With minimum 0 and maximum 127, 200 becomes 127.
    point->value = static_cast<int16_t>(std::clamp(value, m_params.minimum, m_params.maximum));
    EndEdit();
    return 1;
}

int CBPEditGraphWnd::SetTool(int tool)
{
    if (tool != kArrow && tool != kPencil && tool != kEraser) return 0;
    m_tool = tool;
    // The cursor shows the tool: a cross for the pencil, a pointing hand for the eraser, an arrow
    // otherwise.
    setCursor(tool == kPencil ? Qt::CrossCursor : tool == kEraser ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return 1;
}

QColor CBPEditGraphWnd::SetCurveColor(const QColor& colour)
{
    // Returns the colour being replaced. The background setter below does the same.
    const QColor previous = m_curveColour;
    m_curveColour = colour;
    update();
    return previous;
}

QColor CBPEditGraphWnd::SetBackColor(const QColor& colour)
{
    const QColor previous = m_backColour;
    m_backColour = colour;
    update();
    return previous;
}

void CBPEditGraphWnd::SetReadouts(QLabel* x, QLabel* y, QLabel* exportValue)
{
    m_readX = x;
    m_readY = y;
    m_readExport = exportValue;
}

void CBPEditGraphWnd::UpdateValueSpin()
{
    if (!m_valueSpin) return;
    // The spin shows and accepts a value only while exactly one point is selected.
    const bool one = bplist::CountSelected(m_current) == 1;
    if (one) m_valueSpin->Part().SetPos(bplist::FirstSelected(m_current)->value);
    m_valueSpin->Part().Enable(one);
    m_valueSpin->setEnabled(one);
}

// ---- geometry

int CBPEditGraphWnd::ClocksPerBeat() const
{
    // Clocks per beat are the high 16 bits of beats.
    const int cpb = static_cast<int>(m_params.beats >> 16);
    return cpb > 0 ? cpb : 1;  // a record without clocks per beat would divide by zero
}

QRect CBPEditGraphWnd::RulerRect() const
{
    return QRect(0, 0, width(), kRulerHeight);
}

QRect CBPEditGraphWnd::GraphRect() const
{
    // The area between the ruler at the top and the scroll bar row at the bottom.
    return QRect(0, kRulerHeight, width(), std::max(0, height() - kBarHeight - kRulerHeight));
}

QRect CBPEditGraphWnd::ValueRect() const
{
    const QRect g = GraphRect();
    // Inset by 3 pixels at the top and bottom, so a 7-pixel handle at minimum or maximum stays
    // inside the graph.
    return QRect(g.left(), g.top() + 3, g.width(), std::max(0, g.height() - 6));
}

int CBPEditGraphWnd::ClockToX(int64_t clock) const
{
    // x = pixelsPerBeat × clock / clocksPerBeat − scroll. With 40 pixels, 480 clocks and scroll
    // -3, clock 960 gives 80 + 3 = 83.
    return static_cast<int>(int64_t{m_pixelsPerBeat} * clock / ClocksPerBeat() - m_scroll);
}

int32_t CBPEditGraphWnd::XToClock(int x) const
{
    // The inverse, clamped to [0, INT32_MAX]. x 83 with scroll -3 gives 80 × 480 / 40 = 960.
    const int64_t clock = int64_t{ClocksPerBeat()} * (int64_t{x} + m_scroll) / std::max(1, m_pixelsPerBeat);
    return static_cast<int32_t>(std::clamp<int64_t>(clock, 0, INT32_MAX));
}

int CBPEditGraphWnd::ValueToY(int value) const
{
    const int h = ValueRect().height();
    const int top = ValueRect().top();
    // The centre value is pinned to the middle row. Other values map linearly with the maximum at
    // the top. With top 23, height 100 and range 0 to 127, value 127 gives 23 and value 0 gives
    // 123.
    if (value == m_params.centre) return top + h / 2;
    const int64_t range = int64_t{m_params.maximum} - m_params.minimum;
    if (range == 0) return top + h / 2;
    return top + h - static_cast<int>((int64_t{value} - m_params.minimum) * h / range);
}

int CBPEditGraphWnd::YToValue(int y) const
{
    const int h = ValueRect().height();
    const int dy = y - ValueRect().top();
    // Above the area returns the maximum, below it the minimum, and the exact middle row the
    // centre. With height 100 and range 0 to 127, dy 25 gives 127 × 75 / 100 = 95.
    if (dy <= 0) return m_params.maximum;
    if (dy == h / 2) return m_params.centre;
    if (dy >= h) return m_params.minimum;
    return static_cast<int>(m_params.minimum + (int64_t{m_params.maximum} - m_params.minimum) * (h - dy) / h);
}

QRect CBPEditGraphWnd::HandleRect(const tagBreakPoint& point) const
{
    // A 7×7 square centred on the point. Painting, hit tests, the rubber band and pencil
    // replacement all use it.
    return QRect(ClockToX(point.clock) - 3, ValueToY(point.value) - 3, 7, 7);
}

tagBreakPoint* CBPEditGraphWnd::HitTest(int x, int y)
{
    if (!GraphRect().contains(x, y)) return nullptr;
    const int64_t clock = XToClock(x);
    // A cheap clock filter before the exact rectangle test: half the clock width of 7 pixels, at
    // least 1. With 480 clocks and 40 pixels that is 84 / 2 = 42, so points more than 43 clocks
    // away are skipped.
    const int64_t slack = std::max<int64_t>(1, (int64_t{ClocksPerBeat()} * 7 / std::max(1, m_pixelsPerBeat)) / 2);
    for (tagBreakPoint& p : m_current) {
        if (std::llabs(int64_t{p.clock} - clock) > slack + 1) continue;
        // The first point in list order whose handle holds the position wins.
        if (HandleRect(p).contains(x, y)) return &p;
    }
    return nullptr;
}

int CBPEditGraphWnd::ZoomPixels(int step) const
{
    // From 33 pixels up, the result is rounded down to a multiple of 8. With a base of 100, step 4
    // (125%) gives 120, while step 0 (25%) gives 25, unrounded.
    int ppb = kZoomPercent[step] * m_basePixels / 100;
    if (ppb >= 33) ppb -= ppb % 8;
    return ppb;
}

void CBPEditGraphWnd::FitZoom()
{
    // A curve of length 0 counts as 1 clock.
    const int64_t length = std::max<uint32_t>(1, m_params.length);
    // The base is the pixels per beat that fit the whole length into the width minus 23. Width
    // 400, 480 clocks and length 1920 give 377 × 480 / 1920 = 94.
    const int64_t base = (int64_t{GraphRect().width()} - 23) * ClocksPerBeat() / length;
    // A base whose 25% rounds to 0 becomes 4, and large bases are capped at 2^20. Continuing the
    // example, step 3 gives 94 − 94 % 8 = 88 pixels per beat.
    m_basePixels = base * 25 / 100 < 1 ? 4 : static_cast<int>(std::min<int64_t>(base, 1 << 20));
    m_zoom = 3;
    m_pixelsPerBeat = std::max(1, ZoomPixels(m_zoom));
    InvalidateRuler();
    // Fitting always returns the view to the start, with clock 0 at x 3.
    m_scroll = -3;
    UpdateScrollRange();
    UpdateZoomButtons();
    update();
}

int CBPEditGraphWnd::SetZoom(int step)
{
    // Refuses steps outside the table, or steps that would give less than 1 pixel per beat.
    if (step < 0 || step >= kZoomSteps || ZoomPixels(step) < 1) return 0;
    // The clock at the middle of the view is kept. With m_scroll at 0, ClockToX gives its content
    // x, and the new offset places it 3 pixels right of the middle before SetScrollOffset clamps
    // it.
    const int centreClock = XToClock(GraphRect().width() / 2);
    m_zoom = step;
    m_pixelsPerBeat = ZoomPixels(step);
    InvalidateRuler();
    m_scroll = 0;
    const int offset = ClockToX(centreClock) - GraphRect().width() / 2 - 3;
    UpdateScrollRange();
    SetScrollOffset(offset);
    UpdateZoomButtons();
    update();
    return 1;
}

int CBPEditGraphWnd::ScrollMaximum() const
{
    // Content width is the length in pixels plus 23. With 88 pixels, length 1920 and 480 clocks
    // that is 352 + 23 = 375, which is under a width of 400, so the maximum is 0.
    const int64_t end = int64_t{m_pixelsPerBeat} * std::max<uint32_t>(1, m_params.length) / ClocksPerBeat();
    return static_cast<int>(std::max<int64_t>(0, end + 23 - GraphRect().width()));
}

void CBPEditGraphWnd::SetScrollOffset(int offset)
{
    // m_scroll stays in [-3, maximum − 3]. The bar is set with its signals blocked, so the
    // valueChanged handler does not run again and round the offset to even.
    m_scroll = std::clamp(offset, -3, std::max(-3, ScrollMaximum() - 3));
    if (m_scrollBar) {
        QSignalBlocker block(m_scrollBar);
        m_scrollBar->setValue(m_scroll + 3);
    }
    update();
}

void CBPEditGraphWnd::UpdateScrollRange()
{
    if (!m_scrollBar) return;
    QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(0, ScrollMaximum());
    m_scrollBar->setValue(m_scroll + 3);
}

void CBPEditGraphWnd::UpdateZoomButtons()
{
    if (m_zoomIn) m_zoomIn->setEnabled(m_zoom < kZoomSteps - 1);
    if (m_zoomOut) m_zoomOut->setEnabled(m_zoom > 0);
}

void CBPEditGraphWnd::LayoutChildren()
{
    const int y = height() - kBarHeight;
    // The bottom row holds the scroll bar, then two 24-pixel zoom buttons at the right.
    m_scrollBar->setGeometry(0, y, std::max(0, width() - 48), kBarHeight);
    m_zoomOut->setGeometry(width() - 48, y, 24, kBarHeight);
    m_zoomIn->setGeometry(width() - 24, y, 24, kBarHeight);
}

void CBPEditGraphWnd::resizeEvent(QResizeEvent*)
{
    LayoutChildren();
    // Any resize fits the zoom again, which resets the zoom step and the scroll.
    FitZoom();
}

// ---- the ruler

const CBPEditGraphWnd::RulerLayout& CBPEditGraphWnd::GetRulerLayout() const
{
    // The layout is reused while m_rulerValid holds. The zoom paths call InvalidateRuler when
    // pixels per beat change.
    if (m_rulerValid) return m_ruler;
    RulerLayout r;
    r.clocksPerBeat = ClocksPerBeat();
    r.beatsPerMeasure = std::max(1, static_cast<int>(m_params.beats & 0xFFFF));
    r.beatWidth = m_pixelsPerBeat;
    r.measureWidth = r.beatsPerMeasure * m_pixelsPerBeat;
    // The width of a full "00:0:000" label decides which labels fit: full measure labels, beat
    // labels, and the finest of 8, 4 or 2 subdivisions whose width still holds one. With 88 pixels
    // and a 40-pixel label, only 2 fit (44 pixels each).
    const int label = QFontMetrics(font()).horizontalAdvance(QStringLiteral("00:0:000"));
    r.fullMeasureLabels = label <= r.measureWidth;
    r.beatLabels = label <= r.beatWidth;
    for (int n : {8, 4, 2}) {
        if (m_pixelsPerBeat / n >= label) {
            r.subdivisions = n;
            r.subdivisionWidth = m_pixelsPerBeat / n;
            r.subdivisionLabels = true;
            break;
        }
    }
    m_ruler = r;
    m_rulerValid = true;
    return m_ruler;
}

std::vector<CBPEditGraphWnd::RulerMark> CBPEditGraphWnd::RulerMarks() const
{
    const RulerLayout& r = GetRulerLayout();
    const int64_t cpb = r.clocksPerBeat;
    const int64_t bpm = r.beatsPerMeasure;
    std::vector<RulerMark> marks;
    // Beats run from the one under x 0 to one past the right edge. Marks outside [0, width) are
    // removed at the end.
    const int64_t firstBeat = XToClock(0) / cpb;
    const int64_t lastBeat = XToClock(width()) / cpb + 1;
    for (int64_t beat = firstBeat; beat <= lastBeat; ++beat) {
        const int measure = static_cast<int>(beat / bpm);
        const int inMeasure = static_cast<int>(beat % bpm);
        if (inMeasure == 0) {
            marks.push_back({ClockToX(beat * cpb), kMeasureMark,
                             r.fullMeasureLabels ? QString::asprintf("%d:0:000", measure) : QString::number(measure)});
        } else {
            marks.push_back({ClockToX(beat * cpb), kBeatMark,
                             r.beatLabels ? QString::asprintf("%d:%d:000", measure, inMeasure + 1) : QString()});
        }
        for (int k = 1; k < r.subdivisions; ++k) {
            const int64_t offset = cpb * k / r.subdivisions;
            marks.push_back({ClockToX(beat * cpb + offset), kSubdivisionMark,
                             r.subdivisionLabels ? QString::number(offset) : QString()});
        }
    }
    const int right = width();
    std::erase_if(marks, [right](const RulerMark& m) { return m.x < 0 || m.x >= right; });
    return marks;
}

void CBPEditGraphWnd::PaintRuler(QPainter& p, const QRect& graph)
{
    const QRect ruler = RulerRect();
    const int base = Bottom(ruler) - kRulerBaseInset;
    const QColor tickColour(0xC0, 0xC0, 0xC0);
    const QColor gridColour[] = {QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0), QColor(0xE0, 0xE0, 0xE0)};
    // Both arrays are indexed by the mark kind, so tick height and grid shade follow the kind.
    const int tickTop[] = {ruler.top(), base - 8, base - 4};
    const std::vector<RulerMark> marks = RulerMarks();
    // The grid first, finest lines under the coarser ones.
    for (RulerMarkKind kind : {kSubdivisionMark, kBeatMark, kMeasureMark}) {
        p.setPen(gridColour[kind]);
        for (const RulerMark& m : marks) {
            if (m.kind == kind) p.drawLine(m.x, graph.top(), m.x, Bottom(graph) - 1);
        }
    }
    p.setPen(tickColour);
    p.drawLine(ruler.left(), base, Right(ruler) - 1, base);
    for (const RulerMark& m : marks) p.drawLine(m.x, tickTop[m.kind], m.x, base);
    p.setPen(QColor(0xB6, 0xB6, 0xB6));
    for (const RulerMark& m : marks) {
        if (!m.label.isEmpty()) p.drawText(m.x + 2, base - 5, m.label);
    }
}

// ---- read-outs

QString CBPEditGraphWnd::ReadoutX(int clock) const
{
    const int cpb = ClocksPerBeat();
    const int bpm = std::max(1, static_cast<int>(m_params.beats & 0xFFFF));
    // Here the beat counts from 0, unlike the ruler labels. With 480 clocks, 4 beats and clock
    // 2500, it reads "X = 1: 1: 100".
    return QString::asprintf("X = %d: %d: %03d", clock / cpb / bpm, (clock / cpb) % bpm, clock % cpb);
}

int CBPEditGraphWnd::ExportValue(int value) const
{
    // Only mode 1 changes the value: base plus the value clamped to the offsets. With base 64,
    // offsets -64 to 63 and value 70, the result is 64 + 63 = 127.
    if (m_params.mode != 1) return value;
    return m_params.base + std::clamp(value, m_params.lowerOffset, m_params.upperOffset);
}

void CBPEditGraphWnd::ShowReadouts(int clock, int value)
{
    if (m_readX) m_readX->setText(ReadoutX(clock));
    if (m_readY) m_readY->setText(QString::asprintf("Y = %d", value));
    if (m_readExport) m_readExport->setText(QString::number(ExportValue(value)));
}

void CBPEditGraphWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The read-outs follow the pointer only over the graph area.
    if (GraphRect().contains(p)) ShowReadouts(XToClock(p.x()), YToValue(p.y()));
}

// ---- gestures

IInputSource* CBPEditGraphWnd::DragInput()
{
    return m_input;
}

void CBPEditGraphWnd::ShowFeedback(Feedback feedback)
{
    m_feedback = std::move(feedback);
    update();
    // repaint draws at once, so the feedback follows the pointer inside a drag loop instead of
    // waiting for the event loop.
    if (isVisible()) repaint();
}

void CBPEditGraphWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    int flags = 0;
    if (event->modifiers() & Qt::ShiftModifier) flags |= kShift;
    if (event->modifiers() & Qt::ControlModifier) flags |= kCtrl;
    const QPoint p = event->position().toPoint();
    OnLButtonDown(flags, p.x(), p.y());
}

void CBPEditGraphWnd::keyPressEvent(QKeyEvent* event)
{
    // The host control handles the edit keys; what reaches the graph goes up to it.
    event->ignore();
}

int CBPEditGraphWnd::OnLButtonDown(int flags, int x, int y)
{
    const QPoint press(x, y);
    if (!GraphRect().contains(press)) {
        // A press outside the graph clears the selection. On the ruler it also moves the paste
        // position.
        SelectAll(false);
        if (RulerRect().contains(press)) m_pasteClock = XToClock(x);
        return 0;
    }
    tagBreakPoint* hit = HitTest(x, y);
    switch (m_tool) {
    case kArrow: {
        if (!hit) {
            if (!(flags & (kShift | kCtrl))) SelectAll(false);
            // When no rubber band starts, the press instead sets the paste clock.
            if (!RubberBand(press)) m_pasteClock = XToClock(x);
            return 0;
        }
        const bool wasSelected = bplist::IsSelected(*hit);
        if (!wasSelected) {
            if (flags & kShift) {
                // Shift selects from the first selected point to the hit one. Ctrl adds the hit
                // point. A plain press makes it the only selection.
                bplist::SelectRange(m_current, bplist::FirstSelected(m_current), hit);
            } else if (flags & kCtrl) {
                hit->flags |= bplist::kSelected;
            } else {
                bplist::SelectAll(m_current, false);
                hit->flags |= bplist::kSelected;
            }
        }
        const int dragged = DragPoints(hit, press);
        // A press on an already selected point that did not drag toggles it off with Ctrl, or
        // otherwise leaves it as the only selection.
        if (dragged == 0 && wasSelected) {
            if (flags & kCtrl) {
                hit->flags &= static_cast<uint16_t>(~bplist::kSelected);
            } else {
                bplist::SelectAll(m_current, false);
                hit->flags |= bplist::kSelected;
            }
        }
        update();
        UpdateValueSpin();
        Notify(kSelectionChanged);
        return dragged;
    }
    case kPencil:
        SelectAll(false);
        // Pressing on an existing point draws nothing. The selection was already cleared, so a
        // stroke later removes only the points it covers.
        if (hit) return 0;
        return PencilGesture(press);
    case kEraser: {
        // Erasing works by selecting and then deleting: a band selects a group, and a hit on an
        // unselected point selects only that point. A hit on a selected point deletes the whole
        // selection.
        if (!hit) {
            SelectAll(false);
            RubberBand(press);
        } else if (!bplist::IsSelected(*hit)) {
            bplist::SelectAll(m_current, false);
            hit->flags |= bplist::kSelected;
        }
        const int removed = DeleteSelected();
        if (removed) Notify(kEraseDone);
        return removed;
    }
    default: return 0;
    }
}

bool CBPEditGraphWnd::RubberBand(QPoint press)
{
    CInputScope input(DragInput(), this);
    QPoint point = press;
    int result = 0;
    // Returns false when no drag starts. Then nothing is selected.
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) return false;
    m_rubberBand = true;
    const QRect graph = GraphRect();
    QPoint anchor = press;
    auto band = [&] { return QRect(anchor, point).normalized().intersected(graph); };
    ShowFeedback({band(), {}, {}});
    while (PumpDragMessage(*input, point, result)) {
        if (point.x() < graph.left() || point.x() > graph.right()) {
            const int before = m_scroll;
            // Past either graph edge the view scrolls 10 pixels, and the anchor shifts by the same
            // amount so it stays on the same content.
            SetScrollOffset(m_scroll + (point.x() < graph.left() ? -10 : 10));
            anchor.rx() -= m_scroll - before;
        }
        ShowFeedback({band(), {}, {}});
    }
    EndDragCapture(*input, false);
    m_rubberBand = false;
    const QRect selected = band();
    ShowFeedback({});
    // A drag that does not end normally selects nothing but still returns true.
    if (result != kDragEnded) return true;
    int meeting = 0;
    for (tagBreakPoint& p : m_current) {
        // Points whose handles touch the band are added to the current selection. No point is
        // deselected.
        if (HandleRect(p).intersects(selected)) {
            p.flags |= bplist::kSelected;
            ++meeting;
        }
    }
    update();
    UpdateValueSpin();
    if (meeting) Notify(kSelectionChanged);
    return true;
}

int CBPEditGraphWnd::DragPoints(tagBreakPoint* pressed, QPoint press)
{
    CInputScope input(DragInput(), this);
    QPoint point = press;
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, true, 0)) return 0;
    // Limits: the group stays inside the value area and between clock 0 and the curve length;
    // a fixed pressed point keeps the group's clocks.
    const QRect values = ValueRect();
    // The screen bounding box of the selected handles limits the offset, so the group cannot cross
    // clock 0, the curve end or the value area.
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    std::vector<QPoint> handles;
    for (const tagBreakPoint& p : m_current) {
        if (!bplist::IsSelected(p)) continue;
        const QPoint at(ClockToX(p.clock), ValueToY(p.value));
        handles.push_back(at);
        minX = std::min(minX, at.x());
        maxX = std::max(maxX, at.x());
        minY = std::min(minY, at.y());
        maxY = std::max(maxY, at.y());
    }
    const bool fixedPressed = bplist::IsFixed(*pressed);
    QPoint offset;
    bool ctrl = false;
    auto track = [&] {
        int dx = fixedPressed ? 0 : point.x() - press.x();
        dx = std::clamp(dx, ClockToX(0) - minX, ClockToX(m_params.length) - maxX);
        const int dy = std::clamp(point.y() - press.y(), values.top() - minY, Bottom(values) - maxY);
        offset = QPoint(dx, dy);
        Feedback f;
        QPoint previous;
        for (size_t i = 0; i < handles.size(); ++i) {
            const QPoint at = handles[i] + offset;
            f.rects.emplace_back(at.x() - 3, at.y() - 3, 7, 7);
            if (i > 0) f.lines.emplace_back(previous, at);
            previous = at;
        }
        ShowFeedback(f);
        const QPoint p = QPoint(ClockToX(pressed->clock), ValueToY(pressed->value)) + offset;
        ShowReadouts(XToClock(p.x()), YToValue(p.y()));
    };
    track();
    while (PumpDragMessage(*input, point, result)) {
        // The Ctrl state at the end of the drag decides between copying and moving.
        if (result == kDragCtrlDown) ctrl = true;
        if (result == kDragCtrlUp) ctrl = false;
        track();
    }
    EndDragCapture(*input, true);
    ShowFeedback({});
    if (result != kDragEnded) return 0;
    const QPoint moved = QPoint(ClockToX(pressed->clock), ValueToY(pressed->value)) + offset;
    // An axis with no pixel offset gets a delta of exactly 0. Without this, the pixel round trip
    // could shift the point by a few clocks or values.
    const int64_t clockDelta = offset.x() == 0 ? 0 : int64_t{XToClock(moved.x())} - pressed->clock;
    const int valueDelta = offset.y() == 0 ? 0 : YToValue(moved.y()) - pressed->value;
    if (clockDelta == 0 && valueDelta == 0) return 0;
    return ApplyDrag(pressed, clockDelta, valueDelta, ctrl);
}

int CBPEditGraphWnd::ApplyDrag(const tagBreakPoint* pressed, int64_t clockDelta, int valueDelta, bool copy)
{
    (void)pressed;
    // The offsets are reduced so that no free point leaves [0, length] and no point leaves
    // [minimum, maximum]. Clock offsets are full 32-bit: long curves move where they are put.
    for (const tagBreakPoint& p : m_current) {
        if (!bplist::IsSelected(p)) continue;
        if (!bplist::IsFixed(p)) {
            const int64_t c = int64_t{p.clock} + clockDelta;
            // Each selected point can only shrink the delta. A point at clock 100 with delta -300
            // reduces the delta to -100, so the whole group stops together. Fixed points limit
            // values only.
            if (c < 0) clockDelta = -int64_t{p.clock};
            if (c > m_params.length) clockDelta = int64_t{m_params.length} - p.clock;
        }
        const int v = p.value + valueDelta;
        if (v < m_params.minimum) valueDelta = m_params.minimum - p.value;
        if (v > m_params.maximum) valueDelta = m_params.maximum - p.value;
    }
    if (clockDelta == 0 && valueDelta == 0) return 0;
    BeginEdit();
    std::vector<tagBreakPoint> copies;
    for (const tagBreakPoint& p : m_current) {
        if (!bplist::IsSelected(p)) continue;
        // Fixed points keep their clock and take only the value change. The copies keep their
        // flags, so they stay selected after the drop.
        const int64_t clock = bplist::IsFixed(p) ? p.clock : int64_t{p.clock} + clockDelta;
        copies.push_back({static_cast<uint32_t>(clock), static_cast<int16_t>(p.value + valueDelta), p.flags});
    }
    if (copy) {
        // A copy leaves the originals in place, deselected. A move removes them.
        bplist::SelectAll(m_current, false);
    } else {
        bplist::RemovePoints(m_current, true);
    }
    // Copies are ordered by clock, and a stable sort keeps list order among equal clocks.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const tagBreakPoint& a, const tagBreakPoint& b) { return a.clock < b.clock; });
    // A copy landing on a point (a fixed point that stayed, or another) gives it its value.
    bplist::InsertSorted(m_current, copies);
    EndEdit();
    return 1;
}

std::vector<tagBreakPoint> CBPEditGraphWnd::StrokePoints(int shape, QPoint start, QPoint end,
                                                         const std::vector<int>* freehand, int freehandLeft) const
{
    std::vector<tagBreakPoint> points;
    // start and end are (clock, value) pairs. The run is clipped to [0, length], and a fully
    // clipped stroke yields no points.
    const int64_t first = std::max<int64_t>(0, start.x());
    const int64_t last = std::min<int64_t>(end.x(), m_params.length);
    if (first > last) return points;
    CCurveGenerator generator;
    // Shapes equal to the generator's logarithmic or exponential kinds keep them. Every other
    // shape is generated as linear.
    generator.SetKind(shape == CCurveGenerator::kLogarithmic || shape == CCurveGenerator::kExponential ? shape
                                                                                                      : CCurveGenerator::kLinear);
    generator.SetStart(start.x(), start.y());
    generator.SetEnd(end.x(), end.y());
    auto valueAt = [&](int64_t clock, bool& has) {
        has = true;
        // Freehand reads the recorded pixel column under each clock. Columns outside the record or
        // never filled (INT_MIN) give no value.
        if (shape == 4 && freehand) {
            const int64_t i = ClockToX(clock) - freehandLeft;
            if (i < 0 || i >= static_cast<int64_t>(freehand->size()) || (*freehand)[static_cast<size_t>(i)] == INT_MIN) {
                has = false;
                return 0;
            }
            return (*freehand)[static_cast<size_t>(i)];
        }
        return generator.Evaluate(static_cast<int>(clock));
    };
    auto clampValue = [&](int v) { return static_cast<int16_t>(std::clamp(v, m_params.minimum, m_params.maximum)); };
    bool has = false;
    int previous = valueAt(first, has);
    // The first point is always added, falling back to the start value when its column is empty.
    points.push_back({static_cast<uint32_t>(first), clampValue(has ? previous : start.y()), 0});
    const int64_t step = std::max(1, m_step);
    // Inner points come every step clocks, and only when the value changes. With first 0, last
    // 1000 and step 30, a flat line gives just the points at 0 and 1000.
    for (int64_t clock = first + step; clock < last; clock += step) {
        const int v = valueAt(clock, has);
        if (!has || v == previous) continue;
        points.push_back({static_cast<uint32_t>(clock), clampValue(v), 0});
        previous = v;
    }
    // The last point is added only if it differs from the first, so a zero-width stroke gives one
    // point.
    if (last > first) {
        const int v = valueAt(last, has);
        points.push_back({static_cast<uint32_t>(last), clampValue(has ? v : end.y()), 0});
    }
    return points;
}

int CBPEditGraphWnd::PencilGesture(QPoint press)
{
    if (m_shape == 0) {
        const int32_t clock = XToClock(press.x());
        // A single click adds a point only at clocks 1 to length − 1, so it never lands on clock 0
        // or the curve end.
        if (clock < 1 || static_cast<uint32_t>(clock) >= m_params.length) return 0;
        BeginEdit();
        InsertPoint(clock, YToValue(press.y()), 0);
        EndEdit();
        return 1;
    }
    CInputScope input(DragInput(), this);
    QPoint point = press;
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) return 0;
    const QRect values = ValueRect();
    const QRect graph = GraphRect();
    // Freehand: one value per pixel column from the press, gaps filled linearly. Columns are
    // kept in content coordinates (x + scroll offset), so that the view may scroll under the
    // stroke.
    const int pressX = press.x() + m_scroll;
    std::vector<int> columns;
    int left = pressX;
    int lastX = pressX;
    int lastValue = YToValue(press.y());
    auto record = [&](int x, int y) {
        const int value = YToValue(std::clamp(y, values.top(), Bottom(values)));
        if (x < left) {
            // Moving left of the record grows it at the front. New columns start as INT_MIN,
            // meaning no value.
            columns.insert(columns.begin(), static_cast<size_t>(left - x), INT_MIN);
            left = x;
        }
        if (x - left >= static_cast<int>(columns.size())) columns.resize(static_cast<size_t>(x - left + 1), INT_MIN);
        const int from = std::min(lastX, x), to = std::max(lastX, x);
        for (int c = from; c <= to; ++c) {
            // The gap since the last column is filled by linear interpolation. From x 10, value 20
            // to x 14, value 60 it gives 20, 30, 40, 50, 60. Filled columns keep their value,
            // except the column under the pointer.
            const int v = to == from ? value : lastValue + (value - lastValue) * (c - lastX) / (x - lastX == 0 ? 1 : x - lastX);
            if (columns[static_cast<size_t>(c - left)] == INT_MIN || c == x) columns[static_cast<size_t>(c - left)] = v;
        }
        lastX = x;
        lastValue = value;
    };
    record(pressX, press.y());
    // The stroke's far end, in content coordinates (a freehand end stays inside the graph).
    int endX = pressX;
    auto track = [&] {
        endX = point.x() + m_scroll;
        if (m_shape == 4) {
            // At the edges the view scrolls on, and the stroke with it.
            if (point.x() < graph.left() || point.x() > graph.right()) {
                SetScrollOffset(m_scroll + (point.x() < graph.left() ? -10 : 10));
            }
            // A freehand end is kept inside the graph. Other shapes follow the pointer even past
            // the edges.
            endX = std::clamp(point.x(), graph.left(), graph.right()) + m_scroll;
            record(endX, point.y());
        }
        Feedback f;
        // The feedback is a straight line from press to pointer, converted back to view
        // coordinates.
        f.lines.emplace_back(QPoint(pressX - m_scroll, press.y()), QPoint(endX - m_scroll, point.y()));
        ShowFeedback(f);
        ShowReadouts(XToClock(endX - m_scroll), YToValue(point.y()));
    };
    track();
    while (PumpDragMessage(*input, point, result)) track();
    EndDragCapture(*input, false);
    ShowFeedback({});
    // A drag that does not end normally changes nothing.
    if (result != kDragEnded) return 0;
    const bool rightward = pressX <= endX;
    // a is the left end and b the right end. For a leftward stroke the values are swapped, so each
    // end keeps the value drawn at it.
    QPoint a(XToClock(std::min(pressX, endX) - m_scroll), YToValue(rightward ? press.y() : point.y()));
    QPoint b(XToClock(std::max(pressX, endX) - m_scroll), YToValue(rightward ? point.y() : press.y()));
    BeginEdit();
    const int leftX = ClockToX(a.x()) - 3;
    const int rightX = ClockToX(b.x()) + 3;
    for (tagBreakPoint& p : m_current) {
        const int x = ClockToX(p.clock);
        // Points within 3 pixels of the stroke's span are selected and removed, then replaced by
        // the stroke's points, which end up unselected.
        if (x >= leftX && x <= rightX) p.flags |= bplist::kSelected;
    }
    bplist::RemovePoints(m_current, true);
    // left − m_scroll turns the record's first content column into current view x, which matches
    // ClockToX in StrokePoints.
    bplist::InsertSorted(m_current, StrokePoints(m_shape, a, b, &columns, left - m_scroll));
    bplist::SelectAll(m_current, false);
    EndEdit();
    return 1;
}

// ---- painting

void CBPEditGraphWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect graph = GraphRect();
    const QRect ruler = RulerRect();
    const QRect values = ValueRect();
    p.fillRect(ruler, Qt::black);
    p.fillRect(graph, m_backColour);
    // In mode 1 the rows outside the lower and upper offsets are shaded in m_outsideColour.
    if (m_params.mode == 1) {
        const int upper = ValueToY(m_params.upperOffset);
        const int lower = ValueToY(m_params.lowerOffset);
        if (upper > graph.top()) p.fillRect(QRect(graph.left(), graph.top(), graph.width(), upper - graph.top()), m_outsideColour);
        if (lower < Bottom(graph)) p.fillRect(QRect(graph.left(), lower + 1, graph.width(), Bottom(graph) - lower - 1), m_outsideColour);
    }
    const int endX = ClockToX(m_params.length);
    // Everything after the curve's end is hatched.
    if (endX < Right(graph)) p.fillRect(QRect(endX, graph.top(), Right(graph) - endX, graph.height()), QBrush(QColor(128, 128, 128), Qt::Dense4Pattern));
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    for (int y : {values.top(), values.top() + values.height() / 2, Bottom(values)}) p.drawLine(graph.left(), y, Right(graph), y);

    PaintRuler(p, graph);

    // The curve.
    p.setPen(m_curveColour);
    bool first = true;
    QPoint previous;
    // In mode 1 the curve is drawn from clock 0 at value 0 to the first point.
    if (m_params.mode == 1) {
        previous = QPoint(ClockToX(0), ValueToY(0));
        first = false;
    }
    for (const tagBreakPoint& bp : m_current) {
        const QPoint at(ClockToX(bp.clock), ValueToY(bp.value));
        if (!first) p.drawLine(previous, at);
        previous = at;
        first = false;
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const tagBreakPoint& bp : m_current) {
        const QRect h = HandleRect(bp);
        // Selected handles use the selection colour, fixed ones white, others grey. Fixed points
        // are circles outlined in the curve colour, and the others are squares.
        const QColor fill = bplist::IsSelected(bp) ? kSelected : bplist::IsFixed(bp) ? QColor(Qt::white) : QColor(0xA0, 0xA0, 0xA0);
        if (bplist::IsFixed(bp)) {
            p.setPen(m_curveColour);
            p.setBrush(fill);
            p.drawEllipse(h.adjusted(0, 0, -1, -1));
            p.setBrush(Qt::NoBrush);
        } else {
            p.fillRect(h, fill);
        }
    }
    // The paste position.
    const int px = ClockToX(m_pasteClock);
    p.fillRect(QRect(px, graph.top(), 1, graph.height()), QColor(0xB9, 0xBE, 0xC7));
    p.fillRect(QRect(px + 1, graph.top(), 1, graph.height()), QColor(0x2A, 0x2A, 0x2A));

    if (!m_feedback.band.isNull() || !m_feedback.rects.empty() || !m_feedback.lines.empty()) {
        // Feedback is drawn with XOR inside the graph area, so it stands out on any background.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setClipRect(graph);
        const QColor grey(0x80, 0x80, 0x80);
        if (!m_feedback.band.isNull()) p.fillRect(m_feedback.band, QColor(0x90, 0x90, 0x90));
        p.setPen(grey);
        for (const QRect& r : m_feedback.rects) p.drawRect(r.adjusted(0, 0, -1, -1));
        for (const QLine& l : m_feedback.lines) p.drawLine(l);
    }
}
