/*
 * Replays a queue of steps. Input steps come back from Next in order. A Wait step stays at the
 * front and hands out one Timer input per call for each running timer due by its end; then it is
 * dropped and the clock jumps to that end. StartTimer schedules from the current clock, so timers
 * the loop starts mid-run fire when real ones would.
 */
#include "editor/controls/ScriptedInput.h"

#include <algorithm>

CScriptedInput& CScriptedInput::Add(const InputEvent& input)
{
    m_script.push_back(Step{false, 0, input});
    return *this;
}

namespace {

InputEvent Mouse(InputKind kind, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
{
    InputEvent input;
    input.kind = kind;
    input.pos = pos;
    input.buttons = buttons;
    input.modifiers = modifiers;
    return input;
}

}  // namespace

CScriptedInput& CScriptedInput::Move(QPoint pos, Qt::KeyboardModifiers modifiers)
{
    // Moves report the left button held, as in a drag.
    return Add(Mouse(InputKind::MouseMove, pos, Qt::LeftButton, modifiers));
}

CScriptedInput& CScriptedInput::Release(QPoint pos)
{
    return Add(Mouse(InputKind::LButtonUp, pos, Qt::NoButton));
}

CScriptedInput& CScriptedInput::Press(QPoint pos)
{
    return Add(Mouse(InputKind::LButtonDown, pos, Qt::LeftButton));
}

CScriptedInput& CScriptedInput::RightButton(QPoint pos)
{
    return Add(Mouse(InputKind::RButtonDown, pos, Qt::LeftButton | Qt::RightButton));
}

CScriptedInput& CScriptedInput::Wheel(int delta, QPoint pos)
{
    InputEvent input = Mouse(InputKind::Wheel, pos, Qt::NoButton);
    input.wheelDelta = delta;
    return Add(input);
}

CScriptedInput& CScriptedInput::Key(int key, QString text, Qt::KeyboardModifiers modifiers)
{
    InputEvent input;
    input.kind = InputKind::KeyDown;
    input.key = key;
    input.text = std::move(text);
    input.modifiers = modifiers;
    return Add(input);
}

CScriptedInput& CScriptedInput::KeyUp(int key)
{
    InputEvent input;
    input.kind = InputKind::KeyUp;
    input.key = key;
    return Add(input);
}

CScriptedInput& CScriptedInput::Timer(int id)
{
    InputEvent input;
    input.kind = InputKind::Timer;
    input.timerId = id;
    return Add(input);
}

CScriptedInput& CScriptedInput::LoseCapture()
{
    InputEvent input;
    input.kind = InputKind::CaptureLost;
    return Add(input);
}

CScriptedInput& CScriptedInput::Wait(int ms)
{
    // Wait ends add up along the script: Wait(300) then Wait(100) end at 300 and 400; a negative
    // wait adds nothing.
    m_scriptEnd += std::max(0, ms);
    m_script.push_back(Step{true, m_scriptEnd, {}});
    return *this;
}

InputEvent CScriptedInput::Next()
{
    InputEvent input = NextScripted();
    if (m_observer) m_observer(input);
    return input;
}

InputEvent CScriptedInput::NextScripted()
{
    while (!m_script.empty()) {
        Step& step = m_script.front();
        if (!step.wait) {
            InputEvent input = step.input;
            m_script.pop_front();
            return input;
        }
        auto next = m_running.end();
        for (auto it = m_running.begin(); it != m_running.end(); ++it) {
            // The earliest due timer wins. On a tie the lower id wins, because the map iterates in
            // id order and only a strictly earlier time replaces the pick.
            if (next == m_running.end() || it->second.due < next->second.due) next = it;
        }
        // Example: a 100 ms timer started at 0, followed by Wait(250), fires at 100 and 200. The
        // next due time, 300, is past 250, so the step is dropped and the clock set to 250.
        if (next != m_running.end() && next->second.due <= step.until) {
            m_now = std::max(m_now, next->second.due);
            next->second.due += next->second.period;
            InputEvent input;
            input.kind = InputKind::Timer;
            input.timerId = next->first;
            return input;
        }
        m_now = std::max(m_now, step.until);
        m_script.pop_front();
    }
    m_ranDry = true;
    return InputEvent{};
}

void CScriptedInput::StartTimer(int id, int periodMs)
{
    // The period is at least 1 ms so that a wait can end, while the record keeps the period as
    // asked; restarting an id replaces its schedule.
    const int period = std::max(1, periodMs);
    m_running[id] = Running{period, m_now + period};
    m_started.emplace_back(id, periodMs);
}

void CScriptedInput::StopTimer(int id)
{
    m_running.erase(id);
}

void CScriptedInput::SetCapture()
{
    // Only a change into capture is counted.
    if (!m_captured) ++m_captureCount;
    m_captured = true;
}

void CScriptedInput::ReleaseCapture()
{
    m_captured = false;
}
