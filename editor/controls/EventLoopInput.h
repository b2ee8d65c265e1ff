// The program's input source: a nested event loop that takes the window's mouse, key and wheel
// events (and every key event of the application while it waits, as a captured window would),
// the timers it started and the loss of the capture (the window hidden, deactivated, ungrabbed
// or destroyed). Other events are delivered as usual. GUI thread only; one loop per source.
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <map>
#include <memory>

#include "editor/controls/InputSource.h"

class QTimer;

class CEventLoopInput final : public QObject, public IInputSource {
public:
    explicit CEventLoopInput(QWidget* window);
    ~CEventLoopInput() override;

    QWidget* Window() const override;
    InputEvent Next() override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void SetCapture() override;
    void ReleaseCapture() override;
    bool HasCapture() const override;
    void SetCursorPos(QPoint windowPos) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Push(const InputEvent& input);

    QPointer<QWidget> m_window;
    std::deque<InputEvent> m_queue;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    bool m_waiting = false;
    bool m_captured = false;
};

// The input of one modal loop: the source a caller (a test) gave, else a nested event loop over
// the window for as long as the scope lives.
class CInputScope {
public:
    CInputScope(IInputSource* given, QWidget* window)
    {
        if (given == nullptr) m_own = std::make_unique<CEventLoopInput>(window);
        m_input = given != nullptr ? given : m_own.get();
    }
    IInputSource& operator*() const { return *m_input; }
    IInputSource* operator->() const { return m_input; }

private:
    std::unique_ptr<CEventLoopInput> m_own;
    IInputSource* m_input;
};
