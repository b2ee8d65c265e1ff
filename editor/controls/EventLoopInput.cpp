/*
 * Turns Qt events into a queue of InputEvent values for a modal caller that pulls them one at a
 * time with Next. An application-wide event filter, installed in the constructor and removed in
 * the destructor, queues the window's mouse and wheel events and every key event, but only while
 * Next is waiting; Next spins the event loop until the queue is non-empty. Timers from StartTimer
 * feed the same queue with at most one pending tick per id, and StopTimer removes both the timer
 * and its pending ticks. Hide, ungrab, destroy and deactivation queue a default InputEvent so the
 * waiting caller sees the capture end.
 */
#include "editor/controls/EventLoopInput.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

CEventLoopInput::CEventLoopInput(QWidget* window) : m_window(window)
{
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

CEventLoopInput::~CEventLoopInput()
{
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
    // A grab taken through SetCapture is dropped here, so it does not outlive the source.
    ReleaseCapture();
}

QWidget* CEventLoopInput::Window() const
{
    return m_window;
}

void CEventLoopInput::Push(const InputEvent& input)
{
    m_queue.push_back(input);
}

InputEvent CEventLoopInput::Next()
{
    // m_waiting gates the filter: events that arrive while nobody waits are delivered normally
    // instead of being queued.
    m_waiting = true;
    while (m_queue.empty()) {
        // With the window gone (the QPointer turned null) or no application, nothing can ever be
        // queued, so a default InputEvent is returned instead of blocking forever.
        if (m_window == nullptr || QCoreApplication::instance() == nullptr) {
            m_waiting = false;
            return InputEvent{};
        }
        // Blocks until some event arrives; the filter and the timer lambdas push into m_queue from
        // inside this call.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m_waiting = false;
    InputEvent input = m_queue.front();
    m_queue.pop_front();
    return input;
}

void CEventLoopInput::StartTimer(int id, int periodMs)
{
    // operator[] makes an empty slot for a new id, so the QTimer and its connection are built once
    // per id; a later call only restarts it with the new period.
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] {
            // A timer fires once more only after its last tick was taken, as a window's timer does.
            for (const InputEvent& queued : m_queue) {
                if (queued.kind == InputKind::Timer && queued.timerId == id) return;
            }
            InputEvent input;
            input.kind = InputKind::Timer;
            input.timerId = id;
            Push(input);
        });
    }
    timer->start(periodMs);
}

void CEventLoopInput::StopTimer(int id)
{
    // Erasing the unique_ptr deletes the QTimer, which also drops its connection; the queued ticks
    // are removed too, so no tick of a stopped timer reaches Next. An unknown id changes nothing.
    m_timers.erase(id);
    std::erase_if(m_queue, [id](const InputEvent& queued) {
        return queued.kind == InputKind::Timer && queued.timerId == id;
    });
}

void CEventLoopInput::SetCapture()
{
    if (m_window == nullptr) return;
    m_window->grabMouse();
    m_captured = true;
}

void CEventLoopInput::ReleaseCapture()
{
    // Only a grab this source took, and that the window still holds, is released; a grab owned by
    // another widget is left alone.
    if (m_captured && m_window != nullptr && QWidget::mouseGrabber() == m_window) m_window->releaseMouse();
    m_captured = false;
}

bool CEventLoopInput::HasCapture() const
{
    return m_captured;
}

void CEventLoopInput::SetCursorPos(QPoint windowPos)
{
    if (m_window != nullptr) QCursor::setPos(m_window->mapToGlobal(windowPos));
}

static InputEvent MouseInput(InputKind kind, const QMouseEvent* mouse)
{
    InputEvent input;
    input.kind = kind;
    // The position is relative to the receiving widget, which is always m_window here because only
    // its events are converted.
    input.pos = mouse->position().toPoint();
    input.modifiers = mouse->modifiers();
    input.buttons = mouse->buttons();
    return input;
}

bool CEventLoopInput::eventFilter(QObject* watched, QEvent* event)
{
    if (m_window == nullptr) return false;
    const bool ours = watched == m_window.data();
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // Mouse events of other widgets, and all mouse events while nobody waits, pass through
        // untouched.
        if (!ours || !m_waiting) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        InputKind kind = InputKind::MouseMove;
        if (event->type() != QEvent::MouseMove) {
            switch (mouse->button()) {
            case Qt::LeftButton:
                kind = event->type() == QEvent::MouseButtonDblClick ? InputKind::LButtonDblClk
                       : press                                      ? InputKind::LButtonDown
                                                                    : InputKind::LButtonUp;
                break;
            case Qt::RightButton:
                kind = press ? InputKind::RButtonDown : InputKind::RButtonUp;
                break;
            case Qt::MiddleButton:
                kind = press ? InputKind::MButtonDown : InputKind::MButtonUp;
                break;
            default:
                // Presses and releases of any other button are swallowed while waiting without
                // being queued.
                return true;
            }
        }
        Push(MouseInput(kind, mouse));
        return true;
    }
    case QEvent::Wheel: {
        if (!ours || !m_waiting) return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        InputEvent input;
        input.kind = InputKind::Wheel;
        input.pos = wheel->position().toPoint();
        // Only the vertical angle delta is kept, in eighths of a degree, so one standard notch
        // gives 120.
        input.wheelDelta = wheel->angleDelta().y();
        input.modifiers = wheel->modifiers();
        input.buttons = wheel->buttons();
        Push(input);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!m_waiting) return false;
        // Every widget's keys come to the loop while it waits; the shortcut pass of the same
        // key is swallowed too.
        const auto* key = static_cast<QKeyEvent*>(event);
        InputEvent input;
        input.kind = event->type() == QEvent::KeyPress ? InputKind::KeyDown : InputKind::KeyUp;
        input.key = key->key();
        input.text = key->text();
        input.modifiers = key->modifiers();
        Push(input);
        return true;
    }
    case QEvent::ShortcutOverride:
        return m_waiting;
    case QEvent::Hide:
    case QEvent::UngrabMouse:
    case QEvent::Destroy:
        // The event still reaches the window (false); the default entry only tells the waiting
        // caller the capture has ended.
        if (ours && m_waiting) Push(InputEvent{});
        return false;
    case QEvent::WindowDeactivate:
        // Deactivation is watched on the top-level window that holds m_window, not on m_window
        // itself.
        if (m_waiting && watched == m_window->window()) Push(InputEvent{});
        return false;
    default:
        return false;
    }
}
