// The score window's drop target: it keeps the last point of a drag over the window ((-1, -1)
// when none), forwards enter, over, leave, drop and the drag-scroll step to the window, and runs
// the drag-scroll timer while a drag hovers over the window outside the piano roll (Qt has no
// drag-scroll call of its own). Fed by the window's Qt drag-and-drop handlers. GUI thread only.
#pragma once

#include <QPoint>
#include <QTimer>
#include <Qt>

class QMimeData;
class CScoreWnd;

class CScoreDropTarget {
public:
    // Period of the drag-scroll step while the pointer stays outside the roll.
    static constexpr int kScrollIntervalMs = 50;

    explicit CScoreDropTarget(CScoreWnd* window);
    CScoreDropTarget(const CScoreDropTarget&) = delete;
    CScoreDropTarget& operator=(const CScoreDropTarget&) = delete;

    // Each answers the drop action the window allows (Qt::IgnoreAction: refused).
    Qt::DropAction OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    Qt::DropAction OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    void OnDragLeave();
    // True when the window took the drop.
    bool OnDrop(const QMimeData* data, Qt::DropAction action, QPoint point);

    QPoint GetDragPoint() const { return m_point; }
    bool IsScrollTimerActive() const { return m_scrollTimer.isActive(); }
    // One drag-scroll step at the last point (the timer's work; tests call it directly).
    void ScrollStep();

private:
    void FollowPoint(QPoint point);

    CScoreWnd* m_window;
    QPoint m_point{-1, -1};
    Qt::KeyboardModifiers m_keys = Qt::NoModifier;
    QTimer m_scrollTimer;
};
