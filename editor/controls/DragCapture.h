// The modal drag loops: BeginDragCapture waits until a press turns into a drag (held long
// enough, or moved out of a small rectangle), PumpDragMessage / PumpDragMessageEx take one step
// of a drag, EndDragCapture ends it. They read their input from an input source for the
// dragged window (the program: CEventLoopInput; tests: CScriptedInput). While a drag runs, the
// floating-window host (the main frame) hides the pop-up windows that overlap the dragged
// window; without a host nothing is hidden. GUI thread only.
#pragma once

#include <QPoint>

#include "editor/controls/InputSource.h"

class QWidget;

// The main frame's hiding of its floating windows during drags.
class IFloatingWindowHost {
public:
    virtual ~IFloatingWindowHost() = default;
    virtual int HideOverlappingPopups(QWidget* window) = 0;
    virtual int RestoreHiddenPopups(QWidget* window) = 0;
};

// Sets the process's host (null: none); returns the previous one. The host must outlive drags.
IFloatingWindowHost* SetFloatingWindowHost(IFloatingWindowHost* host);
IFloatingWindowHost* GetFloatingWindowHost();

// Timer id of the wait in BeginDragCapture.
inline constexpr int kDragDelayTimer = 100;

// Results written by the loops.
inline constexpr int kDragCancelled = -1;
inline constexpr int kDragStarted = 1;  // BeginDragCapture; also PumpDragMessage: button released
inline constexpr int kDragEnded = 1;
inline constexpr int kDragCtrlDown = 2;
inline constexpr int kDragCtrlUp = 3;

// Captures the mouse; with a delay of 0 the drag starts at once. Otherwise waits for the delay's
// timer or a move out of the point inflated by threshold (threshold <= 0: 1 pixel left and up,
// 2 right and down); release, Escape, the right button and capture loss abandon it (result -1,
// capture released, 0 returned). On a start the point becomes the mouse position of the move,
// result is 1, the host hides the overlapping pop-ups unless keepFloating, and 1 is returned.
int BeginDragCapture(IInputSource& input, QPoint& point, int& result, int delayMs, bool keepFloating,
                     int threshold);
// One step: 1 when the caller has something to handle (a move to a new point, now in lastPoint;
// Ctrl down: result 2; Ctrl up: result 3), 0 when the drag ended (result 1 released, -1 cancelled
// by capture loss, Escape or the right button).
int PumpDragMessage(IInputSource& input, QPoint& lastPoint, int& result);
// The same, but Ctrl down is ignored and Ctrl up ends the drag with result 1.
int PumpDragMessageEx(IInputSource& input, QPoint& lastPoint, int& result);
// Restores the hidden pop-ups (unless keepFloating) and releases the capture.
void EndDragCapture(IInputSource& input, bool keepFloating);
