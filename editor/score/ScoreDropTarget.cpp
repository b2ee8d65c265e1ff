/*
 * Forwards each drag event to the score window while remembering the last drag point and key
 * modifiers, and runs a repeating scroll step at that point while the pointer stays outside the
 * piano roll. Leave and drop stop the timer and reset the point to (-1, -1).
 */
#include "editor/score/ScoreDropTarget.h"

#include "editor/score/ScoreWnd.h"

CScoreDropTarget::CScoreDropTarget(CScoreWnd* window) : m_window(window)
{
    m_scrollTimer.setInterval(kScrollIntervalMs);
    m_scrollTimer.callOnTimeout([this] { ScrollStep(); });
}

void CScoreDropTarget::FollowPoint(QPoint point)
{
    m_point = point;
    // The roll scrolls while the pointer waits outside it (over the ruler, keyboard, tab row...).
    const bool outside = !m_window->GetLayout().roll.contains(point);
    // Starting only when idle matters, since starting a running QTimer restarts its interval and
    // frequent drag-over events would keep postponing the step.
    if (outside && !m_scrollTimer.isActive()) {
        m_scrollTimer.start();
    } else if (!outside) {
        m_scrollTimer.stop();
    }
}

Qt::DropAction CScoreDropTarget::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point)
{
    m_keys = keys;
    FollowPoint(point);
    return m_window->OnDragEnter(data, keys, point);
}

Qt::DropAction CScoreDropTarget::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point)
{
    m_keys = keys;
    FollowPoint(point);
    return m_window->OnDragOver(data, keys, point);
}

void CScoreDropTarget::OnDragLeave()
{
    m_scrollTimer.stop();
    m_point = QPoint(-1, -1);
    m_window->OnDragLeave();
}

bool CScoreDropTarget::OnDrop(const QMimeData* data, Qt::DropAction action, QPoint point)
{
    m_scrollTimer.stop();
    m_point = QPoint(-1, -1);
    return m_window->OnDrop(data, action, point);
}

void CScoreDropTarget::ScrollStep()
{
    // A point of (-1, -1) means no drag is in progress; a step that fires then stops the timer
    // without scrolling.
    if (m_point.x() < 0 && m_point.y() < 0) {
        m_scrollTimer.stop();
        return;
    }
    m_window->OnDragScroll(m_keys, m_point);
}
