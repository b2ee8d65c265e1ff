// The input of the controls' modal loops (drag capture, held spin arrow, drag-value edit,
// scroll-bar repeat): the next mouse, key, wheel, timer or capture-loss input of one window,
// timers by id, mouse capture and the pointer position. The program uses CEventLoopInput (a
// nested event loop over the window's events); tests use CScriptedInput (a list of inputs).
// GUI thread only. A source whose window is gone, or whose script ran out, answers CaptureLost,
// so every loop ends.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

enum class InputKind {
    MouseMove,
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    RButtonDown,
    RButtonUp,
    MButtonDown,
    MButtonUp,
    KeyDown,  // key: a Qt::Key; text: the characters it types, if any
    KeyUp,
    Wheel,  // wheelDelta: 120 per notch away from the user
    Timer,  // timerId
    CaptureLost,
};

struct InputEvent {
    InputKind kind = InputKind::CaptureLost;
    QPoint pos;  // window coordinates of a mouse or wheel input
    int key = 0;
    QString text;
    int timerId = 0;
    int wheelDelta = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButtons buttons = Qt::NoButton;  // held after the input
};

class IInputSource {
public:
    virtual ~IInputSource() = default;

    // The window whose input this is (may be null for a scripted source).
    virtual QWidget* Window() const = 0;
    // Waits for the next input; CaptureLost when the window can get no more.
    virtual InputEvent Next() = 0;
    // A periodic timer: Timer inputs with this id every period until stopped.
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer(int id) = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() const = 0;
    // Puts the mouse pointer at a point of the window.
    virtual void SetCursorPos(QPoint windowPos) = 0;
};
