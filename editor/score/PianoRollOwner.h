// What the piano roll needs of the score window that embeds it: the window (parent of message
// boxes, source of drag input), the undo target its tracks report to, invalidation and immediate
// repaint, the position read-outs, scroll steps during drags, the redraw switch, the pointer shape
// during drags, the time selection the window keeps, and the settings the roll reads. The score
// window implements it; tests give a recording fake. User-interface thread only.
#pragma once

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

class IInputSource;
class IScoreUndoTarget;
class CEditItem;
class IScoreDialogs;

// The [AutomaticVibrato] values the pencil reads.
struct AutoVibratoSettings {
    int enabled = 0;
    uint32_t noteLengthBeats = 0;  // minimum note length, in beats
    uint32_t vibratoType = 0;      // icon id of the vibrato to attach
    uint32_t lengthRatio = 0;      // numerator in the low 16 bits, denominator in the high 16
};

class IPianoRollOwner {
public:
    // Source of the position read-outs.
    static constexpr int kSourcePianoRoll = 4;

    virtual ~IPianoRollOwner() = default;

    virtual QWidget* Window() = 0;
    // The input of modal drag loops; null: a nested event loop over Window().
    virtual IInputSource* DragInput() { return nullptr; }
    // The owner of every track's undo manager.
    virtual IScoreUndoTarget* UndoTarget() = 0;

    virtual void InvalidateRect(const QRect& rect) = 0;
    // Paints what was invalidated now.
    virtual void UpdateNow() {}
    // WM_SHOW_POSITION and WM_SHOW_READOUT.
    virtual void ShowPosition(int source, int32_t clock) = 0;
    virtual void ShowReadout(int source, int32_t value) = 0;
    // One line step of the view (dx, dy each -1, 0 or +1); the window moves the scroll
    // positions of the ruler and the roll itself.
    virtual void ScrollStep(int dx, int dy) = 0;
    // One page step of the view, as ScrollStep.
    virtual void ScrollPage(int dx, int dy) { ScrollStep(dx, dy); }
    virtual void SetRedraw(bool on) { (void)on; }
    virtual void SetDragCursor(const QCursor& cursor) { (void)cursor; }

    // The time selection the window keeps (the ruler holds its clocks).
    virtual void ClearTimeSelection() {}
    // A time band released over [start, end): the window makes it its time selection; true
    // when one was made.
    virtual bool MakeTimeSelection(uint32_t start, uint32_t end)
    {
        (void)start;
        (void)end;
        return false;
    }
    // Deleting with a time selection deletes that range of the current track; the result as
    // DeleteSelection's.
    virtual int DeleteTimeRange() { return 0; }
    // A right press on a selected note: the window keeps or drops its time selection.
    virtual void KeepOrDropTimeSelection(QPoint point) { (void)point; }
    // The time band while it is dragged (null: gone), for the control-track pane.
    virtual void ShowTimeBand(const QRect* band) { (void)band; }

    // A double click on a target (or Tab onto a lyric or phonetic element): the window opens its
    // entry box or parameter dialog; the roll's result code (4 an entry box opened, 1 changed).
    virtual int EditTarget(uint16_t part, int element, CEditItem* item)
    {
        (void)part;
        (void)element;
        (void)item;
        return 2;
    }

    // The roll's entry box (control id 1023) ended: the window ends the entry through OnEntryEnd
    // and acts on the change; false when the roll must end it itself.
    virtual bool NotifyEditEnded(int controlId)
    {
        (void)controlId;
        return false;
    }

    // The modal dialogs the roll opens (phonemes, icon parameters, icon names); null: none.
    virtual IScoreDialogs* Dialogs() { return nullptr; }
    // A line for the user about the last edit (empty: clears it).
    virtual void ShowStatusText(const std::string& text) { (void)text; }
    // Runs a drag of the data out of the roll (the owner takes it) and answers the effect the
    // drop gave: 0 none, 1 copy, 2 move. The drop targets' handlers run while it waits.
    virtual int DoDragDrop(QMimeData* data, int allowedEffects)
    {
        QWidget* source = Window();
        if (!source) {
            delete data;
            return 0;
        }
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::DropActions(allowedEffects), Qt::MoveAction);
        return done == Qt::CopyAction ? 1 : done == Qt::MoveAction ? 2 : 0;
    }

    // Settings.
    virtual bool ShowVerticalGridSetting() const { return false; }
    virtual AutoVibratoSettings AutomaticVibrato() const { return {}; }
    // [ArdelMidi] dynamics resolution; -1: the icons' own points.
    virtual int DynamicsResolution() const { return -1; }
};
