// What the control-track pane and its edit tools need of the score window that embeds them:
// the window (parent of menus and dialogs, source of drag input), invalidation and immediate
// repaint, the read-outs of the button panel, one horizontal scroll step, the redraw switch,
// the pointer shape during drags, commands posted to the main window, the lane selector's
// pop-up menu, the editor settings the pane reads and the re-validation of singers after the
// voice database changed. The score window implements it; tests give a recording fake.
// User-interface thread only.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <cstdint>

class QMenu;
class QWidget;
class IInputSource;

class ICtrlPaneOwner {
public:
    // Source of the read-outs (WM_SHOW_POSITION / WM_SHOW_READOUT wParam).
    static constexpr int kSourceCtrlTrack = 5;

    virtual ~ICtrlPaneOwner() = default;

    virtual QWidget* Window() = 0;
    // The input of modal drag loops; null: a nested event loop over Window().
    virtual IInputSource* DragInput() { return nullptr; }

    // A null rectangle: the whole window.
    virtual void InvalidateRect(const QRect& rect) = 0;
    // Paints what was invalidated now (drag feedback follows the pointer).
    virtual void UpdateNow() {}
    virtual void ShowPosition(int source, int32_t clock) = 0;
    virtual void ShowReadout(int source, int32_t value) = 0;
    // One WM_HSCROLL line step, left (-1) or right (+1); the window moves the ruler itself.
    virtual void ScrollStep(int direction) = 0;
    virtual void SetRedraw(bool on) = 0;
    virtual void SetDragCursor(const QCursor& cursor) { (void)cursor; }

    // The program-wide grid-tick toggle.
    virtual bool GridTicksEnabled() const { return false; }
    // The engine version of the editor settings (100 has no Portamento Timing).
    virtual int EngineVersion() const { return 0; }
    // A command to the main window, delivered later (the lane walk of Page Up / Page Down).
    virtual void PostCommand(int id) = 0;
    // Runs a pop-up menu at a window point; the chosen command id, 0 when none was chosen.
    virtual int TrackPopupMenu(QMenu& menu, QPoint windowPos) = 0;
    // The pane's value or resolution box (control id 1024) ended: the window ends the edit through
    // OnEditEnd and acts on the change; false when the pane must end it itself.
    virtual bool NotifyEditEnded(int controlId)
    {
        (void)controlId;
        return false;
    }
    // After the singer editor changed the voice database: every singer of the sequence checked
    // again; true when some singer had to be set to the default.
    virtual bool RevalidateSingers() { return false; }
};
