// What the track tab bar needs of the score window that embeds it: the window (source of drag
// input), invalidation and immediate repaint for drag feedback, and the pointer shape during
// tab and splitter drags. The score window implements it; tests give a recording fake.
// User-interface thread only.
#pragma once

#include <QCursor>
#include <QRect>

class QWidget;
class IInputSource;

class ITrackTabBarOwner {
public:
    virtual ~ITrackTabBarOwner() = default;

    virtual QWidget* Window() = 0;
    // The input of modal drag loops; null: a nested event loop over Window().
    virtual IInputSource* DragInput() { return nullptr; }
    virtual void InvalidateRect(const QRect& rect) = 0;
    // Paints what was invalidated now (drag feedback follows the pointer).
    virtual void UpdateNow() {}
    virtual void SetDragCursor(const QCursor& cursor) { (void)cursor; }
    // The splitter moved: the tab bar now ends at barRight (the scroll bar has been moved too).
    virtual void OnSplitterMoved(int barRight) { (void)barRight; }
};
