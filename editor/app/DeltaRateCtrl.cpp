/*
 * Edits where each syllable element of one note begins, in whole clocks. Exchange loads the
 * element rates into nodes of start and length, and writes them back as rates. Every start edit
 * ends in SetElementStart, whether it comes from a drag, a key or SetElementLength.
 * SetElementStart moves one start, gives clocks to or takes them from the previous node, snapshots
 * the starts for the single undo level and notifies the parent. m_drawOrder decides which
 * overlapping box is on top. The mouse path is press (arm), hold timer or move (drag), then
 * release (commit, or cycle through overlapping boxes).
 */
#include "editor/app/DeltaRateCtrl.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "editor/controls/ControlIds.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"
#include "seqlib/model/LyricObject.h"

namespace {

// How long a press must be held still on a box before the hold timer starts the armed drag.
constexpr int kDragDelayMs = 300;

// Splits a COLORREF into its red, green and blue bytes for Qt.
QColor ToColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// An element's length from its rate, the same product the lyric list and the engine use.
uint32_t LengthOfRate(float rate, uint32_t noteLength)
{
    // Truncates toward zero and caps at the note: rate 0.25 on a 480-clock note gives 120. A
    // product at or below zero gives 0, and a rate above 1 gives the whole note.
    const double part = std::trunc(static_cast<double>(rate) * noteLength);
    return part <= 0.0 ? 0u : static_cast<uint32_t>(std::min(part, static_cast<double>(noteLength)));
}

}  // namespace

CDeltaRateCtrl::CDeltaRateCtrl(QWidget* parent)
    : QWidget(parent),
      m_labelFont(PointFont(100, QStringLiteral("ＭＳ Ｐゴシック"))),
      m_rulerFont(PointFont(90, QStringLiteral("ＭＳ Ｐゴシック")))
{
    // Strong focus lets a click give the control the keys OnKey handles. With tracking off, move
    // events arrive only while a button is held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Single-shot, so each press starts the drag at most once; OnLButtonDown starts it, and
    // CancelDrag and the release stop it.
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    connect(m_holdTimer, &QTimer::timeout, this, [this] { StartDrag(); });
}

CDeltaRateCtrl::~CDeltaRateCtrl() = default;

void CDeltaRateCtrl::AttachSpins(CUpDownCtrl* positionSpin, CUpDownCtrl* deltaSpin)
{
    // Created on the first call only, so attaching again just moves it back to the bottom 16-pixel
    // strip and replaces the spins.
    if (m_scrollBar == nullptr) {
        m_scrollBar = new QScrollBar(Qt::Horizontal, this);
        SetDlgCtrlID(m_scrollBar, kScrollBarId);
        m_scrollBar->setEnabled(false);
    }
    m_scrollBar->setGeometry(0, height() - 16, width(), 16);
    m_positionSpin = positionSpin;
    m_deltaSpin = deltaSpin;
    // The spins stay disabled until UpdateSpins finds a selected element whose range is more than
    // a single value.
    if (m_positionSpin) m_positionSpin->setEnabled(false);
    if (m_deltaSpin) m_deltaSpin->setEnabled(false);
}

void CDeltaRateCtrl::MeasureLabels()
{
    const QFontMetrics metrics(m_labelFont);
    // BoxRect sizes each box from these text extents; Exchange calls this after loading, so the
    // boxes match the new lyrics.
    for (Node& node : m_nodes) node.label = QSize(metrics.horizontalAdvance(node.lyric), metrics.height());
}

int CDeltaRateCtrl::Exchange(tagDeltaRateExchange& data, bool save)
{
    // With no lyric, both load and save return FALSE and leave the control unchanged.
    if (data.lyric == nullptr) return 0;
    if (save) {
        // If nothing was edited since the load, or there is no note length to divide by, this
        // reports success without touching the lyric.
        if (m_modified == 0 || m_noteLength == 0) return 1;
        const double whole = m_noteLength;
        for (int i = 0; i < GetNodeCount(); ++i) {
            CLyricElement* element = data.lyric->GetElementAt(i);
            if (element == nullptr) return 0;
            const uint32_t length = m_nodes[static_cast<size_t>(i)].length;
            // The rate is the node's share of the note, e.g. 120 of 480 clocks gives 0.25.
            float rate = static_cast<float>(length / whole);
            // The float may lose a clock; half a clock more is always read back as the length.
            if (LengthOfRate(rate, m_noteLength) < length) rate = static_cast<float>((length + 0.5) / whole);
            element->SetDeltaRate(rate);
        }
        return 1;
    }
    m_barColour = data.barColour;
    m_noteLength = data.noteLength;
    // Loading replaces everything: nodes, draw order, selection, history and modification count
    // all start over.
    m_nodes.clear();
    uint32_t running = 0;
    for (int i = 0; i < data.lyric->GetElementCount(); ++i) {
        const CLyricElement* element = data.lyric->GetElementAt(i);
        Node node;
        // Rates that add up to more than the note end the elements at the note's end.
        node.start = std::min(running, m_noteLength);
        node.length = std::min(LengthOfRate(element->GetDeltaRate(), m_noteLength), m_noteLength - node.start);
        node.lyric = QString::fromStdString(element->GetLyricString());
        node.phonemes = QString::fromStdString(element->GetPhonemeString());
        running = node.start + node.length;
        m_nodes.push_back(node);
    }
    // The last node always runs to the note's end and takes any clocks the rates left unused.
    // Rates 0.25 and 0.25 on 480 clocks give starts 0 and 120, and lengths 120 and 360.
    if (!m_nodes.empty()) m_nodes.back().length = m_noteLength - m_nodes.back().start;
    m_drawOrder.clear();
    // Element order is the initial draw order, so later elements are drawn over earlier ones until
    // one is raised.
    for (int i = 0; i < GetNodeCount(); ++i) m_drawOrder.push_back(i);
    m_selected = -1;
    m_before.clear();
    m_after.clear();
    m_historyState = 0;
    m_modified = 0;
    MeasureLabels();
    RecalcLayout();
    UpdateSpins();
    update();
    return 1;
}

void CDeltaRateCtrl::RecalcLayout()
{
    // Without a note there is nothing to scale, and the previous scale stays.
    if (m_noteLength == 0) return;
    // Pixels per 480 clocks, chosen so the whole note spans the width less both margins. Width 440
    // and a 960-clock note give (440 - 40) * 480 / 960 = 200, and ClockToX(960) = 200 * 960 / 480
    // + 20 = 420. The clamp keeps the scale at least 1, so XToClock never divides by zero.
    const int64_t scale = static_cast<int64_t>(width() - 2 * kMargin) * 3 * 160 / m_noteLength;
    m_scale = static_cast<int>(std::clamp<int64_t>(scale, 1, INT32_MAX));
}

int CDeltaRateCtrl::ClockToX(uint32_t clock) const
{
    // The 64-bit product keeps long notes at large scales from overflowing before the division.
    return static_cast<int>(static_cast<int64_t>(m_scale) * clock / 480 + kMargin);
}

uint32_t CDeltaRateCtrl::XToClock(int x) const
{
    // Anything left of the first clock's pixel maps to clock 0.
    if (x < kMargin + 1) return 0;
    // This is the inverse of ClockToX, truncated and capped at the note end: with scale 200, x 120
    // gives (120 - 20) * 480 / 200 = 240.
    const int64_t clock = (static_cast<int64_t>(x) * 480 - kMargin * 480) / m_scale;
    return static_cast<uint32_t>(std::min<int64_t>(clock, m_noteLength));
}

QRect CDeltaRateCtrl::NoteBarRect() const
{
    return QRect(QPoint(ClockToX(0), kBarTop), QPoint(ClockToX(m_noteLength) - 1, kBarBottom - 1));
}

QRect CDeltaRateCtrl::BoxRect(int node) const
{
    if (!ValidNode(node)) return QRect();
    const Node& n = m_nodes[static_cast<size_t>(node)];
    const int left = ClockToX(n.start);
    // The box sits just above the bar. Its top is the label height plus 6 above kBarTop and it
    // ends 2 pixels above the bar, so it is the label height plus 4 tall and the label width plus
    // 8 wide.
    const int top = kBarTop - n.label.height() - 6;
    return QRect(left, top, n.label.width() + 8, kBarTop - 2 - top);
}

std::vector<int> CDeltaRateCtrl::BoxesAt(QPoint point) const
{
    std::vector<int> boxes;
    // Walks the draw order backwards because the last box drawn is on top, and stops after
    // kMaxOverlapEntries hits.
    for (auto it = m_drawOrder.rbegin(); it != m_drawOrder.rend(); ++it) {
        if (BoxRect(*it).contains(point)) boxes.push_back(*it);
        if (static_cast<int>(boxes.size()) == kMaxOverlapEntries) break;
    }
    return boxes;
}

int CDeltaRateCtrl::HitTest(QPoint point) const
{
    const std::vector<int> boxes = BoxesAt(point);
    return boxes.empty() ? -1 : boxes.front();
}

uint32_t CDeltaRateCtrl::MinStart(int node) const
{
    // Node 0 gets 0 for both limits, which pins the first element to the note's start. Other nodes
    // may reach back to the previous start, shrinking the previous element to length 0.
    if (node <= 0 || !ValidNode(node)) return 0;
    return m_nodes[static_cast<size_t>(node) - 1].start;
}

uint32_t CDeltaRateCtrl::MaxStart(int node) const
{
    if (node <= 0 || !ValidNode(node)) return 0;
    return node + 1 < GetNodeCount() ? m_nodes[static_cast<size_t>(node) + 1].start : m_noteLength;
}

std::vector<uint32_t> CDeltaRateCtrl::Starts() const
{
    std::vector<uint32_t> starts;
    for (const Node& node : m_nodes) starts.push_back(node.start);
    return starts;
}

void CDeltaRateCtrl::ApplyStarts(const std::vector<uint32_t>& starts)
{
    // Copies as many starts as both vectors hold, then rebuilds every length from the following
    // start so the nodes stay contiguous.
    for (size_t i = 0; i < m_nodes.size() && i < starts.size(); ++i) m_nodes[i].start = starts[i];
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const uint32_t end = i + 1 < m_nodes.size() ? m_nodes[i + 1].start : m_noteLength;
        m_nodes[i].length = end - m_nodes[i].start;
    }
}

void CDeltaRateCtrl::SaveHistory()
{
    // Only the before-state is taken here; SetElementStart records m_after once the move is done.
    m_before = Starts();
}

void CDeltaRateCtrl::Notify(int code)
{
    emit notify(GetDlgCtrlID(this), code);
}

void CDeltaRateCtrl::RaiseNode(int node)
{
    // Moving a node to the end of the draw order makes it drawn last and hit first.
    auto it = std::find(m_drawOrder.begin(), m_drawOrder.end(), node);
    if (it == m_drawOrder.end()) return;
    m_drawOrder.erase(it);
    m_drawOrder.push_back(node);
}

int CDeltaRateCtrl::SetElementStart(int node, uint32_t start)
{
    // The first node and unknown indices are refused; any other start is clamped rather than
    // rejected.
    if (node <= 0 || !ValidNode(node)) return 0;
    start = std::clamp(start, MinStart(node), MaxStart(node));
    Node& n = m_nodes[static_cast<size_t>(node)];
    // A clamped start equal to the current one is no change: no history, no notifications, and
    // FALSE is returned.
    if (start == n.start) return 0;
    SaveHistory();
    Notify(kNotifyBeginChange);
    Node& previous = m_nodes[static_cast<size_t>(node) - 1];
    // The previous element now ends where this one begins, and this one keeps running to the next
    // start or the note end.
    previous.length = start - previous.start;
    n.start = start;
    n.length = MaxStart(node) - start;
    RaiseNode(node);
    m_after = Starts();
    // A new change always replaces the one undo level and drops any pending redo.
    m_historyState = 1;
    ++m_modified;
    UpdateSpins();
    update();
    Notify(kNotifyChanged);
    return 1;
}

int CDeltaRateCtrl::SetElementLength(int node, uint32_t length)
{
    // The last node has no next start to move, so its length cannot change.
    if (!ValidNode(node) || node + 1 >= GetNodeCount()) return 0;
    // Summed in 64 bits so a huge length cannot wrap. A next start beyond its limit is refused,
    // not clamped; start 100 and length 50 move the next element's start to 150.
    const uint64_t start = static_cast<uint64_t>(m_nodes[static_cast<size_t>(node)].start) + length;
    if (start > MaxStart(node + 1)) return 0;
    return SetElementStart(node + 1, static_cast<uint32_t>(start));
}

int CDeltaRateCtrl::Undo()
{
    // Undo works only right after a change or a redo, and Redo only right after an undo, so the
    // two alternate over the same pair of snapshots.
    if (m_historyState != 1) return 0;
    ApplyStarts(m_before);
    m_historyState = 2;
    // The count stops at zero, so undoing an unmodified state cannot wrap it.
    if (m_modified > 0) --m_modified;
    UpdateSpins();
    update();
    Notify(kNotifyChanged);
    return 1;
}

int CDeltaRateCtrl::Redo()
{
    if (m_historyState != 2) return 0;
    ApplyStarts(m_after);
    m_historyState = 1;
    ++m_modified;
    UpdateSpins();
    update();
    Notify(kNotifyChanged);
    return 1;
}

void CDeltaRateCtrl::Select(int node)
{
    if (!ValidNode(node)) return;
    // Only one node is selected at a time, and the selected box is raised so it draws on top.
    for (Node& n : m_nodes) n.selected = false;
    m_nodes[static_cast<size_t>(node)].selected = true;
    m_selected = node;
    RaiseNode(node);
    UpdateSpins();
    update();
}

void CDeltaRateCtrl::SelectByIndex(int index)
{
    // An out-of-range index picks the nearest element. With no elements the index becomes 0 and
    // Select ignores it.
    Select(std::clamp(index, 0, std::max(0, GetNodeCount() - 1)));
}

void CDeltaRateCtrl::UpdateSpins()
{
    const bool has = ValidNode(m_selected);
    if (m_positionSpin) {
        // Blocking the spins and their edits keeps these programmatic writes from emitting change
        // signals.
        const QSignalBlocker block(m_positionSpin);
        const QSignalBlocker blockEdit(m_positionSpin->Buddy());
        if (has) {
            const Node& n = m_nodes[static_cast<size_t>(m_selected)];
            // The first element gets the range 0..0 and so a disabled spin; the others range from
            // the previous start to the next start or the note end.
            m_positionSpin->SetRange32(static_cast<int>(m_selected == 0 ? 0 : MinStart(m_selected)),
                                       static_cast<int>(m_selected == 0 ? 0 : MaxStart(m_selected)));
            m_positionSpin->SetPos32(static_cast<int>(n.start));
        }
        // Without a selection the spins keep their last values but are disabled.
        m_positionSpin->setEnabled(has && m_positionSpin->GetLower() != m_positionSpin->GetUpper());
    }
    if (m_deltaSpin) {
        const QSignalBlocker block(m_deltaSpin);
        const QSignalBlocker blockEdit(m_deltaSpin->Buddy());
        if (has) {
            const Node& n = m_nodes[static_cast<size_t>(m_selected)];
            // The delta of a middle element can grow until the next element is squeezed to
            // nothing, up to the start after next less this start. The last element's length is
            // fixed, so its spin has a single value and is disabled.
            if (m_selected + 1 < GetNodeCount()) {
                m_deltaSpin->SetRange32(0, static_cast<int>(MaxStart(m_selected + 1) - n.start));
            } else {
                m_deltaSpin->SetRange32(static_cast<int>(n.length), static_cast<int>(n.length));
            }
            m_deltaSpin->SetPos32(static_cast<int>(n.length));
        }
        m_deltaSpin->setEnabled(has && m_deltaSpin->GetLower() != m_deltaSpin->GetUpper());
    }
}

void CDeltaRateCtrl::OnLButtonDown(QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    // A new press always drops any drag left armed from before.
    CancelDrag();
    const int hit = HitTest(point);
    if (hit < 0) return;
    m_pressPoint = point;
    m_noCursor = false;
    m_cycleOnRelease = false;
    // A press on an unselected box selects it and arms a drag. The first element cannot move, so
    // pressing it shows the forbidden cursor and arms nothing.
    if (!m_nodes[static_cast<size_t>(hit)].selected) {
        Select(hit);
        if (hit == 0) {
            m_noCursor = true;
            setCursor(Qt::ForbiddenCursor);
            return;
        }
    } else if (hit == 0) {
        OnOverlapCommand(-1);  // the next box under the pointer
        return;
    } else {
        // A second press on another selected element may become a drag; if the button is released
        // first, the release cycles to the next overlapping box.
        m_cycleOnRelease = true;
    }
    m_dragArmed = true;
    // Keeping the pointer's distance from the box's left edge stops the box from jumping under the
    // pointer when the drag starts.
    m_grabOffset = point.x() - BoxRect(hit).left();
    m_dragClock = m_nodes[static_cast<size_t>(hit)].start;
    m_holdTimer->start(kDragDelayMs);
}

void CDeltaRateCtrl::StartDrag()
{
    // Ignores a timer or move when no drag is armed or one is already running.
    if (!m_dragArmed || m_dragging || !ValidNode(m_selected)) return;
    m_dragging = true;
    // Once the drag runs, the release commits it instead of cycling.
    m_cycleOnRelease = false;
    m_dragClock = m_nodes[static_cast<size_t>(m_selected)].start;
    setCursor(Qt::SizeHorCursor);
    update();
}

void CDeltaRateCtrl::OnMouseMove(QPoint point)
{
    if (!m_dragArmed) return;
    if (!m_dragging) {
        const QPoint moved = point - m_pressPoint;
        // Before the drag runs, a jitter of one pixel in either direction is ignored.
        if (std::abs(moved.x()) <= 1 && std::abs(moved.y()) <= 1) return;
        StartDrag();
    }
    // Back at the press column, the start snaps to its current value instead of the truncated
    // XToClock result, so a drag that ends where it began changes nothing.
    if (point.x() == m_pressPoint.x()) {
        m_dragClock = m_nodes[static_cast<size_t>(m_selected)].start;
    } else {
        m_dragClock = std::clamp(XToClock(point.x() - m_grabOffset), MinStart(m_selected), MaxStart(m_selected));
    }
    // The position spin follows the drag with its signals blocked, so it only shows the pending
    // start.
    if (m_positionSpin) {
        const QSignalBlocker block(m_positionSpin);
        const QSignalBlocker blockEdit(m_positionSpin->Buddy());
        m_positionSpin->SetPos32(static_cast<int>(m_dragClock));
    }
    update();
}

void CDeltaRateCtrl::OnLButtonUp(QPoint point)
{
    m_holdTimer->stop();
    if (m_noCursor) {
        m_noCursor = false;
        unsetCursor();
    }
    if (m_dragging) {
        // A final move sets the clock for the release point while the drag is still armed.
        OnMouseMove(point);
        const uint32_t clock = m_dragClock;
        const int node = m_selected;
        CancelDrag();
        // Applied only after CancelDrag has cleared the drag flags. The spins are refreshed
        // afterwards even when the start did not change.
        SetElementStart(node, clock);
        UpdateSpins();
        return;
    }
    // The flag is read here because CancelDrag clears it.
    const bool cycle = m_cycleOnRelease;
    CancelDrag();
    if (cycle) OnOverlapCommand(-1);
}

void CDeltaRateCtrl::CancelDrag()
{
    m_holdTimer->stop();
    const bool was = m_dragging;
    m_dragArmed = false;
    m_dragging = false;
    m_cycleOnRelease = false;
    // The cursor and the repaint are reset only if a drag was running; the forbidden cursor is
    // left for the release to clear.
    if (was) {
        unsetCursor();
        UpdateSpins();
        update();
    }
}

void CDeltaRateCtrl::OnOverlapCommand(int command)
{
    if (command < 0) {
        // The box after the selected one among those under the press point, in element order.
        std::vector<int> boxes = BoxesAt(m_pressPoint);
        // Cycling needs at least two boxes under the press point.
        if (boxes.size() < 2) return;
        std::sort(boxes.begin(), boxes.end());
        // Picks the lowest element index above the selected one, wrapping to the lowest. Boxes 2,
        // 3 and 5 with 3 selected give 5; with 5 selected they give 2.
        auto it = std::upper_bound(boxes.begin(), boxes.end(), m_selected);
        Select(it == boxes.end() ? boxes.front() : *it);
        return;
    }
    // Commands below the first wrap to a huge size_t and fail the bounds check. m_overlapMenu is
    // the list the last context menu was built from.
    const size_t index = static_cast<size_t>(command - kFirstOverlapCommand);
    if (index < m_overlapMenu.size()) Select(m_overlapMenu[index]);
}

bool CDeltaRateCtrl::OnKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Ctrl+Z and Ctrl+Y are always taken, even when there is nothing to undo or redo.
    if (ctrl && key == Qt::Key_Z) {
        Undo();
        return true;
    }
    if (ctrl && key == Qt::Key_Y) {
        Redo();
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
        // With nothing selected, Left does nothing and Right selects the first element.
        if (m_selected > 0) Select(m_selected - 1);
        return true;
    case Qt::Key_Right:
        if (m_selected + 1 < GetNodeCount()) Select(m_selected + 1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const uint32_t step = ctrl || shift ? 10 : 1;
        bool moved = false;
        // With the first element or no element selected, nothing moves and the key beeps.
        if (m_selected > 0) {
            const uint32_t start = m_nodes[static_cast<size_t>(m_selected)].start;
            // Up adds in 64 bits and caps at MaxStart. Down first raises the start to at least
            // MinStart + step and then subtracts, so it never goes below MinStart or wraps: start
            // 105, MinStart 100 and step 10 give max(105, 110) - 10 = 100.
            const uint32_t target = key == Qt::Key_Up ? std::min<uint64_t>(uint64_t{start} + step, MaxStart(m_selected))
                                                      : std::max(start, MinStart(m_selected) + step) - step;
            moved = SetElementStart(m_selected, target) != 0;
        }
        // A move that SetElementStart refuses, e.g. at a limit, beeps.
        if (!moved) cx::MessageBeep(cx::MB_OK);
        return true;
    }
    default:
        return false;
    }
}

void CDeltaRateCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, QColor(240, 240, 240));
    // Ruler strip.
    const QRect ruler(0, 0, client.width(), kRulerHeight);
    painter.fillRect(ruler, Qt::black);
    painter.setFont(m_rulerFont);
    painter.setPen(QColor(0, 144, 144));
    const int base = kRulerHeight - 4;
    painter.drawLine(ClockToX(0), base, client.right(), base);
    // Minor ticks every 60 clocks and labelled ticks every 480, until the ticks pass the right
    // edge; there are no ticks without a note.
    for (uint32_t clock = 0; m_noteLength > 0 && ClockToX(clock) <= client.right(); clock += 60) {
        const int x = ClockToX(clock);
        if (clock % 480 == 0) {
            painter.drawLine(x, base, x, base - 8);
            painter.setPen(Qt::white);
            const QString label = QString::number(clock);
            const int w = QFontMetrics(m_rulerFont).horizontalAdvance(label);
            painter.drawText(QRect(x - w / 2 - 1, base - 17, w + 2, 12), Qt::AlignCenter, label);
            painter.setPen(QColor(0, 144, 144));
        } else {
            painter.drawLine(x, base, x, base - 6);
        }
    }
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(0, kRulerHeight, client.right(), kRulerHeight);
    // Note bar.
    const QRect bar = NoteBarRect();
    painter.fillRect(bar, ToColor(m_barColour));
    painter.setPen(Qt::white);
    // White top and left edges with grey bottom and right edges give the bar a raised look.
    painter.drawLine(bar.topLeft(), bar.topRight());
    painter.drawLine(bar.topLeft(), bar.bottomLeft());
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());
    painter.drawLine(bar.topRight(), bar.bottomRight());
    // Boxes.
    painter.setFont(m_labelFont);
    // Painted in draw order, so a raised box covers the ones before it, matching the topmost-first
    // order of BoxesAt.
    for (int node : m_drawOrder) {
        const Node& n = m_nodes[static_cast<size_t>(node)];
        const QRect box = BoxRect(node);
        if (n.selected) {
            painter.fillRect(box, QColor(127, 255, 212));
            // The selection frame is dotted black while the control has focus and white otherwise.
            painter.setPen(hasFocus() ? QPen(Qt::black, 1, Qt::DotLine) : QPen(Qt::white));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
        painter.setPen(Qt::black);
        painter.drawText(box.topLeft() + QPoint(4, 2 + QFontMetrics(m_labelFont).ascent()), n.lyric);
    }
    // The drag frame and its line over the bar.
    if (m_dragging && ValidNode(m_selected)) {
        QRect frame = BoxRect(m_selected);
        // The frame is the selected box moved to the pending start, with a dashed line down
        // through the bar marking that clock.
        frame.moveLeft(ClockToX(m_dragClock));
        painter.setPen(QPen(QColor(144, 144, 144), 1, Qt::DashLine));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.drawLine(frame.left(), frame.bottom(), frame.left(), kBarBottom);
    }
}

void CDeltaRateCtrl::resizeEvent(QResizeEvent*)
{
    RecalcLayout();
    // Keeps the scroll bar on the bottom 16 pixels after a resize.
    if (m_scrollBar) m_scrollBar->setGeometry(0, height() - 16, width(), 16);
}

void CDeltaRateCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    } else if (m_dragArmed) {
        CancelDrag();
    }
}

void CDeltaRateCtrl::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
}

void CDeltaRateCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
}

void CDeltaRateCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // Kept so OnOverlapCommand can map the chosen action back to an element.
    m_overlapMenu = BoxesAt(event->pos());
    // A menu appears only where boxes overlap.
    if (m_overlapMenu.size() < 2) return;
    QMenu menu(this);
    for (size_t i = 0; i < m_overlapMenu.size(); ++i) {
        QAction* action = menu.addAction(m_nodes[static_cast<size_t>(m_overlapMenu[i])].lyric);
        action->setCheckable(true);
        action->setChecked(m_overlapMenu[i] == m_selected);
        // Each action carries kFirstOverlapCommand plus its position in m_overlapMenu; the checked
        // one is the current selection.
        action->setData(kFirstOverlapCommand + static_cast<int>(i));
    }
    if (QAction* chosen = menu.exec(event->globalPos())) OnOverlapCommand(chosen->data().toInt());
}

void CDeltaRateCtrl::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels only a running drag. Other keys go to OnKey, and keys it does not take go on
    // to QWidget.
    if (m_dragging && event->key() == Qt::Key_Escape) {
        CancelDrag();
        return;
    }
    if (!OnKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}
