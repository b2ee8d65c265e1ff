/*
 * Holds the process-wide floating-window host and runs the drag loops on an IInputSource.
 * BeginDragCapture takes the capture and blocks on Next() until the press becomes a drag or is
 * abandoned. The caller then calls PumpDragMessage or PumpDragMessageEx repeatedly; each reads
 * events until one needs handling. EndDragCapture restores the pop-ups hidden at the start and
 * releases the capture, so it needs the same keepFloating value that began the drag or hidden
 * pop-ups stay hidden.
 */
#include "editor/controls/DragCapture.h"

namespace {

// A function-local static: a single host for the whole process, null until SetFloatingWindowHost
// is called.
IFloatingWindowHost*& Host()
{
    static IFloatingWindowHost* host = nullptr;
    return host;
}

// Inside a rectangle of left/top inclusive and right/bottom exclusive edges.
bool Inside(QPoint p, int left, int top, int right, int bottom)
{
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

// Reads events until one needs the caller: it returns 1 with lastPoint or result updated, or 0
// with result set once the drag is over. A move to the same point is skipped, so a 1 after a move
// always means a new position. ctrlSteps selects how the two public variants treat Ctrl.
int PumpDrag(IInputSource& input, QPoint& lastPoint, int& result, bool ctrlSteps)
{
    for (;;) {
        const InputEvent in = input.Next();
        switch (in.kind) {
        case InputKind::CaptureLost:
        case InputKind::RButtonDown:
            result = kDragCancelled;
            return 0;
        case InputKind::LButtonUp:
            result = kDragEnded;
            return 0;
        case InputKind::KeyDown:
            if (in.key == Qt::Key_Escape) {
                result = kDragCancelled;
                return 0;
            }
            // Without ctrlSteps, Ctrl down falls through to break and is ignored.
            if (in.key == Qt::Key_Control && ctrlSteps) {
                result = kDragCtrlDown;
                return 1;
            }
            break;
        case InputKind::KeyUp:
            if (in.key == Qt::Key_Control) {
                if (ctrlSteps) {
                    result = kDragCtrlUp;
                    return 1;
                }
                result = kDragEnded;
                return 0;
            }
            break;
        case InputKind::MouseMove:
            if (in.pos != lastPoint) {
                lastPoint = in.pos;
                return 1;
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace

IFloatingWindowHost* SetFloatingWindowHost(IFloatingWindowHost* host)
{
    IFloatingWindowHost* previous = Host();
    Host() = host;
    return previous;
}

IFloatingWindowHost* GetFloatingWindowHost()
{
    return Host();
}

int BeginDragCapture(IInputSource& input, QPoint& point, int& result, int delayMs, bool keepFloating,
                     int threshold)
{
    input.SetCapture();
    if (delayMs == 0) {
        result = kDragStarted;
        return 1;
    }
    // The default rectangle spans x-1 to x+2 with an exclusive right edge, so one pixel of play
    // each way. With threshold 3 and point (10,10), 7..12 stays inside on each axis and a move to
    // 13 starts the drag: three pixels of play to the left and up, two to the right and down.
    int left = point.x() - 1, top = point.y() - 1, right = point.x() + 2, bottom = point.y() + 2;
    if (threshold > 0) {
        left = point.x() - threshold;
        top = point.y() - threshold;
        right = point.x() + threshold;
        bottom = point.y() + threshold;
    }
    input.StartTimer(kDragDelayTimer, delayMs);
    result = 0;
    // A result of 0 means undecided, and every decision writes a nonzero value. A button release
    // cancels here, unlike during the drag, where it ends the drag normally.
    while (result == 0) {
        const InputEvent in = input.Next();
        switch (in.kind) {
        case InputKind::CaptureLost:
        case InputKind::LButtonUp:
        case InputKind::RButtonDown:
            result = kDragCancelled;
            break;
        case InputKind::KeyDown:
            if (in.key == Qt::Key_Escape) result = kDragCancelled;
            break;
        case InputKind::Timer:
            result = kDragStarted;
            break;
        case InputKind::MouseMove:
            if (!Inside(in.pos, left, top, right, bottom)) {
                // The point changes only when a move starts the drag; a start by the timer keeps
                // the press point.
                point = in.pos;
                result = kDragStarted;
            }
            break;
        default:
            break;
        }
    }
    // The timer is stopped on both outcomes, so no late timer event reaches a later loop.
    input.StopTimer(kDragDelayTimer);
    if (result != kDragStarted) {
        input.ReleaseCapture();
        return 0;
    }
    // Pop-ups are hidden only on a successful start, so a cancelled begin leaves nothing to
    // restore.
    if (!keepFloating && Host() != nullptr) Host()->HideOverlappingPopups(input.Window());
    return 1;
}

int PumpDragMessage(IInputSource& input, QPoint& lastPoint, int& result)
{
    return PumpDrag(input, lastPoint, result, true);
}

int PumpDragMessageEx(IInputSource& input, QPoint& lastPoint, int& result)
{
    return PumpDrag(input, lastPoint, result, false);
}

void EndDragCapture(IInputSource& input, bool keepFloating)
{
    if (!keepFloating && Host() != nullptr) Host()->RestoreHiddenPopups(input.Window());
    // The capture may already be gone, for example after the capture loss that ended the drag.
    if (input.HasCapture()) input.ReleaseCapture();
}
