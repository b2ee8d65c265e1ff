/*
 * Draws and drives a list-like grid by hand: a header band cut from a bitmap, rows of column
 * texts, an optional small-image marker in column 0, a check-picture column, and two custom scroll
 * bars. Create builds the bars and routes their scroll signal to OnVScroll or OnHScroll; Layout
 * then sizes the bars from the content and the visible area and repaints. All geometry follows
 * from a two-pixel frame, the header picture's height, the fixed row height and the bars' scroll
 * positions, and rows are painted into an offscreen image before being copied out. Mouse input
 * resizes columns at header borders, moves the focus and toggles checks, while keys move the focus
 * and scroll.
 */
#include "editor/controls/GridWnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <new>

#include "editor/controls/ControlIds.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"

namespace {

Qt::Alignment FormatAlignment(int format)
{
    switch (format) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// Draws one line of text in a rectangle, cut with an ellipsis, clipped to a clip rectangle.
void DrawCellText(QPainter& painter, const QFontMetrics& metrics, const QRect& rect, const QRect& clip,
                  const QString& text, int format)
{
    if (text.isEmpty() || rect.width() <= 0) return;
    const QRect visible = rect.intersected(clip);
    if (visible.isEmpty()) return;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    const bool clipped = visible != rect;
    if (clipped) {
        painter.save();
        painter.setClipRect(visible);
    }
    painter.drawText(rect, FormatAlignment(format) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (clipped) painter.restore();
}

}  // namespace

CGridWnd::CGridWnd(QWidget* parent)
    : QWidget(parent),
      m_checks(QSize(11, 11)),
      m_headerFont(PointFont(90, QStringLiteral("MS UI Gothic"))),
      m_cellFont(PointFont(90, QStringLiteral("MS UI Gothic")))
{
    // The check list gets its pictures in this order, so picture 0 is the off look and 1 the on
    // look; a row's check value chooses the picture in DrawItems, and a click on it flips between
    // them.
    m_checks.Add(LoadBitmapResource(IDB_CHECK_OFF));
    m_checks.Add(LoadBitmapResource(IDB_CHECK_ON));
    // paintEvent is meant to cover its dirty region itself, so Qt is told not to erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking delivers moves without a button held, which the border cursor in
    // mouseMoveEvent needs.
    setMouseTracking(true);
}

CGridWnd::~CGridWnd() = default;

int CGridWnd::Create(unsigned, const QRect& rect, QWidget* parent, int id)
{
    if (parent != nullptr) setParent(parent);
    setGeometry(rect);
    SetDlgCtrlID(this, id);
    EnsureOffscreen();
    struct BarSetup {
        CPnlScrollBar** bar;
        Qt::Orientation orientation;
        int id;
        int first, second, track, thumb;
    };
    const BarSetup bars[2] = {
        {&m_horzBar, Qt::Horizontal, kHorzBarId, IDB_HSCROLL_LEFT, IDB_HSCROLL_RIGHT, IDB_HSCROLL_TRACK,
         IDB_HSCROLL_THUMB},
        {&m_vertBar, Qt::Vertical, kVertBarId, IDB_VSCROLL_UP, IDB_VSCROLL_DOWN, IDB_VSCROLL_TRACK, IDB_VSCROLL_THUMB},
    };
    for (const BarSetup& setup : bars) {
        // A bar that already exists is kept, so calling Create again builds no second bar or
        // second connection.
        if (*setup.bar != nullptr) continue;
        auto* bar = new CPnlScrollBar(setup.orientation, this);
        SetDlgCtrlID(bar, setup.id);
        // The bar gets an empty rectangle until Layout places it.
        bar->setGeometry(QRect());
        bar->SetBitmaps(setup.first, setup.second, setup.track, setup.thumb);
        bar->SetScrollRange(0, 0, false);
        bar->show();
        // One lambda serves both bars and picks the handler by sender; the position argument is
        // ignored because both handlers reread the bar's scroll info.
        connect(bar, &CPnlScrollBar::scroll, this, [this](CPnlScrollBar* from, int code, int position) {
            if (from == m_vertBar) {
                OnVScroll(code, position);
            } else {
                OnHScroll(code, position);
            }
        });
        *setup.bar = bar;
    }
    // Runs only after both bars exist, since Layout returns early without them.
    Layout();
    return 1;
}

// ---- geometry ----

int CGridWnd::VertBarWidth() const
{
    // The vertical bar always takes its room, even when it is disabled.
    return kBarThickness;
}

int CGridWnd::HorzBarHeight() const
{
    return m_showHorzBar ? kBarThickness : 0;
}

int CGridWnd::GetHeaderHeight() const
{
    const QImage& picture = HeaderPicture();
    // With no header picture the header is zero pixels high and the rows start right under the
    // frame at y = 2.
    return picture.isNull() ? 0 : picture.height();
}

QRect CGridWnd::GetHeaderRect() const
{
    const int right = width() - VertBarWidth() - 2;
    return QRect(2, 2, std::max(0, right - 2), GetHeaderHeight());
}

QRect CGridWnd::GetItemsRect() const
{
    const int top = 2 + GetHeaderHeight();
    const int right = width() - VertBarWidth() - 2;
    const int bottom = height() - HorzBarHeight() - 2;
    // The max(0, ...) keeps both sizes non-negative when the widget is smaller than the frame plus
    // the bars.
    return QRect(2, top, std::max(0, right - 2), std::max(0, bottom - top));
}

int CGridWnd::VertPos() const
{
    return m_vertBar != nullptr ? m_vertBar->GetScrollPos() : 0;
}

int CGridWnd::HorzPos() const
{
    return m_horzBar != nullptr ? m_horzBar->GetScrollPos() : 0;
}

int CGridWnd::ContentWidth() const
{
    int sum = 0;
    for (const tagGridColumn& column : m_columns) sum += column.cx;
    return sum;
}

int CGridWnd::ContentHeight() const
{
    return GetItemCount() * m_rowHeight;
}

int CGridWnd::ColumnLeft(int column) const
{
    // Starts at the frame edge minus the horizontal scroll and adds the widths before the column;
    // a column past the count stops at the count, so ColumnLeft(GetColumnCount()) is the right
    // edge of the content. Example: widths 80 and 50 with HorzPos 10 give ColumnLeft(2) = 2 - 10 +
    // 80 + 50 = 122.
    int x = 2 - HorzPos();
    for (int c = 0; c < column && c < GetColumnCount(); ++c) x += m_columns[static_cast<size_t>(c)].cx;
    return x;
}

int CGridWnd::RowTop(int row) const
{
    // Example: header 20, row height 16, VertPos 32 and row 3 give 2 + 20 + 48 - 32 = 38.
    return 2 + GetHeaderHeight() + row * m_rowHeight - VertPos();
}

int CGridWnd::HitTest(QPoint point, unsigned*) const
{
    const QRect area = GetItemsRect();
    if (!area.contains(point) || m_rowHeight <= 0) return -1;
    // The items rectangle starts at or below RowTop(0), so the difference is never negative here.
    // Example: RowTop(0) = -10 and y = 40 give 50 / 16 = row 3; a row past the last one is turned
    // into -1 through ValidRow.
    const int row = (point.y() - RowTop(0)) / m_rowHeight;
    return ValidRow(row) ? row : -1;
}

int CGridWnd::HitTestArea(QPoint point) const
{
    // The header is tested first; the result is 1 for the header, 2 for the rows and 0 for the
    // frame and bars.
    if (GetHeaderRect().contains(point)) return 1;
    if (GetItemsRect().contains(point)) return 2;
    return 0;
}

QRect CGridWnd::CheckRect(int row) const
{
    if (m_checkColumn < 0 || m_checkColumn >= GetColumnCount() || !ValidRow(row)) return QRect();
    const QSize picture = m_checks.ImageSize();
    const int left = ColumnLeft(m_checkColumn);
    const int columnWidth = m_columns[static_cast<size_t>(m_checkColumn)].cx;
    int offset = 0;
    // Alignment 1 centres the picture in the column, 2 puts it at the right edge, any other value
    // at the left.
    if (m_checkAlign == 1) {
        offset = columnWidth / 2 - picture.width() / 2;
    } else if (m_checkAlign == 2) {
        offset = columnWidth - picture.width();
    }
    // A picture wider than its column (negative offset) is still kept one pixel inside the
    // column's left edge.
    const int x = std::max(left + offset, left + 1);
    // Centred vertically in the row.
    const int y = RowTop(row) + m_rowHeight / 2 - picture.height() / 2;
    return QRect(QPoint(x, y), picture);
}

bool CGridWnd::IsPointInItem(QPoint point, int row) const
{
    // -1 stands for the focus row.
    const int which = row == -1 ? FocusRow() : row;
    if (!ValidRow(which)) return false;
    return CheckRect(which).contains(point);
}

int CGridWnd::BorderAt(QPoint point) const
{
    if (!GetHeaderRect().contains(point)) return -1;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int right = ColumnLeft(c) + m_columns[static_cast<size_t>(c)].cx;
        // The hit zone runs from three pixels left of a column's right edge to two pixels right of
        // it; the first match wins, so among close borders the earlier column is taken.
        if (point.x() >= right - 3 && point.x() <= right + 2) return c;
    }
    return -1;
}

int CGridWnd::FitColumnWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount()) return 0;
    const QFontMetrics metrics(m_cellFont);
    int widest = 0;
    for (const Row& row : m_rows) {
        if (static_cast<size_t>(column) < row.texts.size()) {
            widest = std::max(widest, metrics.horizontalAdvance(row.texts[static_cast<size_t>(column)]));
        }
    }
    // The six-pixel padding is added only when some row has text, so an empty column measures just
    // its picture widths, possibly 0.
    if (widest > 0) widest += 6;
    // Matches DrawItems, where column 0's text is shifted right by the small image.
    if (column == 0 && m_imageLists[LVSIL_SMALL] != nullptr) widest += m_imageLists[LVSIL_SMALL]->ImageSize().width();
    if (column == m_checkColumn) widest += m_checks.ImageSize().width();
    return widest;
}

// ---- columns and rows ----

int CGridWnd::InsertColumn(int index, const QString& heading, int format, int width, int subItem)
{
    try {
        tagGridColumn column;
        // A format outside 0..2 is stored as 0, the left alignment.
        column.fmt = (format >= 0 && format <= 2) ? format : 0;
        // -1 asks for the default width of 80 pixels.
        column.cx = width == -1 ? 80 : width;
        column.text = heading;
        column.iSubItem = subItem;
        // Only an index strictly between 0 and the column count inserts in place; any other index,
        // 0 included, appends.
        const int at = (index > 0 && index < GetColumnCount()) ? index : GetColumnCount();
        // The rows are changed in a copy that is swapped in at the end, so a bad_alloc while
        // building the copy leaves the rows as they were.
        std::vector<Row> rows = m_rows;
        for (Row& row : rows) {
            // A row with fewer texts than the insert position gets the empty text at its end.
            const size_t place = std::min(static_cast<size_t>(at), row.texts.size());
            row.texts.insert(row.texts.begin() + static_cast<std::ptrdiff_t>(place), QString());
        }
        m_columns.insert(m_columns.begin() + at, column);
        m_rows.swap(rows);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Layout runs only on success; a failed allocation returns -1 without it.
    Layout();
    return 0;
}

int CGridWnd::InsertRow(int index, const QString& text, int image, uint32_t mask)
{
    try {
        Row row;
        row.item.mask = mask;
        // iItem keeps the requested index, not the position the row really takes.
        row.item.iItem = index;
        row.item.text = text;
        row.item.iImage = image;
        // The texts are sized to the current column count, and the item text also becomes column
        // 0's text.
        row.texts.resize(static_cast<size_t>(GetColumnCount()));
        if (!row.texts.empty()) row.texts[0] = text;
        // Same placement as columns: only an index strictly inside the rows inserts in place, any
        // other appends.
        const int at = (index > 0 && index < GetItemCount()) ? index : GetItemCount();
        m_rows.insert(m_rows.begin() + at, std::move(row));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    Layout();
    return 0;
}

int CGridWnd::InsertItem(int index, const QString& text)
{
    return InsertRow(index, text, 0, 0x1);
}

int CGridWnd::InsertItemWithImage(int index, const QString& text, int image)
{
    return InsertRow(index, text, image, 0x1 | 0x2);
}

int CGridWnd::DeleteAllItems()
{
    m_rows.clear();
    Layout();
    return 0;
}

int CGridWnd::SetItemText(int row, int column, const QString& text)
{
    if (!ValidRow(row) || column < 0 || column >= GetColumnCount()) return -1;
    Row& target = m_rows[static_cast<size_t>(row)];
    // A short text list is grown before the write, so the index is always valid.
    if (static_cast<size_t>(column) >= target.texts.size()) target.texts.resize(static_cast<size_t>(column) + 1);
    target.texts[static_cast<size_t>(column)] = text;
    RepaintAll();
    return 0;
}

QString CGridWnd::GetItemText(int row, int column) const
{
    if (!ValidRow(row) || column < 0) return QString();
    const Row& source = m_rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < source.texts.size() ? source.texts[static_cast<size_t>(column)] : QString();
}

uint32_t CGridWnd::SetItemData(int row, uint32_t value)
{
    if (!ValidRow(row)) return 0;
    // The item data is stored as the row's check value, so it also picks the check picture in
    // DrawItems and is what a click toggles; the old value is returned, 0 for a row ValidRow
    // rejects.
    const uint32_t old = m_rows[static_cast<size_t>(row)].check;
    m_rows[static_cast<size_t>(row)].check = value;
    RepaintAll();
    return old;
}

uint32_t CGridWnd::GetItemData(int row) const
{
    return ValidRow(row) ? m_rows[static_cast<size_t>(row)].check : 0;
}

int CGridWnd::SetItemState(int row, uint32_t state, uint32_t mask)
{
    // Without LVIS_SELECTED only this row's bits under the mask are replaced; the state is or-ed
    // in unmasked, and the focus is left alone.
    if ((mask & LVIS_SELECTED) == 0) {
        if (ValidRow(row)) {
            uint32_t& bits = m_rows[static_cast<size_t>(row)].item.state;
            bits = (bits & ~mask) | state;
        }
        return 0;
    }
    // The index is kept even without a row (a refill brings it back); only a real row is written.
    m_focus = row;
    // With LVIS_SELECTED the masked bits are cleared from every row before this row gets the new
    // state, and no repaint follows.
    for (Row& each : m_rows) each.item.state &= ~mask;
    if (ValidRow(row)) m_rows[static_cast<size_t>(row)].item.state |= state;
    return 0;
}

uint32_t CGridWnd::GetItemState(int row, uint32_t mask) const
{
    return ValidRow(row) ? (m_rows[static_cast<size_t>(row)].item.state & mask) : 0;
}

int CGridWnd::GetFocusItem() const
{
    return FocusRow();
}

int CGridWnd::GetColumnWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount()) return -1;
    return m_columns[static_cast<size_t>(column)].cx;
}

int CGridWnd::GetItemRect(int row, QRect& rect, int code) const
{
    if (!ValidRow(row)) return 0;
    // The rectangles are measured from column 0 alone.
    const int columnWidth = GetColumnCount() > 0 ? m_columns[0].cx : 0;
    const QRect cell(ColumnLeft(0), RowTop(row), columnWidth, m_rowHeight);
    const CImageList* small = m_imageLists[LVSIL_SMALL];
    const QSize picture = small != nullptr ? small->ImageSize() : QSize(0, 0);
    switch (code) {
    case LVIR_BOUNDS:
        rect = cell;
        return 1;
    case LVIR_ICON:
        // The icon rectangle sits at the cell's left, centred vertically; it is empty without a
        // small image list.
        rect = QRect(cell.left(), cell.top() + (m_rowHeight - picture.height()) / 2, picture.width(), picture.height());
        return 1;
    default: {
        const QFontMetrics metrics(m_cellFont);
        const QString text = GetItemText(row, 0);
        const int textHeight = metrics.height();
        // The label starts after the icon and is as wide as the text measures, not as wide as the
        // cell; other codes fill the rectangle the same way but return 0.
        rect = QRect(cell.left() + picture.width(), cell.top() + (m_rowHeight - textHeight) / 2,
                     metrics.horizontalAdvance(text), textHeight);
        return code == LVIR_LABEL ? 1 : 0;
    }
    }
}

int CGridWnd::GetSubItemRect(int row, int column, int, QRect& rect) const
{
    // Column 0 is rejected here, so sub-item rectangles exist only for columns 1 and up; the third
    // argument is ignored.
    if (!ValidRow(row) || column < 1 || column >= GetColumnCount()) return 0;
    rect = QRect(ColumnLeft(column), RowTop(row), m_columns[static_cast<size_t>(column)].cx, m_rowHeight);
    return 1;
}

int CGridWnd::EnsureVisible(int, bool)
{
    // Both arguments are ignored; only the focus row is scrolled into view.
    ScrollFocusIntoView();
    return 1;
}

CImageList* CGridWnd::GetImageList(int kind) const
{
    if (kind < 0 || kind > 2) return nullptr;
    return m_imageLists[kind];
}

CImageList* CGridWnd::SetImageList(CImageList* list, int kind)
{
    if (kind < 0 || kind > 2) return nullptr;
    CImageList* previous = m_imageLists[kind];
    m_imageLists[kind] = list;
    if (kind == LVSIL_SMALL && list != nullptr) {
        // The row height grows to the image height plus one and never shrinks; the line step of
        // vertical scrolling follows it.
        m_rowHeight = std::max(m_rowHeight, list->ImageSize().height() + 1);
        m_vertLine = m_rowHeight;
    }
    Layout();
    return previous;
}

void CGridWnd::SetImageColumn(int column, int alignment)
{
    // No layout or repaint follows, so the change shows at the next paint.
    m_checkColumn = column;
    m_checkAlign = alignment;
}

void CGridWnd::ShowHorzScrollBar(bool show)
{
    m_showHorzBar = show;
    Layout();
}

int CGridWnd::SetHeaderFont(int tenthsOfPoint, const QString& face)
{
    // The font is replaced without a repaint or layout, so headers and rows change at the next
    // paint.
    m_headerFont = PointFont(tenthsOfPoint, face);
    return 1;
}

int CGridWnd::SetItemFont(int tenthsOfPoint, const QString& face)
{
    m_cellFont = PointFont(tenthsOfPoint, face);
    return 1;
}

int CGridWnd::MeasureText(const QString& text, const QFont& font) const
{
    return QFontMetrics(font).horizontalAdvance(text);
}

QImage* CGridWnd::GetMemDC()
{
    // Null until EnsureOffscreen has run, in Create, a resize or a paint.
    return m_ready ? &m_offscreen : nullptr;
}

void CGridWnd::EnsureOffscreen()
{
    // At least 1 by 1, so a zero-size widget still gets an image; a new image is made only when
    // the size changes, otherwise the old contents stay.
    const QSize client = size().expandedTo(QSize(1, 1));
    if (m_offscreen.size() != client) m_offscreen = QImage(client, QImage::Format_RGB32);
    m_ready = true;
}

// ---- layout and scrolling ----

void CGridWnd::Layout()
{
    if (m_vertBar == nullptr || m_horzBar == nullptr) return;
    const int w = width();
    const int h = height();
    const QRect area = GetItemsRect();
    // Each bar takes the content extent as nMax and the visible extent as its page. Example: 30
    // rows of 16 pixels give nMax 480, and a 200-pixel row area gives page 200.
    auto place = [](CPnlScrollBar* bar, const QRect& where, int content, int page) {
        bar->setGeometry(where.normalized());
        tagScrollInfo info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = content;
        info.nPage = static_cast<unsigned>(std::max(0, page));
        bar->SetScrollInfo(info, true);
        // Nothing to scroll: disabled, not hidden.
        bar->setEnabled(bar->GetScrollLimit() > 0);
    };
    if (m_showHorzBar) {
        place(m_horzBar, QRect(2, h - 18, std::max(0, w - VertBarWidth() - 4), kBarThickness), ContentWidth(),
              area.width());
        m_horzBar->show();
    } else {
        m_horzBar->hide();
    }
    // The vertical bar is always shown and gives up the horizontal bar's height at the bottom.
    place(m_vertBar, QRect(w - 18, 2, kBarThickness, std::max(0, h - HorzBarHeight() - 4)), ContentHeight(),
          area.height());
    RepaintAll();
}

void CGridWnd::SetVertPos(int position)
{
    if (m_vertBar != nullptr) m_vertBar->SetScrollPos(position, true);
}

void CGridWnd::SetHorzPos(int position)
{
    if (m_horzBar != nullptr) m_horzBar->SetScrollPos(position, true);
}

namespace {

// The position a scroll request asks for, before the caller's limits.
int RequestedPosition(const tagScrollInfo& info, int code, int line, int page)
{
    switch (code) {
    case SB_LINEUP: return info.nPos - line;
    case SB_LINEDOWN: return info.nPos + line;
    case SB_PAGEUP: return info.nPos - page;
    case SB_PAGEDOWN: return info.nPos + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return info.nTrackPos;
    case SB_TOP: return info.nMin;
    case SB_BOTTOM: return info.nMax;
    default: return info.nPos;
    }
}

}  // namespace

void CGridWnd::OnVScroll(int code, int)
{
    if (m_vertBar == nullptr) return;
    tagScrollInfo info;
    m_vertBar->GetScrollInfo(info, SIF_ALL);
    // The request is raised to at least nMin, then pulled back so the page ends at nMax. Example:
    // nMax 480, page 200, position 270 and a line of 16 give 286, and 286 + 200 > 480 makes it
    // 280.
    int result = std::max(info.nMin, RequestedPosition(info, code, m_vertLine, m_vertPage));
    if (result + static_cast<int>(info.nPage) > info.nMax) result = info.nMax - static_cast<int>(info.nPage);
    m_vertBar->SetScrollPos(result, true);
    RepaintRows();
}

void CGridWnd::OnHScroll(int code, int)
{
    if (m_horzBar == nullptr) return;
    tagScrollInfo info;
    m_horzBar->GetScrollInfo(info, SIF_ALL);
    int result = std::max(info.nMin, RequestedPosition(info, code, m_horzLine, m_horzPage));
    // Unlike the vertical case, a request past nMax is first cut to nMax alone; the page clamp
    // applies only below that.
    if (result > info.nMax) {
        result = info.nMax;
    } else if (result + static_cast<int>(info.nPage) > info.nMax) {
        result = info.nMax - static_cast<int>(info.nPage);
    }
    m_horzBar->SetScrollPos(result, true);
    // The header scrolls with the rows.
    if (isVisible()) repaint(GetHeaderRect().united(GetItemsRect()));
}

void CGridWnd::OnMouseWheel(int delta, Qt::MouseButtons buttons)
{
    if (m_vertBar == nullptr) return;
    tagScrollInfo info;
    m_vertBar->GetScrollInfo(info, SIF_ALL);
    // With the middle button held one message scrolls a whole page, otherwise three lines.
    const int step = (buttons & Qt::MiddleButton) ? m_vertPage : 3 * m_vertLine;
    // Only the sign of delta matters: a positive delta scrolls up by one step, zero or negative
    // scrolls down. Example: delta 120, position 64 and a line of 16 give 64 - 48 = 16.
    int position = delta < 1 ? info.nPos + step : info.nPos - step;
    if (position < info.nMin) position = info.nMin;
    if (position + static_cast<int>(info.nPage) > info.nMax) position = info.nMax - static_cast<int>(info.nPage);
    m_vertBar->SetScrollPos(position, true);
    RepaintRows();
}

void CGridWnd::ScrollFocusIntoView()
{
    const int focus = FocusRow();
    if (focus < 0) return;
    const QRect area = GetItemsRect();
    const int top = RowTop(focus);
    // A row above the view is moved to the top; a row below it is aligned to the bottom. Example:
    // focus 10, row height 16 and a 100-pixel area give (11 * 16) - 100 = 76.
    if (top < area.top()) {
        SetVertPos(focus * m_rowHeight);
    } else if (top + m_rowHeight > area.top() + area.height()) {
        SetVertPos((focus + 1) * m_rowHeight - area.height());
    }
}

bool CGridWnd::PreTranslateKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_PageUp:
        SetVertPos(VertPos() - m_vertPage);
        break;
    case Qt::Key_PageDown:
        SetVertPos(VertPos() + m_vertPage);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            m_focus = 0;
            SetVertPos(0);
        } else {
            SetHorzPos(0);
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            m_focus = GetItemCount() - 1;
            SetVertPos(65535);
        } else {
            SetHorzPos(65535);
        }
        break;
    case Qt::Key_Left:
        SetHorzPos(HorzPos() - m_horzLine);
        break;
    case Qt::Key_Right:
        SetHorzPos(HorzPos() + m_horzLine);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int focus = FocusRow();
        // Without a focus row the arrow keys do nothing here.
        if (focus < 0) return false;
        const int moved = key == Qt::Key_Up ? focus - 1 : focus + 1;
        m_focus = std::clamp(moved, 0, GetItemCount() - 1);
        ScrollFocusIntoView();
        RepaintAll();
        // Up and Down return false even after moving, so keyPressEvent still passes them to
        // QWidget::keyPressEvent.
        return false;
    }
    default:
        return false;
    }
    // Every other handled key repaints and returns true, which keeps it from the base handler.
    RepaintAll();
    return true;
}

// ---- painting ----

void CGridWnd::RepaintAll()
{
    if (isVisible()) repaint();
}

void CGridWnd::RepaintRows()
{
    if (isVisible()) repaint(GetItemsRect());
}

const QImage& CGridWnd::HeaderPicture() const
{
    // The picture is cached by id and reloaded only when m_headerBitmapId differs from the last
    // loaded id; id 0 gives a null image and so no header.
    if (m_headerPictureId != m_headerBitmapId) {
        m_headerPictureId = m_headerBitmapId;
        m_headerPicture = m_headerBitmapId != 0 ? LoadBitmapResource(m_headerBitmapId) : QImage();
    }
    return m_headerPicture;
}

void CGridWnd::DrawFrame(QPainter& painter) const
{
    // Two pixels of frame on each side: m_frame holds outer left, inner left, outer top, inner
    // top, outer right, inner right, outer bottom, inner bottom, in that order.
    const int L = 0, T = 0, R = width(), B = height();
    // Each line as a one-pixel rectangle: vertical (x, from y, to y exclusive) or horizontal.
    auto vertical = [&](int x, int from, int to, const QColor& colour) {
        if (to > from) painter.fillRect(QRect(x, from, 1, to - from), colour);
    };
    auto horizontal = [&](int y, int from, int to, const QColor& colour) {
        if (to > from) painter.fillRect(QRect(from, y, to - from, 1), colour);
    };
    vertical(L, T, B, m_frame[0]);
    vertical(L + 1, T, B, m_frame[1]);
    horizontal(T, L + 1, R, m_frame[2]);
    horizontal(T + 1, L + 2, R, m_frame[3]);
    vertical(R - 1, T + 1, B, m_frame[4]);
    vertical(R - 2, T + 2, B - 2, m_frame[5]);
    horizontal(B - 1, L + 1, R, m_frame[6]);
    horizontal(B - 2, L + 2, R - 1, m_frame[7]);
}

void CGridWnd::DrawHeader(QPainter& painter)
{
    const QImage& picture = HeaderPicture();
    if (picture.isNull()) return;
    painter.save();
    // Clipped to the inside of the frame so a scrolled header never draws over the border.
    painter.setClipRect(QRect(2, 2, std::max(0, width() - 4), std::max(0, height() - 4)));
    // The picture is read as three equal slices: the left third becomes a three-pixel left cap,
    // the middle third is stretched to w - 6, and the right third becomes a three-pixel right cap.
    const int third = picture.width() / 3;
    const int top = 2;
    const int h = picture.height();
    const QRect band = GetHeaderRect();
    const QFontMetrics metrics(m_headerFont);
    painter.setFont(m_headerFont);
    painter.setPen(m_headerText);
    int x = 2 - HorzPos();
    for (tagGridColumn& column : m_columns) {
        // Painting enforces the minimum width on the stored column itself, so it also changes the
        // widths every other geometry method uses.
        if (column.cx < kMinColumnWidth) column.cx = kMinColumnWidth;
        const int w = column.cx;
        painter.drawImage(QRect(x, top, 3, h), picture, QRect(0, 0, third, h));
        painter.drawImage(QRect(x + 3, top, w - 6, h), picture, QRect(third, 0, third, h));
        painter.drawImage(QRect(x + w - 3, top, 3, h), picture, QRect(2 * third, 0, third, h));
        const QRect text(x + 3, top, w - 6, h);
        DrawCellText(painter, metrics, text, band, column.text, column.fmt);
        x += w;
    }
    const int bandRight = band.left() + band.width();
    // The band to the right of the last column is filled with the background.
    if (x < bandRight) painter.fillRect(QRect(x, top, bandRight - x, h), m_background);
    painter.restore();
}

void CGridWnd::DrawItems(QPainter& painter, const QRect& dirty) const
{
    const QRect area = GetItemsRect();
    const QRect work = dirty.intersected(area);
    if (work.isEmpty() || m_rowHeight <= 0) return;
    const int count = GetItemCount();
    const int columns = GetColumnCount();
    const int top0 = RowTop(0);
    // Only the rows crossing the dirty rectangle are drawn; last is capped at count - 1, so with
    // no rows the row loops never run.
    const int first = std::max(0, (work.top() - top0) / m_rowHeight);
    const int last = std::min(count - 1, (work.bottom() - top0) / m_rowHeight);
    const int focus = FocusRow();
    // The focus look is drawn only while IsFocused reports true and a focus row exists.
    const bool focused = IsFocused() && focus >= 0;
    const int contentLeft = ColumnLeft(0);
    const int contentRight = ColumnLeft(columns);
    painter.save();
    painter.setClipRect(work);

    // 1. Focus fill.
    if (focused) painter.fillRect(QRect(area.left(), RowTop(focus), area.width(), m_rowHeight).intersected(area), m_focusFill);

    // 2. Grid lines, on each column's last pixel and each row's last pixel.
    if (count > 0) {
        // The vertical grid lines run from the top of row 0 to the last row's bottom pixel and no
        // further.
        const int bottom = RowTop(count) - 1;
        for (int c = 0; c < columns; ++c) {
            const int x = ColumnLeft(c + 1) - 1;
            if (x >= work.left() && x <= work.right()) painter.fillRect(QRect(x, top0, 1, bottom - top0 + 1), m_gridLine);
        }
        for (int r = first; r <= last; ++r) {
            const int y = RowTop(r) + m_rowHeight - 1;
            if (contentRight > contentLeft) painter.fillRect(QRect(contentLeft, y, contentRight - contentLeft, 1), m_gridLine);
        }
    }

    // 3. Cell texts.
    const CImageList* small = m_imageLists[LVSIL_SMALL];
    const QFontMetrics metrics(m_cellFont);
    painter.setFont(m_cellFont);
    // The focus row's text is clipped two pixels short of each side, clear of the focus rectangle.
    const QRect focusClip = area.adjusted(2, 0, -2, 0);
    for (int r = first; r <= last; ++r) {
        const Row& row = m_rows[static_cast<size_t>(r)];
        const bool focusRow = focused && r == focus;
        painter.setPen(focusRow ? m_focusText : m_cellText);
        const int top = RowTop(r);
        int left = contentLeft;
        for (int c = 0; c < columns; ++c) {
            const tagGridColumn& column = m_columns[static_cast<size_t>(c)];
            const int right = left + column.cx;
            // Columns that start right of the dirty rectangle end the loop.
            if (left > work.right()) break;
            if (right >= work.left() && static_cast<size_t>(c) < row.texts.size()) {
                int textLeft = left + 6;
                // Column 0's text moves right by the image width minus three so it clears the
                // marker; the text rectangle stops four pixels before the column's right edge.
                if (c == 0 && small != nullptr) textLeft += small->ImageSize().width() - 3;
                const QRect text(QPoint(textLeft, top), QPoint(right - 3 - 1, top + m_rowHeight - 1));
                DrawCellText(painter, metrics, text, focusRow ? focusClip : area, row.texts[static_cast<size_t>(c)],
                             column.fmt);
            }
            left = right;
        }
    }

    // 4. Row markers.
    if (small != nullptr && columns > 0) {
        const int stripWidth = m_columns[0].cx;
        for (int r = first; r <= last; ++r) {
            const bool focusRow = focused && r == focus;
            // The marker strip starts at the row area's left, not at the scrolled content, and the
            // focus row's strip is shifted two pixels and uses picture 1 instead of 0.
            const QRect strip = QRect(area.left() + (focusRow ? 2 : 0), area.top(), stripWidth, area.height()).intersected(area);
            painter.save();
            painter.setClipRect(strip.intersected(work));
            small->Draw(painter, focusRow ? 1 : 0,
                        QPoint(contentLeft, RowTop(r) + (m_rowHeight - small->ImageSize().height()) / 2));
            painter.restore();
        }
    }

    // 5. Check pictures.
    if (m_checkColumn >= 0 && m_checkColumn < columns) {
        const int right = ColumnLeft(m_checkColumn + 1);
        // Clipped at the check column's right edge, so a check picture never spills into the next
        // column.
        const QRect clip = QRect(QPoint(area.left(), area.top()), QPoint(right - 1, area.bottom())).intersected(work);
        painter.save();
        painter.setClipRect(clip);
        for (int r = first; r <= last; ++r) {
            const uint32_t picture = m_rows[static_cast<size_t>(r)].check;
            // Values not below the picture count draw nothing.
            if (picture < static_cast<uint32_t>(m_checks.GetImageCount())) {
                m_checks.Draw(painter, static_cast<int>(picture), CheckRect(r).topLeft());
            }
        }
        painter.restore();
    }

    // 6. Focus rectangle.
    if (focused && m_showFocusRect) {
        const int y1 = RowTop(focus) + 1;
        // The focus rectangle runs from one pixel below the row's top to three above its bottom,
        // one pixel in from each side of the row area, drawn as four one-pixel lines.
        const int y2 = RowTop(focus) + m_rowHeight - 3;
        const int x1 = area.left() + 1;
        const int x2 = area.left() + area.width() - 2;
        painter.fillRect(QRect(x1, y1, x2 - x1 + 1, 1), m_focusRect);
        painter.fillRect(QRect(x1, y2, x2 - x1 + 1, 1), m_focusRect);
        painter.fillRect(QRect(x1, y1, 1, y2 - y1 + 1), m_focusRect);
        painter.fillRect(QRect(x2, y1, 1, y2 - y1 + 1), m_focusRect);
    }
    painter.restore();
}

void CGridWnd::paintEvent(QPaintEvent* event)
{
    const QRect dirty = event->rect();
    m_lastPaint = dirty;
    QPainter screen(this);
    const QRect client = rect();
    const QRect inner = client.adjusted(2, 2, -2, -2);
    // The frame is redrawn only when the dirty region reaches into the two-pixel border.
    if (!inner.contains(dirty)) DrawFrame(screen);
    // The header is drawn straight onto the screen; only the rows go through the offscreen image.
    if (dirty.intersects(GetHeaderRect())) DrawHeader(screen);

    EnsureOffscreen();
    const QRect rows = dirty.intersected(GetItemsRect());
    if (!rows.isEmpty()) {
        // The rows are drawn into the offscreen image at screen coordinates, then the dirty part
        // is copied out in one drawImage.
        QPainter memory(&m_offscreen);
        memory.fillRect(rows, m_background);
        DrawItems(memory, rows);
        memory.end();
        screen.drawImage(rows.topLeft(), m_offscreen, rows);
    }
    if (m_showHorzBar) {
        // The corner square between the two bars is filled only while the horizontal bar is shown.
        const QRect sizeBox(width() - 18, height() - 18, 16, 16);
        if (dirty.intersects(sizeBox)) screen.fillRect(sizeBox, m_sizeBox);
    }
}

void CGridWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The offscreen image is resized before Layout, because Layout ends with a repaint.
    EnsureOffscreen();
    Layout();
}

// ---- input ----

void CGridWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // Focus is taken first so the repaint below already shows the focus look.
    setFocus(Qt::MouseFocusReason);
    const int border = BorderAt(at);
    if (border >= 0) {
        // A press on a header border starts a column resize, with m_lastX as the drag origin.
        m_resizeColumn = border;
        m_lastX = at.x();
        m_resizing = true;
    } else if (GetItemsRect().contains(at)) {
        const int row = HitTest(at);
        // A click in the rows that misses every row sets the focus to -1.
        m_focus = row;
        // A click on the check picture flips bit 0 of the row's check value, switching 0 and 1.
        if (row >= 0 && CheckRect(row).contains(at)) m_rows[static_cast<size_t>(row)].check ^= 1u;
        RepaintAll();
    }
    // NM_CLICK goes out for every left press, on borders and the frame included.
    emit notify(GetDlgCtrlID(this), NM_CLICK);
}

void CGridWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_resizing && m_resizeColumn >= 0 && m_resizeColumn < GetColumnCount()) {
        // The column never gets a negative width. Example: left 50, width 80, m_lastX 130 and a
        // move to x 40 give x 50 and width 80 - 80 = 0, later raised to the minimum by DrawHeader.
        const int x = std::max(at.x(), ColumnLeft(m_resizeColumn));
        m_columns[static_cast<size_t>(m_resizeColumn)].cx += x - m_lastX;
        m_lastX = x;
        RepaintAll();
        // While dragging, only a repaint follows; the bars' ranges are updated by Layout on
        // release.
        return;
    }
    // Qt tracks the pointer without a capture: the cursor alone shows the border.
    m_overBorder = BorderAt(at) >= 0;
    if (m_overBorder) {
        setCursor(LoadCursorResource(IDC_COLUMN_SIZE));
    } else {
        unsetCursor();
    }
}

void CGridWnd::leaveEvent(QEvent* event)
{
    // The resize cursor stays while a drag goes on outside the widget.
    if (!m_resizing) unsetCursor();
    m_overBorder = false;
    QWidget::leaveEvent(event);
}

void CGridWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Any left release ends a resize and runs Layout, even without a drag.
    m_resizing = false;
    m_resizeColumn = -1;
    Layout();
}

void CGridWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int border = BorderAt(event->position().toPoint());
    if (border >= 0) {
        // A double-click on a border fits that column to its widest text; the press before it has
        // also started a resize, which the release ends.
        m_columns[static_cast<size_t>(border)].cx = FitColumnWidth(border);
        Layout();
    }
    emit notify(GetDlgCtrlID(this), NM_DBLCLK);
}

void CGridWnd::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y(), event->buttons());
    // The wheel event is accepted so it does not reach the parent.
    event->accept();
}

void CGridWnd::keyPressEvent(QKeyEvent* event)
{
    // Keys PreTranslateKey does not handle go to the base class.
    if (!PreTranslateKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

void CGridWnd::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus look appears.
    RepaintAll();
}

void CGridWnd::focusOutEvent(QFocusEvent* event)
{
    // No repaint: the focus look stays until the next one.
    QWidget::focusOutEvent(event);
}
