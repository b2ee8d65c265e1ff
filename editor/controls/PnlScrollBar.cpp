/*
 * A self-drawn scroll bar widget that keeps min, max, page, pos and track position and reports
 * user actions through the scroll signal with SB_ codes. The first arrow sits at one end and the
 * second at the other, both sized from the arrow bitmap, with the track between them. The thumb's
 * length follows page over range, and its start follows pos over the scroll limit. A left press
 * runs its own loop on EventLoopInput: an arrow or page area sends once and then repeats after a
 * delay, while a thumb drag sends THUMBTRACK on every move and THUMBPOSITION on release. Painting
 * renders into a back buffer, and skin pictures from SetFrameValues take precedence over the
 * built-in bitmaps part by part.
 */
#include "editor/controls/PnlScrollBar.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/controls/EventLoopInput.h"
#include "editor/controls/ResourceTable.h"

namespace {

// These values index m_bitmapIds, m_builtIn and m_skin.
enum Part { kFirstArrow = 0, kSecondArrow = 1, kTrack = 2, kThumb = 3 };

// The built-in cell sizes in pixels; kThumbEnd is the length of each thumb end that is copied
// without stretching.
constexpr int kArrowCell = 15;
constexpr int kThumbCellLong = 45;   // vertical thumb cell height
constexpr int kThumbCellWide = 49;   // horizontal thumb cell width
constexpr int kThumbEnd = 4;

}  // namespace

CPnlScrollBar::CPnlScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_vertical(orientation == Qt::Vertical)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The highest reachable position, which keeps the last page inside the range. With a range of 0 to
// 99 and a page of 10 it is 90; without a page it is max.
int CPnlScrollBar::GetScrollLimit() const
{
    if (m_page > 0) return m_max - static_cast<int>(m_page) + 1;
    return m_max;
}

int CPnlScrollBar::SetScrollPos(int position, bool redraw)
{
    const int previous = m_pos;
    // std::max keeps clamp's bounds ordered when the limit falls below min.
    m_pos = std::clamp(position, m_min, std::max(m_min, GetScrollLimit()));
    if (redraw) Redraw();
    return previous;
}

void CPnlScrollBar::SetScrollRange(int minimum, int maximum, bool redraw)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // The page is cut to the range size, m_max - m_min + 1, so that GetScrollLimit never drops
    // below m_min. The position is then clamped again.
    m_page = std::min<unsigned>(m_page, static_cast<unsigned>(m_max - m_min + 1));
    SetScrollPos(m_pos, redraw);
}

void CPnlScrollBar::GetScrollRange(int* minimum, int* maximum) const
{
    if (minimum != nullptr) *minimum = m_min;
    if (maximum != nullptr) *maximum = m_max;
}

// Only the fields named in fMask change, but the page is cut to the range and the position clamped
// again even when only the range changed. Returns the clamped position.
int CPnlScrollBar::SetScrollInfo(const tagScrollInfo& info, bool redraw)
{
    if (info.fMask & SIF_RANGE) {
        m_min = info.nMin;
        m_max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE) m_page = info.nPage;
    m_page = std::min<unsigned>(m_page, static_cast<unsigned>(m_max - m_min + 1));
    SetScrollPos((info.fMask & SIF_POS) ? info.nPos : m_pos, redraw);
    return m_pos;
}

// Fills only the fields named in mask and always returns true.
bool CPnlScrollBar::GetScrollInfo(tagScrollInfo& info, uint32_t mask) const
{
    info.fMask = mask;
    if (mask & SIF_RANGE) {
        info.nMin = m_min;
        info.nMax = m_max;
    }
    if (mask & SIF_PAGE) info.nPage = m_page;
    if (mask & SIF_POS) info.nPos = m_pos;
    if (mask & SIF_TRACKPOS) info.nTrackPos = m_trackPos;
    return true;
}

void CPnlScrollBar::SetBitmaps(int firstArrowId, int secondArrowId, int trackId, int thumbId)
{
    const int ids[4] = {firstArrowId, secondArrowId, trackId, thumbId};
    for (int part = 0; part < 4; ++part) {
        m_bitmapIds[part] = ids[part];
        m_builtIn[part] = LoadBitmapResource(ids[part]);
    }
    // A vertical arrow strip holds six stacked cells, so each arrow gets a sixth of its height. A
    // horizontal bar takes the strip's full width. The size across the bar stays kSystemArrowSize.
    m_firstArrow = m_secondArrow = m_thumbSize = QSize(kSystemArrowSize, kSystemArrowSize);
    const QImage& first = m_builtIn[kFirstArrow];
    if (m_vertical) {
        m_firstArrow.setHeight(first.height() / 6);
        m_secondArrow.setHeight(first.height() / 6);
    } else {
        m_firstArrow.setWidth(first.width());
        m_secondArrow.setWidth(first.width());
    }
    // Dropping the buffer makes the next paint build it again at full size.
    m_back = QImage();
    Redraw();
}

void CPnlScrollBar::SetFrameValues(const QImage* firstArrow, const QImage* secondArrow, const QImage* track,
                                   const QImage* thumb)
{
    const QImage* pictures[4] = {firstArrow, secondArrow, track, thumb};
    // A null picture clears that part's skin, so its built-in bitmap is used again.
    for (int part = 0; part < 4; ++part) m_skin[part] = pictures[part] != nullptr ? *pictures[part] : QImage();
    Redraw();
}

QRect CPnlScrollBar::FirstArrowRect() const
{
    if (m_vertical) return QRect(0, 0, width(), m_firstArrow.height());
    return QRect(0, 0, m_firstArrow.width(), height());
}

QRect CPnlScrollBar::SecondArrowRect() const
{
    if (m_vertical) return QRect(0, height() - m_secondArrow.height(), width(), m_secondArrow.height());
    return QRect(width() - m_secondArrow.width(), 0, m_secondArrow.width(), height());
}

QRect CPnlScrollBar::TrackRect() const
{
    if (m_vertical) {
        return QRect(0, m_firstArrow.height(), width(),
                     std::max(0, height() - m_firstArrow.height() - m_secondArrow.height()));
    }
    return QRect(m_firstArrow.width(), 0, std::max(0, width() - m_firstArrow.width() - m_secondArrow.width()),
                 height());
}

// Without a page the thumb keeps its fixed size. Otherwise it is track * page / range, capped at
// the track: a track of 200, a page of 10 and a range of 0 to 99 give 20.
int CPnlScrollBar::ThumbLength() const
{
    const int track = LengthAlong(TrackRect());
    if (m_page == 0) return m_vertical ? m_thumbSize.height() : m_thumbSize.width();
    const long long span = static_cast<long long>(m_max) - m_min + 1;
    return static_cast<int>(std::min<long long>(track, track * static_cast<long long>(m_page) / span));
}

// When no scrolling is possible, because the limit equals min, the thumb sits at the track start.
// Otherwise, with the track starting at 15 and 200 long, a thumb of 20, pos 45 and limit 90: 15 +
// 0.5 * 180 = 105.
int CPnlScrollBar::ThumbStart() const
{
    const QRect track = TrackRect();
    const int limit = GetScrollLimit();
    if (limit == m_min) return StartAlong(track);
    const double share = static_cast<double>(m_pos - m_min) / (limit - m_min);
    return StartAlong(track) + static_cast<int>(share * (LengthAlong(track) - ThumbLength()));
}

QRect CPnlScrollBar::ThumbRect() const
{
    // During a drag the thumb follows the pointer, not the position.
    if (m_draggingThumb) return m_dragThumb;
    if (m_vertical) return QRect(0, ThumbStart(), width(), ThumbLength());
    return QRect(ThumbStart(), 0, ThumbLength(), height());
}

// The order matters: arrows are tested before the thumb and the thumb before the track. A track
// point before the thumb's start is page up, and any other track point is page down.
int CPnlScrollBar::HitTestPart(QPoint point) const
{
    if (!rect().contains(point)) return kScrollPartNone;
    if (FirstArrowRect().contains(point)) return SB_LINEUP;
    if (SecondArrowRect().contains(point)) return SB_LINEDOWN;
    const QRect thumb = ThumbRect();
    if (thumb.contains(point)) return SB_THUMBPOSITION;
    if (!TrackRect().contains(point)) return kScrollPartNone;
    return Along(point) < StartAlong(thumb) ? SB_PAGEUP : SB_PAGEDOWN;
}

// Inverse of ThumbStart, rounded to the nearest position; during a drag it uses the track saved at
// the press. With the example of ThumbStart, a start of 105 gives 0 + 0.5 * 90 = 45.
int CPnlScrollBar::PositionOfThumb(int thumbStart) const
{
    const QRect track = m_draggingThumb ? m_trackAtPress : TrackRect();
    const int free = LengthAlong(track) - ThumbLength();
    if (free < 1) return m_min;
    const double perPixel = static_cast<double>(GetScrollLimit() - m_min) / free;
    const int position = m_min + static_cast<int>(std::lround(perPixel * (thumbStart - StartAlong(track))));
    return std::clamp(position, m_min, std::max(m_min, GetScrollLimit()));
}

void CPnlScrollBar::Send(int code, int position)
{
    emit scroll(this, code, position);
}

// Saves the track and thumb at the press, so that every later move is measured from them. The
// track position starts at the current position.
void CPnlScrollBar::BeginThumb(QPoint point)
{
    m_pressed = SB_THUMBPOSITION;
    m_pressPoint = point;
    m_trackAtPress = TrackRect();
    m_thumbAtPress = ThumbRect();
    m_dragThumb = m_thumbAtPress;
    m_trackPos = m_pos;
    m_draggingThumb = true;
}

// Shifts the saved thumb by the pointer's distance along the axis and keeps it inside the saved
// track.
QRect CPnlScrollBar::DraggedThumbRect(QPoint point) const
{
    const int distance = Along(point) - Along(m_pressPoint);
    const int length = LengthAlong(m_thumbAtPress);
    const int lowest = StartAlong(m_trackAtPress);
    const int highest = std::max(lowest, StartAlong(m_trackAtPress) + LengthAlong(m_trackAtPress) - length);
    const int start = std::clamp(StartAlong(m_thumbAtPress) + distance, lowest, highest);
    if (m_vertical) return QRect(m_thumbAtPress.left(), start, m_thumbAtPress.width(), length);
    return QRect(start, m_thumbAtPress.top(), length, m_thumbAtPress.height());
}

void CPnlScrollBar::TrackThumb(QPoint point)
{
    m_dragThumb = DraggedThumbRect(point);
    m_trackPos = PositionOfThumb(StartAlong(m_dragThumb));
    // paintEvent does not render again during a drag, so the buffer is rendered and repainted
    // here. Without a buffer there is nothing to draw into until the next paint builds one.
    if (!m_back.isNull()) {
        Render(m_back);
        repaint();
    }
    Send(SB_THUMBTRACK, m_trackPos);
}

void CPnlScrollBar::OnLButtonDown(QPoint point)
{
    CInputScope input(m_input, this);
    input->SetCapture();
    setFocus(Qt::MouseFocusReason);
    // m_sent marks that an arrow or page code has already gone out. A drag that the repeat timer
    // starts later then sends no final THUMBPOSITION.
    m_sent = false;
    m_draggingThumb = false;
    const int part = HitTestPart(point);
    if (part == kScrollPartNone) {
        input->ReleaseCapture();
        return;
    }
    QPoint cursor = point;
    if (part == SB_THUMBPOSITION) {
        BeginThumb(point);
    } else {
        m_pressed = part;
        m_pressPoint = point;
        Redraw();
        Send(part);
        m_sent = true;
        // After the first send, the delay timer waits before repeating begins.
        input->StartTimer(kDelayTimer, kDelayMs);
    }
    for (bool held = true; held;) {
        const InputEvent in = input->Next();
        switch (in.kind) {
        case InputKind::MouseMove:
            cursor = in.pos;
            if (m_draggingThumb) TrackThumb(cursor);
            break;
        case InputKind::Timer:
            // The delay timer fires once and is then replaced by the repeat timer.
            if (in.timerId == kDelayTimer) {
                input->StopTimer(kDelayTimer);
                input->StartTimer(kRepeatTimer, kRepeatMs);
            } else if (in.timerId == kRepeatTimer) {
                // Each repeat uses the part now under the cursor, so moving from an arrow onto the
                // track switches to page codes. Any part beyond SB_PAGEDOWN hands the press over
                // to a thumb drag.
                const int under = HitTestPart(cursor);
                if (under <= SB_PAGEDOWN) {
                    if (under != m_pressed) {
                        m_pressed = under;
                        Redraw();
                    }
                    Send(under);
                } else {
                    // The thumb has come under the pointer: the press drags it from here.
                    input->StopTimer(kDelayTimer);
                    input->StopTimer(kRepeatTimer);
                    BeginThumb(cursor);
                }
            }
            break;
        case InputKind::LButtonUp:
            cursor = in.pos;
            held = false;
            break;
        case InputKind::CaptureLost:
            held = false;
            break;
        default:
            break;
        }
    }
    input->ReleaseCapture();
    input->StopTimer(kDelayTimer);
    input->StopTimer(kRepeatTimer);
    // A press that began on the thumb sends the position computed from the release point.
    if (m_pressed == SB_THUMBPOSITION && !m_sent) {
        m_trackPos = PositionOfThumb(StartAlong(DraggedThumbRect(cursor)));
        Send(SB_THUMBPOSITION, m_trackPos);
    }
    m_pressed = kScrollPartNone;
    m_draggingThumb = false;
    Redraw();
    // Focus goes back to the parent widget after every press.
    if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
}

QImage CPnlScrollBar::Picture(int part) const
{
    return m_skin[part].isNull() ? m_builtIn[part] : m_skin[part];
}

void CPnlScrollBar::DrawArrow(QPainter& painter, int part) const
{
    const QImage strip = Picture(part);
    if (strip.isNull()) return;
    const bool pressed = m_pressed == part;
    // The cells of the six-cell strip are 0 for normal, 2 for pressed, 4 for disabled and 5 for
    // disabled and pressed. A skin 90 pixels tall has 15-pixel cells, so a pressed, enabled arrow
    // is taken from y = 30.
    const int cell = isEnabled() ? (pressed ? 2 : 0) : (pressed ? 5 : 4);
    const int cellHeight = m_skin[part].isNull() ? kArrowCell : strip.height() / 6;
    const int cellWidth = m_skin[part].isNull() ? std::min(kArrowCell, strip.width()) : strip.width();
    const QRect target = part == kFirstArrow ? FirstArrowRect() : SecondArrowRect();
    painter.drawImage(target, strip, QRect(0, cell * cellHeight, cellWidth, cellHeight));
}

// Three slices: each 4-pixel end is copied from the ends of the cell, and the middle is stretched
// from the single row or column at offset 4. A vertical thumb 60 tall takes its bottom 4 rows from
// rows 41 to 44 of a 45-row cell.
void CPnlScrollBar::DrawThumb(QPainter& painter, const QRect& thumb) const
{
    const QImage picture = Picture(kThumb);
    if (picture.isNull() || thumb.isEmpty()) return;
    const int end = kThumbEnd;
    if (m_vertical) {
        const int cellWidth = std::min(kArrowCell, picture.width());
        const int cellHeight = std::min(kThumbCellLong, picture.height());
        painter.drawImage(QRect(thumb.left(), thumb.top(), thumb.width(), end), picture, QRect(0, 0, cellWidth, end));
        painter.drawImage(QRect(thumb.left(), thumb.top() + end, thumb.width(), std::max(0, thumb.height() - 2 * end)),
                          picture, QRect(0, end, cellWidth, 1));
        painter.drawImage(QRect(thumb.left(), thumb.bottom() - end + 1, thumb.width(), end), picture,
                          QRect(0, cellHeight - end, cellWidth, end));
    } else {
        const int cellWidth = std::min(kThumbCellWide, picture.width());
        const int cellHeight = std::min(kArrowCell, picture.height());
        painter.drawImage(QRect(thumb.left(), thumb.top(), end, thumb.height()), picture, QRect(0, 0, end, cellHeight));
        painter.drawImage(QRect(thumb.left() + end, thumb.top(), std::max(0, thumb.width() - 2 * end), thumb.height()),
                          picture, QRect(end, 0, 1, cellHeight));
        painter.drawImage(QRect(thumb.right() - end + 1, thumb.top(), end, thumb.height()), picture,
                          QRect(cellWidth - end, 0, end, cellHeight));
    }
}

void CPnlScrollBar::Render(QImage& image) const
{
    // Layers in order: track, the highlight of a pressed page area, both arrows, then the thumb,
    // which is drawn only while the widget is enabled.
    QPainter painter(&image);
    const QImage track = Picture(kTrack);
    if (track.isNull()) {
        painter.fillRect(rect(), QColor(0, 0, 0));
    } else if (m_skin[kTrack].isNull()) {
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(track));
    } else {
        // A skin track keeps its 2-pixel end columns (rows) and tiles the middle; its second
        // half along the bar is the pressed cell.
        const QImage normal = m_vertical ? track.copy(0, 0, track.width(), track.height() / 2 > 0 ? track.height() / 2 : track.height())
                                         : track.copy(0, 0, track.width() / 2 > 0 ? track.width() / 2 : track.width(), track.height());
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(normal));
    }
    const QRect thumb = ThumbRect();
    // The highlight runs from the track's edge to one pixel before the thumb for page up, or from
    // one pixel after the thumb to the track's end for page down.
    if (m_pressed == SB_PAGEUP || m_pressed == SB_PAGEDOWN) {
        const QRect trackRect = TrackRect();
        QRect area;
        if (m_vertical) {
            area = m_pressed == SB_PAGEUP ? QRect(QPoint(0, trackRect.top()), QPoint(width() - 1, thumb.top() - 1))
                                          : QRect(QPoint(0, thumb.bottom() + 1), QPoint(width() - 1, trackRect.bottom()));
        } else {
            area = m_pressed == SB_PAGEUP ? QRect(QPoint(trackRect.left(), 0), QPoint(thumb.left() - 1, height() - 1))
                                          : QRect(QPoint(thumb.right() + 1, 0), QPoint(trackRect.right(), height() - 1));
        }
        if (m_skin[kTrack].isNull()) {
            painter.fillRect(area, QColor(0, 64, 64));
        } else {
            const QImage& skin = m_skin[kTrack];
            const QImage pressedCell = m_vertical ? skin.copy(0, skin.height() / 2, skin.width(), skin.height() - skin.height() / 2)
                                                  : skin.copy(skin.width() / 2, 0, skin.width() - skin.width() / 2, skin.height());
            painter.drawTiledPixmap(area, QPixmap::fromImage(pressedCell));
        }
    }
    DrawArrow(painter, kFirstArrow);
    DrawArrow(painter, kSecondArrow);
    if (isEnabled()) DrawThumb(painter, thumb);
}

void CPnlScrollBar::Redraw()
{
    // Only schedules a paint, and paintEvent does the rendering.
    update();
}

void CPnlScrollBar::paintEvent(QPaintEvent* event)
{
    // A size change, including the null buffer left by resizeEvent or SetBitmaps, builds a new
    // buffer and renders it.
    if (m_back.size() != size()) {
        m_back = QImage(size(), QImage::Format_RGB32);
        Render(m_back);
    } else if (!m_draggingThumb) {
        // While the thumb is dragged the buffer holds the dragged thumb; the position the
        // parent sets meanwhile does not move it.
        Render(m_back);
    }
    QPainter painter(this);
    // Only the exposed region is copied from the buffer.
    painter.drawImage(event->rect(), m_back, event->rect());
}

void CPnlScrollBar::resizeEvent(QResizeEvent* event)
{
    m_back = QImage();
    QWidget::resizeEvent(event);
}

void CPnlScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    OnLButtonDown(event->position().toPoint());
}

void CPnlScrollBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void CPnlScrollBar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CPnlScrollBar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
