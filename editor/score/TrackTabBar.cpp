/*
 * Keeps, lays out and paints a horizontally scrolling row of overlapping track tabs, with four
 * scroll buttons at its left and, when a scroll bar is attached, a splitter at its right that
 * trades width with that scroll bar. m_tabs holds the tabs in display order; Recalc chains their x
 * positions so each one starts kTabOverlap before the previous one ends, and m_offset is the
 * scroll position, which Scroll sets to a tab's laid-out x. Editing methods change the vector,
 * re-lay it out and ask the owner to invalidate. The owner paints through Draw, DrawTabs and
 * DrawInsertionMark and forwards mouse and key events, whose return codes report selection
 * changes, mark presses, scrolls, moved or copied tabs and splitter moves. Tab and splitter drags
 * run modal loops over the owner's drag input and call UpdateNow so the feedback follows the
 * pointer.
 */
#include "editor/score/TrackTabBar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/TrackTabBarOwner.h"

namespace {

// At most 31 characters, never half of a surrogate pair.
QString CutName(const QString& name)
{
    // Names that fit are returned unchanged.
    if (name.size() <= CTrackTabBar::kMaxNameLength) return name;
    int length = CTrackTabBar::kMaxNameLength;
    // If the last unit kept is a high surrogate, it is dropped too, so the pair goes whole: a
    // 40-unit name with a high surrogate at index kMaxNameLength - 1 keeps only kMaxNameLength - 1
    // units.
    if (name.at(length - 1).isHighSurrogate()) --length;
    return name.left(length);
}


}  // namespace

CTrackTabBar::CTrackTabBar() = default;

CTrackTabBar::~CTrackTabBar() = default;

int CTrackTabBar::Init(ITrackTabBarOwner* owner, QWidget* scrollBar, ISkinSource* skin)
{
    m_owner = owner;
    m_scrollBar = scrollBar;
    // Init must run before tabs are inserted, because Insert and RecalcWidths measure names with
    // this font.
    m_font = PointFont(80, QStringLiteral("MS UI Gothic"));
    m_buttons = PanelButtonGroup{};
    m_buttons.group = 0;
    m_buttons.kind = PanelButtonGroup::kPush;
    m_buttons.count = 4;
    m_buttons.origin = QPoint(1, 0);
    m_buttons.pitch = kScrollButtonSize;
    // The group points at a member of this object, so SetSkin can replace the scroll button images
    // without touching m_buttons.
    m_buttons.images = &m_scrollImages;
    m_marks = CImageList(QSize(15, 15));
    m_marks.Add(CImageList::CutKeyColour(LoadBitmapResource(kMarkBitmap), 0xFF00FF));
    m_insertionImage = CImageList::CutKeyColour(LoadBitmapResource(kInsertionMarkBitmap), 0xFFFFFF);
    // Runs last, because SetSkin invalidates through the owner set above.
    SetSkin(skin);
    return 1;
}

void CTrackTabBar::SetSkin(ISkinSource* skin)
{
    // A null skin gives default-constructed resources.
    TabBarResources resources = skin ? skin->GetTabBarResources() : TabBarResources{};
    m_tabImages = resources.tabs;
    m_scrollImages = resources.scrollButtons;
    m_splitterImage = resources.splitter;
    m_colour = resources.colour;
    InvalidateBar();
}

void CTrackTabBar::SetScrollBar(QWidget* scrollBar)
{
    m_scrollBar = scrollBar;
    // Lays the bar out again, so the splitter appears or disappears with the scroll bar.
    SetRect(m_rect);
}

void CTrackTabBar::SetRect(const QRect& rect)
{
    QRect bar = rect;
    if (bar.width() < 0) bar.setWidth(0);
    m_rect = bar;
    if (m_scrollBar) {
        // The splitter sits at the bar's right end and is one pixel taller than the bar; RowRight
        // ends the tab row at its left edge.
        m_splitter = QRect(Right(m_rect) - kSplitterWidth, m_rect.top(), kSplitterWidth, m_rect.height() + 1);
    } else {
        m_splitter = QRect();
    }
}

int CTrackTabBar::RowRight() const { return m_scrollBar ? m_splitter.left() : Right(m_rect); }

QRect CTrackTabBar::GetRowRect() const
{
    // The width is clamped at zero when the splitter is wider than the space left after RowLeft.
    return QRect(RowLeft(), m_rect.top(), std::max(0, RowRight() - RowLeft()), m_rect.height());
}

// ---- tabs

int CTrackTabBar::TabWidthFor(int textWidth)
{
    // The width is rounded up to a multiple of 8 and then grows by 8 more: text 10 gives v = 54,
    // so 64; text 12 gives v = 56, also 64. DrawTab steps across the tab in 8-pixel pieces.
    const int v = textWidth + 44;
    const int width = v % 8 == 0 ? v + 8 : (v / 8 + 1) * 8 + 8;
    return std::max(width, kMinTabWidth);
}

int CTrackTabBar::Insert(int position, const QString& name, QRgb colour, int mark, int track)
{
    TrackTab tab;
    tab.name = CutName(name);
    tab.textColour = colour;
    tab.mark = mark;
    tab.track = track;
    tab.width = TabWidthFor(QFontMetrics(m_font).horizontalAdvance(tab.name));
    // The position is not checked here; the public callers validate it first.
    m_tabs.insert(m_tabs.begin() + position, tab);
    Recalc(position);
    InvalidateBar();
    return position;
}

int CTrackTabBar::AddTab(const QString& name, QRgb colour, int mark, int track)
{
    return Insert(GetCount(), name, colour, mark, track);
}

int CTrackTabBar::InsertTabBefore(int index, const QString& name, QRgb colour, int mark, int track)
{
    // On an empty bar this and InsertTabAfter return -1, so only AddTab can add the first tab.
    if (index < 0 || index >= GetCount()) return -1;
    return Insert(index, name, colour, mark, track);
}

int CTrackTabBar::InsertTabAfter(int index, const QString& name, QRgb colour, int mark, int track)
{
    if (index < 0 || index >= GetCount()) return -1;
    return Insert(index + 1, name, colour, mark, track);
}

void CTrackTabBar::RemoveTab(int index)
{
    if (index < 0 || index >= GetCount()) return;
    const bool selected = (m_tabs[static_cast<size_t>(index)].flags & TrackTab::kSelected) != 0;
    m_tabs.erase(m_tabs.begin() + index);
    // The selection passes to the tab that moved into the removed slot, or to the new last tab
    // when the last one went: with 3 tabs, removing selected index 2 selects index 1.
    if (selected && !m_tabs.empty()) {
        const int next = index < GetCount() ? index : index - 1;
        m_tabs[static_cast<size_t>(next)].flags |= TrackTab::kSelected;
    }
    Recalc(index);
    // Never scrolled past the last tab.
    if (m_tabs.empty()) {
        m_offset = 0;
    } else if (m_offset > m_tabs.back().x) {
        m_offset = m_tabs.back().x;
    }
    InvalidateBar();
}

void CTrackTabBar::RemoveAll()
{
    m_tabs.clear();
    m_offset = 0;
    InvalidateBar();
}

int CTrackTabBar::MoveTab(int from, int to)
{
    if (from < 0 || from >= GetCount() || to < -1 || to > GetCount()) return -1;
    // The tab keeps its flags; the others keep theirs (the moved tab's selection does not pass
    // to a neighbour as it would when the tab were removed).
    const TrackTab tab = m_tabs[static_cast<size_t>(from)];
    // to == -1 and to == GetCount() both append.
    const int insertAt = to < 0 ? GetCount() : to;
    m_tabs.insert(m_tabs.begin() + insertAt, tab);
    // Inserting at or before from shifts the original one slot right.
    const int old = insertAt <= from ? from + 1 : from;
    m_tabs.erase(m_tabs.begin() + old);
    Recalc(0);
    InvalidateBar();
    // The return value is the tab's final index: with 5 tabs, from 1 to 4 ends at 3, and from 3 to
    // 0 ends at 0; to == from or from + 1 leaves the order unchanged.
    return insertAt <= from ? insertAt : insertAt - 1;
}

void CTrackTabBar::RenameTab(int index, const QString& name)
{
    if (index < 0 || index >= GetCount()) return;
    m_tabs[static_cast<size_t>(index)].name = CutName(name);
    // Re-measures only this tab, then re-lays out from it onward and repaints the whole bar,
    // because the tabs after it shift.
    RecalcWidths(index);
}

void CTrackTabBar::SetTabColor(int index, QRgb colour)
{
    if (index < 0 || index >= GetCount()) return;
    m_tabs[static_cast<size_t>(index)].textColour = colour;
    InvalidateTab(index);
}

void CTrackTabBar::SetTabMark(int index, int mark)
{
    if (index < 0 || index >= GetCount()) return;
    m_tabs[static_cast<size_t>(index)].mark = mark;
    InvalidateTab(index);
}

void CTrackTabBar::SetTabTrack(int index, int track)
{
    if (index < 0 || index >= GetCount()) return;
    // Nothing is invalidated, because DrawTab never draws the track value.
    m_tabs[static_cast<size_t>(index)].track = track;
}

QString CTrackTabBar::GetTabName(int index) const
{
    return index >= 0 && index < GetCount() ? m_tabs[static_cast<size_t>(index)].name : QString();
}

int CTrackTabBar::GetTabTrack(int index) const
{
    return index >= 0 && index < GetCount() ? m_tabs[static_cast<size_t>(index)].track : -1;
}

const TrackTab* CTrackTabBar::GetTab(int index) const
{
    return index >= 0 && index < GetCount() ? &m_tabs[static_cast<size_t>(index)] : nullptr;
}

int CTrackTabBar::GetSelectedIndex() const
{
    if (m_tabs.empty()) return -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_tabs[static_cast<size_t>(i)].flags & TrackTab::kSelected) return i;
    }
    // GetCount() means tabs exist but none is selected; -1 means there are no tabs.
    return GetCount();
}

int CTrackTabBar::SelectTab(int index)
{
    if (index < 0 || index >= GetCount()) return -1;
    const int before = GetSelectedIndex();
    // Returns the index itself when it is already selected; otherwise it returns the previous
    // selection, or -1 if there was none.
    if (before == index) return index;
    for (int i = 0; i < GetCount(); ++i) {
        TrackTab& tab = m_tabs[static_cast<size_t>(i)];
        const int flags = i == index ? tab.flags | TrackTab::kSelected : tab.flags & ~TrackTab::kSelected;
        if (flags != tab.flags) {
            tab.flags = flags;
            // Only tabs whose flags actually change are repainted.
            InvalidateTab(i);
        }
    }
    return before < GetCount() ? before : -1;
}

void CTrackTabBar::RecalcWidths(int index)
{
    const QFontMetrics metrics(m_font);
    for (int i = 0; i < GetCount(); ++i) {
        // A negative index re-measures every tab.
        if (index >= 0 && i != index) continue;
        TrackTab& tab = m_tabs[static_cast<size_t>(i)];
        tab.width = TabWidthFor(metrics.horizontalAdvance(tab.name));
    }
    Recalc(std::max(index, 0));
    InvalidateBar();
}

void CTrackTabBar::Recalc(int from)
{
    for (int i = std::max(from, 0); i < GetCount(); ++i) {
        TrackTab& tab = m_tabs[static_cast<size_t>(i)];
        if (i == 0) {
            tab.x = 0;
        } else {
            const TrackTab& previous = m_tabs[static_cast<size_t>(i - 1)];
            // Relies on every tab before from already having a correct x.
            tab.x = previous.x + previous.width - kTabOverlap;
        }
    }
}

// ---- geometry

QPolygon CTrackTabBar::GetTabPolygon(int index) const
{
    if (index < 0 || index >= GetCount()) return {};
    const int x = TabScreenX(index);
    const int w = m_tabs[static_cast<size_t>(index)].width;
    const int top = m_rect.top();
    QPolygon polygon;
    // A trapezoid whose right edge slants in by kTabOverlap at the bottom, the part the next tab
    // covers.
    polygon << QPoint(x, top) << QPoint(x, top + kTabHeight) << QPoint(x + w - kTabOverlap, top + kTabHeight)
            << QPoint(x + w, top);
    return polygon;
}

QRect CTrackTabBar::GetTabRect(int index) const
{
    if (index < 0 || index >= GetCount()) return {};
    return QRect(TabScreenX(index), m_rect.top(), m_tabs[static_cast<size_t>(index)].width, kTabHeight);
}

QRect CTrackTabBar::GetLabelRect(int index) const
{
    if (index < 0 || index >= GetCount()) return {};
    const int x = TabScreenX(index);
    const int w = m_tabs[static_cast<size_t>(index)].width;
    // The label starts kLabelLeft into the tab, stops short of the slanted edge and is clipped to
    // the visible row.
    const QRect label(x + kLabelLeft, m_rect.top(), w - kLabelLeft - kTabOverlap, kTabHeight);
    return label.intersected(GetRowRect());
}

QRect CTrackTabBar::GetMarkRect(int index) const
{
    if (index < 0 || index >= GetCount()) return {};
    return QRect(QPoint(TabScreenX(index), m_rect.top()), m_marks.ImageSize());
}

QRect CTrackTabBar::GetScrollButtonRect(int button) const
{
    if (button < 0 || button > kLast) return {};
    return QRect(m_rect.left() + 1 + kScrollButtonSize * button, m_rect.top(), kScrollButtonSize, kScrollButtonSize);
}

int CTrackTabBar::HitTestScrollButton(QPoint point) const
{
    // The splitter takes precedence over any button rectangle it overlaps.
    if (m_splitter.contains(point)) return -1;
    for (int b = 0; b <= kLast; ++b) {
        if (GetScrollButtonRect(b).contains(point)) return b;
    }
    return -1;
}

int CTrackTabBar::HitTestTab(QPoint point) const
{
    if (!GetRowRect().contains(point)) return -1;
    const int dy = point.y() - m_rect.top();
    if (dy < 0 || dy >= kTabHeight) return -1;
    // Integer interpolation of the slanted right edge; the lowest index wins in an overlap, which
    // matches DrawTabs painting lower indices over their right neighbours.
    for (int i = 0; i < GetCount(); ++i) {
        const int x = TabScreenX(i);
        // The right edge slants from (x + width, top) to (x + width - 6, top + 13).
        const int right = x + m_tabs[static_cast<size_t>(i)].width - (kTabOverlap * dy) / kTabHeight;
        if (point.x() >= x && point.x() < right) return i;
    }
    return -1;
}

// ---- scrolling

int CTrackTabBar::Scroll(int button)
{
    if (m_tabs.empty()) return 0;
    const TrackTab& last = m_tabs.back();
    const int rowWidth = RowRight() - RowLeft();
    // True when the row already shows the end of the last tab at the current offset.
    const bool fits = rowWidth > last.x + last.width - m_offset;
    int offset = m_offset;
    switch (button) {
    case kFirst:
        offset = m_tabs.front().x;
        break;
    case kPrevious:
        for (const TrackTab& tab : m_tabs) {
            // Tabs are in ascending x order, so this ends on the nearest tab that starts left of
            // the current offset.
            if (tab.x < m_offset) offset = tab.x;
        }
        break;
    case kNext:
        if (fits) return 0;
        // The first tab that starts right of the current offset.
        for (const TrackTab& tab : m_tabs) {
            if (tab.x > m_offset) {
                offset = tab.x;
                break;
            }
        }
        break;
    case kLast: {
        if (fits) return 0;
        int taken = GetCount() - 1;
        int total = last.width;
        // Walks back from the last tab, adding each span between starts while the total stays
        // under the row width. With a 200-pixel row, a last width of 64 and spans of 58, totals of
        // 122 and 180 are accepted and 238 is refused, so the last three tabs are shown.
        for (int i = GetCount() - 2; i >= 0; --i) {
            const int add = m_tabs[static_cast<size_t>(i + 1)].x - m_tabs[static_cast<size_t>(i)].x;
            if (total + add >= rowWidth) break;
            total += add;
            taken = i;
        }
        offset = m_tabs[static_cast<size_t>(taken)].x;
        break;
    }
    default:
        return 0;
    }
    // Returns 1 only when the offset changed, so callers repaint or report a scroll only then.
    if (offset == m_offset) return 0;
    m_offset = offset;
    InvalidateBar();
    return 1;
}

// ---- painting

void CTrackTabBar::InvalidateTab(int index)
{
    // Clipped to the row, so a tab scrolled under the buttons or the splitter invalidates only its
    // visible part.
    if (m_owner && index >= 0 && index < GetCount()) m_owner->InvalidateRect(GetTabRect(index).intersected(GetRowRect()));
}

void CTrackTabBar::InvalidateBar()
{
    // The union also covers the splitter, which is one pixel taller than the bar.
    if (m_owner && !m_rect.isEmpty()) m_owner->InvalidateRect(m_rect | m_splitter);
}

void CTrackTabBar::Draw(QPainter& painter)
{
    if (m_rect.isEmpty()) return;
    painter.save();
    painter.fillRect(m_rect, QColor(m_colour));
    // Clips the button group to the strip of four buttons.
    painter.setClipRect(QRect(m_rect.left() + 1, m_rect.top(), 4 * kScrollButtonSize, kScrollButtonSize));
    DrawButtonGroup(painter, m_rect.topLeft(), m_buttons);
    painter.setClipping(false);
    if (!m_splitter.isEmpty() && !m_splitterImage.isNull()) {
        // The image is drawn from its top-left corner, cut to the splitter's size.
        painter.drawImage(m_splitter, m_splitterImage, QRect(QPoint(0, 0), m_splitter.size()));
    }
    painter.restore();
}

void CTrackTabBar::DrawTabs(QPainter& painter)
{
    if (m_rect.isEmpty() || m_tabs.empty()) return;
    painter.save();
    // Clipping hides tabs scrolled under the scroll buttons or past the splitter.
    painter.setClipRect(GetRowRect());
    painter.setFont(m_font);
    painter.setBackgroundMode(Qt::TransparentMode);
    int selected = -1;
    // Painting from the last tab back to the first puts each tab over its right neighbour's
    // overlapping corner; a selected tab is held back and drawn last, on top.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (m_tabs[static_cast<size_t>(i)].flags & TrackTab::kSelected) {
            if (selected < 0) selected = i;
            continue;
        }
        DrawTab(painter, i);
    }
    if (selected >= 0) DrawTab(painter, selected);
    painter.restore();
}

void CTrackTabBar::DrawTab(QPainter& painter, int index)
{
    const TrackTab& tab = m_tabs[static_cast<size_t>(index)];
    const int x = TabScreenX(index);
    const int top = m_rect.top();
    // Selected tabs use images 3 to 5; others use 0 to 2: left piece, repeated middle, right
    // piece.
    const int first = (tab.flags & TrackTab::kSelected) ? 3 : 0;
    m_tabImages.Draw(painter, first, QPoint(x, top));
    int position = x + 8;
    // Middle pieces go every 8 pixels while they end before width - 8, so the right piece lands at
    // x + width - 8 when the width is a multiple of 8.
    for (; position < x + tab.width - 8; position += 8) m_tabImages.Draw(painter, first + 1, QPoint(position, top));
    m_tabImages.Draw(painter, first + 2, QPoint(position, top));
    // Marks 0 and 1 have their own images; any other value uses image 2.
    m_marks.Draw(painter, tab.mark == 0 ? 0 : tab.mark == 1 ? 1 : 2, QPoint(x, top));
    painter.setPen(QColor(tab.textColour));
    const QRect label(x + kLabelLeft, top, tab.width - kLabelLeft - kTabOverlap, kTabHeight);
    // The label shows the one-based tab position, not the track number.
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("%1 : %2").arg(index + 1).arg(tab.name));
}

void CTrackTabBar::DrawInsertionMark(QPainter& painter)
{
    if (m_insertionMark.isEmpty() || m_insertionImage.isNull()) return;
    painter.drawImage(m_insertionMark.topLeft(), m_insertionImage);
}

// ---- input

QCursor CTrackTabBar::OnSetCursor(QPoint point) const
{
    return m_splitter.contains(point) ? LoadCursorResource(kCursorSplitter) : QCursor(Qt::ArrowCursor);
}

int CTrackTabBar::OnMouseMove(int flags, QPoint point)
{
    (void)flags;
    if (m_pressedButton < 0) return 0;
    // A pressed button pops up once the pointer leaves it and is not pressed again on return.
    if (GetButtonStateBits(m_buttons, m_pressedButton) == PanelButtonGroup::kPressed &&
        !GetScrollButtonRect(m_pressedButton).contains(point)) {
        SetButtonStateBits(m_buttons, m_pressedButton, PanelButtonGroup::kUp);
        if (m_owner) m_owner->InvalidateRect(GetScrollButtonRect(m_pressedButton));
    }
    return 0;
}

int CTrackTabBar::OnLButtonDown(int flags, QPoint point)
{
    // Buttons are tested first, then the splitter, then the tabs.
    if (!m_rect.contains(point) && !m_splitter.contains(point)) return 0;
    const int button = HitTestScrollButton(point);
    if (button >= 0) {
        m_pressedButton = button;
        SetButtonStateBits(m_buttons, button, PanelButtonGroup::kPressed);
        if (m_owner) m_owner->InvalidateRect(GetScrollButtonRect(button));
        return 0;
    }
    if (m_splitter.contains(point)) return DragSplitter(point);
    const int tab = HitTestTab(point);
    if (tab < 0) return 0;
    // The press selects before any mark test or drag, so a drag always carries the selected tab.
    const int selection = SelectForPress(tab);
    // A press on the mark image reports itself together with any selection change and starts no
    // drag.
    if (GetMarkRect(tab).contains(point)) return kMarkPressed | selection;
    const int dragged = DragTab(flags, tab, point);
    // A completed move or copy code replaces the selection code.
    return dragged != 0 ? dragged : selection;
}

int CTrackTabBar::OnLButtonUp(int flags, QPoint point)
{
    (void)flags;
    if (m_pressedButton < 0) return 0;
    const int button = m_pressedButton;
    m_pressedButton = -1;
    // Scrolls only when the button is still shown pressed and the release is over it.
    const bool over = GetButtonStateBits(m_buttons, button) == PanelButtonGroup::kPressed &&
                      GetScrollButtonRect(button).contains(point);
    SetButtonStateBits(m_buttons, button, PanelButtonGroup::kUp);
    if (m_owner) m_owner->InvalidateRect(GetScrollButtonRect(button));
    return over && Scroll(button) ? kScrolled : 0;
}

int CTrackTabBar::OnLButtonDblClk(int flags, QPoint point)
{
    (void)flags;
    return HitTestTab(point) >= 0 ? kDoubleClicked : 0;
}

int CTrackTabBar::OnRButtonDown(int flags, QPoint point)
{
    (void)flags;
    const int tab = HitTestTab(point);
    return tab >= 0 ? SelectForPress(tab) : 0;
}

int CTrackTabBar::OnKeyDown(int qtKey)
{
    // Ctrl switches between copy and move only while a tab drag is running; the cursor is left as
    // it is.
    if (qtKey != Qt::Key_Control || m_drag.mode == kNoDrag) return 0;
    SetDragMode(kDragCopy, false);
    return 1;
}

int CTrackTabBar::OnKeyUp(int qtKey)
{
    if (qtKey != Qt::Key_Control || m_drag.mode == kNoDrag) return 0;
    SetDragMode(kDragMove, false);
    return 1;
}

int CTrackTabBar::SelectForPress(int index)
{
    const int before = SelectTab(index);
    return before != index ? kSelectionChanged : 0;
}

void CTrackTabBar::SetDragMode(int mode, bool showCursor)
{
    m_drag.mode = mode;
    if (showCursor && m_owner) m_owner->SetDragCursor(LoadCursorResource(mode == kDragCopy ? kCursorCopy : kCursorMove));
}

void CTrackTabBar::SetInsertionMark(const QRect& rect)
{
    // Repeated calls with the same rectangle cause no repaint.
    if (rect == m_insertionMark) return;
    if (m_owner && !m_insertionMark.isEmpty()) m_owner->InvalidateRect(m_insertionMark);
    m_insertionMark = rect;
    if (m_owner && !rect.isEmpty()) m_owner->InvalidateRect(rect);
    // Paints now, because the modal drag loop would otherwise leave the mark behind the pointer.
    if (m_owner) m_owner->UpdateNow();
}

void CTrackTabBar::UpdateTarget(QPoint point)
{
    // Without an insertion image, a 7 by 3 mark is used.
    const QSize markSize = m_insertionImage.isNull() ? QSize(7, 3) : m_insertionImage.size();
    const int markTop = m_rect.top() - 6;
    // Hit-testing at the press height lets vertical pointer movement keep the target tab.
    const int target = HitTestTab(QPoint(point.x(), m_pressPoint.y()));
    if (target >= 0) {
        m_drag.target = target;
        m_drag.kind = kBeforeTarget;
        SetInsertionMark(QRect(QPoint(TabScreenX(target), markTop), markSize));
        return;
    }
    // Needs at least one tab; DragTab only starts on a tab that was hit.
    const int lastEnd = TabScreenX(GetCount() - 1) + m_tabs.back().width;
    if (point.x() >= lastEnd) {
        m_drag.target = GetCount();
        m_drag.kind = kAfterLast;
        SetInsertionMark(QRect(QPoint(lastEnd, markTop), markSize));
        return;
    }
    // Neither before a tab nor past the end: the previous target index and insertion mark stay as
    // they were.
    m_drag.kind = kNoTarget;
}

int CTrackTabBar::DragTab(int flags, int index, QPoint point)
{
    // After a completed move or copy, m_drag keeps its mode, source, target and kind; a cancel or
    // refused copy resets only the mode to kNoDrag.
    m_drag = DragResult{};
    m_drag.source = index;
    m_pressPoint = point;
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    QPoint at = point;
    int result = 0;
    // If no drag begins, it returns 0 and the press stays a plain selection.
    if (!BeginDragCapture(*input, at, result, 300, false, 0)) return 0;
    // Copying needs Ctrl and room under kMaxTracks.
    SetDragMode((flags & kCtrl) && GetCount() < kMaxTracks ? kDragCopy : kDragMove, true);
    UpdateTarget(at);
    while (PumpDragMessage(*input, at, result)) {
        const int step = result;
        result = 0;
        if (step == kDragCtrlDown) {
            // Ctrl switches to copying only while there is room for another track.
            if (GetCount() < kMaxTracks) SetDragMode(kDragCopy, true);
            continue;
        }
        if (step == kDragCtrlUp) {
            SetDragMode(kDragMove, true);
            continue;
        }
        // Each pump step with the pointer outside the bar scrolls one tab that way.
        if (at.x() < m_rect.left()) {
            Scroll(kPrevious);
        } else if (at.x() >= Right(m_rect)) {
            Scroll(kNext);
        }
        UpdateTarget(at);
    }
    EndDragCapture(*input, false);
    SetInsertionMark(QRect());
    if (m_owner) m_owner->SetDragCursor(QCursor(Qt::ArrowCursor));
    const int mode = m_drag.mode;
    // Anything other than kDragEnded is a cancel.
    if (result != kDragEnded) {
        m_drag.mode = kNoDrag;
        return 0;
    }
    if (mode == kDragMove) return kTabMoved;
    // The track limit is checked again at the drop.
    if (mode == kDragCopy && GetCount() < kMaxTracks) return kTabCopied;
    m_drag.mode = kNoDrag;
    return 0;
}

int CTrackTabBar::DragSplitter(QPoint point)
{
    if (!m_scrollBar) return 0;
    // The splitter shares the combined span of the bar and the scroll bar.
    const QRect area = m_rect | m_scrollBar->geometry();
    const int lowest = area.left() + kSplitterWidth;
    // The scroll bar keeps at least kMinScrollBarWidth, and the bar at least kSplitterWidth past
    // its left.
    const int highest = std::max(lowest, Right(area) - kMinScrollBarWidth);
    // Keeps the pointer's distance from the bar's right edge: with the edge at 300 and a press at
    // 297, grab is -3, so a pointer at 350 moves the edge to 353.
    const int grab = point.x() - Right(m_rect);
    const int original = Right(m_rect);
    auto moveTo = [&](int right) {
        right = std::clamp(right, lowest, highest);
        const int old = Right(m_rect);
        if (right == old) return;
        m_rect.setWidth(right - m_rect.left());
        SetRect(m_rect);
        // The strip covers both the old and the new splitter positions.
        const QRect strip(std::min(old, right) - kSplitterWidth, m_rect.top(), std::abs(right - old) + kSplitterWidth,
                          m_rect.height() + 1);
        if (m_owner) m_owner->InvalidateRect(strip);
        QRect bar = m_scrollBar->geometry();
        // The scroll bar starts at the new edge and fills the rest of the combined span.
        m_scrollBar->setGeometry(right, bar.top(), Right(area) - right, bar.height());
        if (m_owner) {
            m_owner->OnSplitterMoved(right);
            m_owner->UpdateNow();
        }
    };
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    // Capture is taken at once, so the splitter follows the pointer from the first move.
    input->SetCapture();
    QPoint at = point;
    int result = 0;
    while (PumpDragMessageEx(*input, at, result)) moveTo(at.x() - grab);
    EndDragCapture(*input, true);
    if (result != kDragEnded) {
        // On a cancel, the bar, splitter and scroll bar return to the starting edge.
        moveTo(original);
        return 0;
    }
    // A drag that ends where it began reports no move.
    return Right(m_rect) != original ? kSplitterMoved : 0;
}
