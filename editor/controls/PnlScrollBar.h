// A scroll bar drawn from bitmaps (its own pictures or the skin's) that keeps the standard
// scroll-bar interface: range, page, position and a tracking position, and reports requests
// through scroll(bar, code, position) in place of the window messages (codes 0 line up/left,
// 1 line down/right, 2 page up, 3 page down, 4 thumb position, 5 thumb track). It repeats a held
// arrow or page area itself (300 ms, then every 100 ms), reading the held press from an input
// source (its own nested loop unless a test sets one). Geometry and hit tests work on a bar that
// is never shown. GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>

#include "editor/controls/InputSource.h"

struct tagScrollInfo {
    uint32_t fMask = 0;
    int nMin = 0;
    int nMax = 0;
    unsigned nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

inline constexpr uint32_t SIF_RANGE = 0x1;
inline constexpr uint32_t SIF_PAGE = 0x2;
inline constexpr uint32_t SIF_POS = 0x4;
inline constexpr uint32_t SIF_DISABLENOSCROLL = 0x8;
inline constexpr uint32_t SIF_TRACKPOS = 0x10;
inline constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// Request codes, and the parts of the bar by the request they send.
enum : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
inline constexpr int kScrollPartNone = 8;

class CPnlScrollBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDelayTimer = 1;
    static constexpr int kRepeatTimer = 2;
    static constexpr int kDelayMs = 300;
    static constexpr int kRepeatMs = 100;
    static constexpr int kSystemArrowSize = 16;

    explicit CPnlScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool IsVertical() const { return m_vertical; }

    // The standard operations (positions kept within min..limit, the page within the range).
    int SetScrollPos(int position, bool redraw);
    int GetScrollPos() const { return m_pos; }
    void SetScrollRange(int minimum, int maximum, bool redraw);
    void GetScrollRange(int* minimum, int* maximum) const;
    int SetScrollInfo(const tagScrollInfo& info, bool redraw);
    // The tracking position is the bar's own last computed thumb position.
    bool GetScrollInfo(tagScrollInfo& info, uint32_t mask) const;
    int GetScrollLimit() const;

    void SetBitmaps(int firstArrowId, int secondArrowId, int trackId, int thumbId);
    // Skin pictures for the four parts (null keeps the built-in picture of that part).
    void SetFrameValues(const QImage* firstArrow, const QImage* secondArrow, const QImage* track,
                        const QImage* thumb);

    // Geometry along the axis; "start" is the top or left.
    QRect TrackRect() const;
    QRect FirstArrowRect() const;
    QRect SecondArrowRect() const;
    int ThumbLength() const;
    int ThumbStart() const;
    QRect ThumbRect() const;
    // 0/1 arrows, 2/3 page areas, 4 thumb, 8 elsewhere.
    int HitTestPart(QPoint point) const;
    // The position of a thumb whose leading edge lies at thumbStart.
    int PositionOfThumb(int thumbStart) const;

    int PressedPart() const { return m_pressed; }
    int TrackingPos() const { return m_trackPos; }
    bool IsThumbDragged() const { return m_draggingThumb; }
    QSize FirstArrowSize() const { return m_firstArrow; }

    // Tests: the held press reads its input from this source (null: a nested event loop).
    void SetInputSource(IInputSource* source) { m_input = source; }
    // Runs a press at a point until it is released (the mouse handler's loop).
    void OnLButtonDown(QPoint point);
    // Draws the whole bar into an image of the client size.
    void Render(QImage& image) const;

signals:
    void scroll(CPnlScrollBar* bar, int code, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Along(QPoint p) const { return m_vertical ? p.y() : p.x(); }
    int LengthAlong(const QRect& r) const { return m_vertical ? r.height() : r.width(); }
    int StartAlong(const QRect& r) const { return m_vertical ? r.top() : r.left(); }
    void Send(int code, int position = 0);
    void BeginThumb(QPoint point);
    void TrackThumb(QPoint point);
    QRect DraggedThumbRect(QPoint point) const;
    void Redraw();
    QImage Picture(int part) const;
    void DrawArrow(QPainter& painter, int part) const;
    void DrawThumb(QPainter& painter, const QRect& thumb) const;

    bool m_vertical;
    QSize m_firstArrow{kSystemArrowSize, kSystemArrowSize};
    QSize m_secondArrow{kSystemArrowSize, kSystemArrowSize};
    QSize m_thumbSize{kSystemArrowSize, kSystemArrowSize};
    int m_bitmapIds[4] = {0, 0, 0, 0};
    QImage m_builtIn[4];
    QImage m_skin[4];
    int m_min = 0;
    int m_max = 0;
    unsigned m_page = 0;
    int m_pos = 0;
    int m_pressed = kScrollPartNone;
    bool m_sent = false;
    bool m_draggingThumb = false;
    QPoint m_pressPoint;
    QRect m_trackAtPress;
    QRect m_thumbAtPress;
    QRect m_dragThumb;
    int m_trackPos = 0;
    QImage m_back;
    IInputSource* m_input = nullptr;
};
