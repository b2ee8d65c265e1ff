// The drag loops: when a press turns into a drag, each step of a drag, its end, and the
// floating-window host asked to hide and restore once per drag; scripted and real input.
#include "editor/controls/DragCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

#include "ControlsTest.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/ScriptedInput.h"

namespace {

// Counts each request to hide or restore floating windows and answers 1 every time; tests zero the
// counters before the drag they measure, so a count of 1 means exactly one call during that drag.
class FakeHost : public IFloatingWindowHost {
public:
    int HideOverlappingPopups(QWidget*) override
    {
        ++hides;
        return 1;
    }
    int RestoreHiddenPopups(QWidget*) override
    {
        ++restores;
        return 1;
    }
    int hides = 0;
    int restores = 0;
};

// Installs the fake host after the base setup and keeps the host it replaced. TearDown puts that
// host back before the base teardown, so no later test sees a pointer to this fixture's member.
class DragCaptureTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        m_previous = SetFloatingWindowHost(&m_host);
    }
    void TearDown() override
    {
        SetFloatingWindowHost(m_previous);
        ControlsTest::TearDown();
    }

    FakeHost m_host;
    IFloatingWindowHost* m_previous = nullptr;
};

// Every case presses here, and each distance the cases test is measured from this point.
const QPoint kPress(50, 50);

// Each case scripts the input that follows a press at kPress, then checks what BeginDragCapture
// returns, its result code and where it says the drag began. With threshold 0, a move of one pixel
// on either axis (49,50 or 51,51) stays inside until the 300 ms wait starts the drag at the press
// point. A move of two pixels starts at once, from the moved point. With threshold 5, (54,46) is
// four pixels away on each axis and stays inside, while (55,50) starts the drag. Release, Escape,
// the right button and lost capture abandon the press with 0 and -1.
TEST_F(DragCaptureTest, PressTurnsIntoADragOrIsAbandoned)
{
    struct Case {
        const char* name;
        std::function<void(CScriptedInput&)> script;
        int delay, threshold;
        int started, result;
        QPoint point;
    } cases[] = {
        {"held without moving: the timer starts it", [](CScriptedInput& in) { in.Wait(300); }, 300, 0, 1, 1, kPress},
        {"1 pixel left stays inside", [](CScriptedInput& in) { in.Move({49, 50}).Wait(300); }, 300, 0, 1, 1, kPress},
        {"1 pixel up stays inside", [](CScriptedInput& in) { in.Move({50, 49}).Wait(300); }, 300, 0, 1, 1, kPress},
        {"1 pixel right stays inside", [](CScriptedInput& in) { in.Move({51, 51}).Wait(300); }, 300, 0, 1, 1, kPress},
        {"2 pixels right starts", [](CScriptedInput& in) { in.Move({52, 50}); }, 300, 0, 1, 1, {52, 50}},
        {"2 pixels left starts", [](CScriptedInput& in) { in.Move({48, 50}); }, 300, 0, 1, 1, {48, 50}},
        {"inside a threshold of 5", [](CScriptedInput& in) { in.Move({54, 46}).Move({55, 50}); }, 300, 5, 1, 1, {55, 50}},
        {"released", [](CScriptedInput& in) { in.Move({51, 50}).Release({51, 50}); }, 300, 0, 0, -1, kPress},
        {"Escape", [](CScriptedInput& in) { in.Escape(); }, 300, 0, 0, -1, kPress},
        {"right button", [](CScriptedInput& in) { in.RightButton(kPress); }, 300, 0, 0, -1, kPress},
        {"capture lost", [](CScriptedInput& in) { in.LoseCapture(); }, 300, 0, 0, -1, kPress},
        {"other keys and the wheel are ignored", [](CScriptedInput& in) { in.Key(Qt::Key_A, "a").Wheel(120).Wait(300); },
         300, 0, 1, 1, kPress},
        {"no delay: at once", [](CScriptedInput&) {}, 0, 0, 1, 1, kPress},
    };
    for (const Case& c : cases) {
        m_host.hides = 0;
        CScriptedInput input;
        c.script(input);
        QPoint point = kPress;
        int result = 0;
        // The fifth argument is false here, which lets the host be asked to hide its windows. The
        // pointer argument is written back only when a drag starts.
        EXPECT_EQ(BeginDragCapture(input, point, result, c.delay, false, c.threshold), c.started) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(point, c.point) << c.name;
        // Capture is still held on return only when the drag started, so a caller that gets 1 owns
        // the capture until it calls EndDragCapture.
        EXPECT_EQ(input.HasCapture(), c.started == 1) << c.name;
        // The delay timer must be stopped on every way out, including every cancellation and the
        // zero-delay start.
        EXPECT_FALSE(input.TimerRunning(kDragDelayTimer)) << c.name;
        EXPECT_FALSE(input.RanDry()) << c.name;
        // The immediate start does not hide the floating windows.
        EXPECT_EQ(m_host.hides, c.started == 1 && c.delay != 0 ? 1 : 0) << c.name;
    }
}

// Nine scripted events feed only five calls, so events that do not finish a step are used up
// inside a single call. The result moves to 2 and then 3 while last stays at 60,50, so a step that
// changes only the result does not move the point. The release returns 0 with result 1.
TEST_F(DragCaptureTest, PumpStepsUntilTheDragEnds)
{
    struct Step {
        int returned, result;
        QPoint last;
    };
    CScriptedInput input;
    input.Move({60, 50})
        .Move({60, 50})  // the same point: ignored
        .Key(Qt::Key_A, "a")
        .Add({InputKind::RButtonUp, {}, 0, {}, 0, 0, Qt::NoModifier, Qt::NoButton})
        .Wheel(-120)
        .CtrlDown()
        .CtrlUp()
        .Move({61, 52})
        .Release({61, 52});
    const Step expected[] = {
        {1, 0, {60, 50}}, {1, 2, {60, 50}}, {1, 3, {60, 50}}, {1, 3, {61, 52}}, {0, 1, {61, 52}},
    };
    QPoint last = kPress;
    int result = 0;
    for (const Step& step : expected) {
        EXPECT_EQ(PumpDragMessage(input, last, result), step.returned);
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(last, step.last);
    }
    // Zero remaining shows the release was the last event read and that no call read ahead past
    // it.
    EXPECT_EQ(input.Remaining(), 0u);

    // After a drag has started, Escape, the right button and lost capture all end the pump with 0
    // and result -1, the same code a press abandoned before starting gets.
    const std::pair<std::function<void(CScriptedInput&)>, int> endings[] = {
        {[](CScriptedInput& in) { in.Escape(); }, -1},
        {[](CScriptedInput& in) { in.RightButton(); }, -1},
        {[](CScriptedInput& in) { in.LoseCapture(); }, -1},
    };
    // Each ending runs on a fresh script, so only its single event decides the result. last and
    // result carry over from the run above.
    for (const auto& [script, code] : endings) {
        CScriptedInput ending;
        script(ending);
        EXPECT_EQ(PumpDragMessage(ending, last, result), 0);
        EXPECT_EQ(result, code);
    }
}

// The first call passes over the Ctrl press and returns 1 only after the move. The Ctrl release
// then ends the Ex pump with result 1, where the plain pump would go on.
TEST_F(DragCaptureTest, PumpExIgnoresCtrlDownAndEndsOnCtrlUp)
{
    CScriptedInput input;
    input.CtrlDown().Move({70, 70}).CtrlUp();
    QPoint last = kPress;
    int result = 0;
    EXPECT_EQ(PumpDragMessageEx(input, last, result), 1);
    EXPECT_EQ(last, QPoint(70, 70));
    EXPECT_EQ(PumpDragMessageEx(input, last, result), 0);
    EXPECT_EQ(result, 1);
}

// Runs the whole begin, pump and end sequence with the keep flag off and on. Off, the host hides
// once at the start and restores once at the end. On, it is never called. CaptureCount of 1 shows
// capture is taken once for each drag, not once for each step.
TEST_F(DragCaptureTest, HostHidesAndRestoresOncePerDrag)
{
    for (const bool keep : {false, true}) {
        m_host.hides = m_host.restores = 0;
        CScriptedInput input;
        input.Move({60, 60}).Move({70, 70}).Move({80, 80}).Release({80, 80});
        QPoint point = kPress;
        int result = 0;
        ASSERT_EQ(BeginDragCapture(input, point, result, 300, keep, 0), 1);
        QPoint last = point;
        // Drains the steps until the release makes the pump return 0.
        while (PumpDragMessage(input, last, result) != 0) {
        }
        EndDragCapture(input, keep);
        EXPECT_EQ(m_host.hides, keep ? 0 : 1);
        EXPECT_EQ(m_host.restores, keep ? 0 : 1);
        EXPECT_FALSE(input.HasCapture());
        EXPECT_EQ(input.CaptureCount(), 1);
    }
    // With no host installed, begin and end still run. TearDown puts the saved host back
    // afterwards.
    SetFloatingWindowHost(nullptr);
    CScriptedInput input;
    input.Wait(300);
    QPoint point = kPress;
    int result = 0;
    EXPECT_EQ(BeginDragCapture(input, point, result, 300, false, 0), 1) << "no host: nothing to hide";
    EndDragCapture(input, false);
}

// CEventLoopInput reads the events Qt delivers to a real widget. Moves are posted before the
// capture begins, so they are already queued when it starts reading.
TEST_F(DragCaptureTest, EventLoopSourceTakesTheWindowsRealInput)
{
    QWidget window;
    window.resize(200, 200);
    auto post = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QCoreApplication::postEvent(&window, new QMouseEvent(type, at, window.mapToGlobal(at), button, buttons,
                                                             Qt::NoModifier));
    };
    {
        CEventLoopInput input(&window);
        // (51,50) is one pixel away and stays inside, while (58,50) starts the drag. The point
        // therefore becomes (58,50) long before the 5000 ms delay could run out, and the host
        // hides once.
        post(QEvent::MouseMove, {51, 50}, Qt::NoButton, Qt::LeftButton);
        post(QEvent::MouseMove, {58, 50}, Qt::NoButton, Qt::LeftButton);
        QPoint point = kPress;
        int result = 0;
        EXPECT_EQ(BeginDragCapture(input, point, result, 5000, false, 0), 1);
        EXPECT_EQ(point, QPoint(58, 50));
        EXPECT_EQ(m_host.hides, 1);
        // The release is posted only after begin returns, so the pump, not the start, is what sees
        // it and ends with result 1.
        post(QEvent::MouseButtonRelease, {58, 50}, Qt::LeftButton, Qt::NoButton);
        QPoint last = point;
        EXPECT_EQ(PumpDragMessage(input, last, result), 0);
        EXPECT_EQ(result, 1);
        EndDragCapture(input, false);
        EXPECT_EQ(m_host.restores, 1);
    }
    {
        CEventLoopInput input(&window);
        QPoint point = kPress;
        int result = 0;
        // Nothing is queued here, so only the 20 ms timer can start the drag. The keep flag is on,
        // so the host is not involved.
        EXPECT_EQ(BeginDragCapture(input, point, result, 20, true, 0), 1) << "started by the delay's timer";
        EndDragCapture(input, true);
    }
    {
        CEventLoopInput input(&window);
        // A release already waiting in the queue abandons the press with 0 and -1. No
        // EndDragCapture follows because no capture was taken.
        post(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
        QPoint point = kPress;
        int result = 0;
        EXPECT_EQ(BeginDragCapture(input, point, result, 5000, false, 0), 0);
        EXPECT_EQ(result, -1);
    }
}

}  // namespace
