// What the time ruler needs of the score window that embeds it: the window (parent of dialogs
// and source of drag input), its undo target, invalidation and immediate repaint, the position
// read-outs, one horizontal scroll step, the redraw switch, the tempo display and the pointer
// shape during drags. The score window implements it; tests give a recording fake. User-
// interface thread only.
#pragma once

#include <QCursor>
#include <QRect>
#include <cstdint>

class QWidget;
class IInputSource;
class IScoreUndoTarget;

class ITimeRulerOwner {
public:
    // Sources of the position read-outs.
    static constexpr int kSourceRuler = 2;

    virtual ~ITimeRulerOwner() = default;

    virtual QWidget* Window() = 0;
    // The input of modal drag loops; null: a nested event loop over Window().
    virtual IInputSource* DragInput() { return nullptr; }
    virtual IScoreUndoTarget* UndoTarget() = 0;
    // The program-wide grid-tick toggle.
    virtual bool GridTicksEnabled() const { return false; }

    virtual void InvalidateRect(const QRect& rect) = 0;
    // Paints what was invalidated now (drag feedback follows the pointer).
    virtual void UpdateNow() {}
    // WM_SHOW_POSITION and WM_SHOW_READOUT.
    virtual void ShowPosition(int source, int32_t clock) = 0;
    virtual void ShowReadout(int source, int32_t value) = 0;
    // One WM_HSCROLL line step, left (-1) or right (+1); the window moves the ruler's scroll
    // position itself.
    virtual void ScrollStep(int direction) = 0;
    virtual void SetRedraw(bool on) = 0;
    // The button panel's tempo read-out after a tempo edit.
    virtual void RefreshTempoDisplay() {}
    virtual void SetDragCursor(const QCursor& cursor) { (void)cursor; }
};
