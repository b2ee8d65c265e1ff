// A scripted input source for tests of the modal loops: inputs given in order, with Wait steps
// that fire the running timers as real time would, and a record of what the loop asked of the
// source (timers, capture, pointer moves). When the script runs out it answers CaptureLost and
// notes that it ran dry. GUI-free; any single thread.
#pragma once

#include <QPoint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "editor/controls/InputSource.h"

class CScriptedInput final : public IInputSource {
public:
    explicit CScriptedInput(QWidget* window = nullptr) : m_window(window) {}

    // Script steps; each returns the script for chaining.
    CScriptedInput& Add(const InputEvent& input);
    CScriptedInput& Move(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    CScriptedInput& Release(QPoint pos);
    CScriptedInput& Press(QPoint pos);
    CScriptedInput& RightButton(QPoint pos = {});
    CScriptedInput& Key(int key, QString text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    CScriptedInput& KeyUp(int key);
    CScriptedInput& CtrlDown() { return Key(Qt::Key_Control, {}, Qt::ControlModifier); }
    CScriptedInput& CtrlUp() { return KeyUp(Qt::Key_Control); }
    CScriptedInput& Escape() { return Key(Qt::Key_Escape); }
    CScriptedInput& Wheel(int delta, QPoint pos = {});
    CScriptedInput& Timer(int id);
    CScriptedInput& LoseCapture();
    // Lets time pass: every running timer fires as often as its period fits, in time order.
    CScriptedInput& Wait(int ms);

    QWidget* Window() const override { return m_window; }
    InputEvent Next() override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void SetCapture() override;
    void ReleaseCapture() override;
    bool HasCapture() const override { return m_captured; }
    void SetCursorPos(QPoint windowPos) override { m_cursorMoves.push_back(windowPos); }

    // Called with each input just before the loop gets it (tests read the control's state here).
    void SetObserver(std::function<void(const InputEvent&)> observer) { m_observer = std::move(observer); }

    // What the loop did.
    bool RanDry() const { return m_ranDry; }
    size_t Remaining() const { return m_script.size(); }
    bool TimerRunning(int id) const { return m_running.count(id) != 0; }
    const std::vector<std::pair<int, int>>& TimersStarted() const { return m_started; }
    int CaptureCount() const { return m_captureCount; }
    const std::vector<QPoint>& CursorMoves() const { return m_cursorMoves; }
    long long Now() const { return m_now; }

private:
    InputEvent NextScripted();

    struct Step {
        bool wait = false;
        long long until = 0;
        InputEvent input;
    };
    struct Running {
        int period = 0;
        long long due = 0;
    };

    QWidget* m_window;
    std::deque<Step> m_script;
    long long m_scriptEnd = 0;  // time at the end of the script so far
    long long m_now = 0;
    std::map<int, Running> m_running;
    std::vector<std::pair<int, int>> m_started;
    std::vector<QPoint> m_cursorMoves;
    int m_captureCount = 0;
    bool m_captured = false;
    bool m_ranDry = false;
    std::function<void(const InputEvent&)> m_observer;
};
