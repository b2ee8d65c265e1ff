// The drag-value edit: dragging with scripted input, the wait that turns a click into focus or
// typing, the parent taking over a change, the wheel through real events, and typed values.
#include "editor/controls/DragValueEdit.h"

#include <gtest/gtest.h>

#include <QWheelEvent>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>

#include "ControlsTest.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/ScriptedInput.h"

namespace {

// The id the command handler expects on every notification.
constexpr int kEditId = 4004;
const QPoint kEditPress(20, 10);

// The edit sits at (10,10) and is 80×22 inside the window. Beside it is a focusable widget used to
// take focus away from the edit. The range is 0..35 and the value starts at 10, set with false so
// nothing is reported. The handler records the value at each kValueChange and counts each
// kValueUpdate.
class DragValueEditTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        m_window.resize(200, 100);
        m_edit = new CDragValueEdit(&m_window);
        SetDlgCtrlID(m_edit, kEditId);
        m_edit->setGeometry(10, 10, 80, 22);
        m_other = new QWidget(&m_window);
        m_other->setFocusPolicy(Qt::StrongFocus);
        m_other->setGeometry(100, 10, 20, 20);
        m_edit->SetRange(0, 35);
        m_edit->SetValue(10, false);
        QObject::connect(m_edit, &CDragValueEdit::command, [this](int id, int code) {
            EXPECT_EQ(id, kEditId);
            if (code == kValueChange) m_changes.push_back(m_edit->GetValue());
            if (code == kValueUpdate) ++m_updates;
        });
    }

    QWidget m_window;
    CDragValueEdit* m_edit = nullptr;
    QWidget* m_other = nullptr;
    std::vector<int> m_changes;
    int m_updates = 0;
};

// Thirty moves of one pixel upwards, each adding one. Twenty-five of them take 10 to 35, and the
// last five stay clamped at 35 yet still report a change, giving 30 changes and 30 updates. The
// extra move to the same point adds nothing. After the release the pointer is put back once at the
// press point.
TEST_F(DragValueEditTest, DraggingUpAddsOnePerPixelWithinTheRange)
{
    CScriptedInput input;
    for (int y = kEditPress.y() - 1; y >= kEditPress.y() - 30; --y) input.Move({kEditPress.x(), y});
    input.Move({kEditPress.x(), kEditPress.y() - 30}).Release({kEditPress.x(), kEditPress.y() - 30});
    m_edit->SetInputSource(&input);
    // OnLButtonDown runs the whole capture loop before returning, reading from the scripted
    // source, so every check below sees the finished drag.
    m_edit->OnLButtonDown(kEditPress);
    std::vector<int> expected;
    for (int v = 11; v <= 35; ++v) expected.push_back(v);
    expected.insert(expected.end(), 5, 35);
    EXPECT_EQ(m_changes, expected);
    EXPECT_EQ(m_updates, 30);
    EXPECT_EQ(m_edit->text(), QStringLiteral("35"));
    EXPECT_EQ(input.CursorMoves(), (std::vector<QPoint>{kEditPress})) << "the pointer goes back to the press";
    EXPECT_FALSE(input.HasCapture());
    EXPECT_FALSE(m_edit->IsTyping());
}

// The 200 ms wait lets the timer start the drag without motion. Moving down four pixels takes 10
// to 6. Escape ends the drag but keeps 6, and the final move is never read.
TEST_F(DragValueEditTest, HeldClickStartsTheDragOnTheTimerAndEscapeKeepsValues)
{
    CScriptedInput input;
    input.Wait(200).Move({kEditPress.x(), kEditPress.y() + 4}).Escape().Move({kEditPress.x(), 0});
    m_edit->SetInputSource(&input);
    m_edit->OnLButtonDown(kEditPress);
    EXPECT_EQ(m_edit->GetValue(), 6);
    EXPECT_EQ(input.Remaining(), 1u) << "the drag ended at Escape";
}

// A press that never becomes a drag does nothing more than give focus to an unfocused edit. The
// same press on the now focused edit starts typing. Release, Escape after a key, and the right
// button all behave this way.
TEST_F(DragValueEditTest, AClickWithoutDragFocusesThenStartsTyping)
{
    ASSERT_TRUE(cxtest::ShowActive(m_window));
    m_other->setFocus();
    struct Case {
        const char* name;
        std::function<void(CScriptedInput&)> script;
    } cancels[] = {
        {"release", [](CScriptedInput& in) { in.Release(kEditPress); }},
        {"Escape", [](CScriptedInput& in) { in.Key(Qt::Key_A, "a").Escape(); }},
        {"right button", [](CScriptedInput& in) { in.RightButton(kEditPress); }},
    };
    for (const Case& c : cancels) {
        // Focus goes back to the other widget on each round, so the first press always meets an
        // unfocused edit.
        m_other->setFocus();
        CScriptedInput first;
        c.script(first);
        m_edit->SetInputSource(&first);
        m_edit->OnLButtonDown(kEditPress);
        EXPECT_TRUE(m_edit->hasFocus()) << c.name;
        EXPECT_FALSE(m_edit->IsTyping()) << c.name << ": the first click only focuses";
        CScriptedInput second;
        c.script(second);
        m_edit->SetInputSource(&second);
        m_edit->OnLButtonDown(kEditPress);
        EXPECT_TRUE(m_edit->IsTyping()) << c.name;
        // Leaves typing before the next case. Nothing was typed, so the value stays 10 and no
        // change is recorded.
        EXPECT_TRUE(m_edit->EndTyping(false));
    }
    EXPECT_EQ(m_edit->GetValue(), 10);
    EXPECT_TRUE(m_changes.empty());
}

// A second handler answers the update for 20 by setting 30 silently. The edit then shows 30 and
// skips its change notification. The later 21 is not intercepted, so it reports one change and
// marks the edit modified.
TEST_F(DragValueEditTest, ParentThatTakesOverAChangeStopsTheRest)
{
    QObject::connect(m_edit, &CDragValueEdit::command, [this](int, int code) {
        if (code == kValueUpdate && m_edit->GetValue() == 20) m_edit->SetValue(30, false);
    });
    m_edit->SetValue(20, true);
    EXPECT_EQ(m_edit->GetValue(), 30);
    EXPECT_EQ(m_edit->text(), QStringLiteral("30"));
    EXPECT_TRUE(m_changes.empty());
    m_edit->SetValue(21, true);
    EXPECT_EQ(m_changes, (std::vector<int>{21}));
    EXPECT_TRUE(m_edit->isModified());
}

// One wheel notch of 120 steps by 1, while Ctrl, Shift or a held middle button step by 10, all
// clamped to 0..35. For example, 360 with Ctrl gives 10+30=40, which clamps to 35; 240 gives two
// notches, 12; and 60, half a notch, leaves 10.
TEST_F(DragValueEditTest, WheelStepsOnePerNotchOrTenWithCtrlShiftOrTheMiddleButton)
{
    struct Case {
        int delta;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
        int value;
    } cases[] = {
        {120, Qt::NoModifier, Qt::NoButton, 11},     {-120, Qt::NoModifier, Qt::NoButton, 9},
        {120, Qt::ControlModifier, Qt::NoButton, 20}, {-120, Qt::ControlModifier, Qt::NoButton, 0},
        {-120, Qt::ShiftModifier, Qt::NoButton, 0},  {120, Qt::NoModifier, Qt::MiddleButton, 20},
        {240, Qt::NoModifier, Qt::NoButton, 12},     {360, Qt::ControlModifier, Qt::NoButton, 35},
        {60, Qt::NoModifier, Qt::NoButton, 10},
    };
    for (const Case& c : cases) {
        // Resets to 10 without notifying, so every case starts from the same value.
        m_edit->SetValue(10, false);
        QWheelEvent wheel(QPointF(5, 5), m_edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, c.delta), c.buttons,
                          c.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_edit, &wheel);
        EXPECT_EQ(m_edit->GetValue(), c.value) << c.delta << " " << c.modifiers;
    }
}

// With focus but no typing, a typed digit is refused: the text stays 10 and a beep of 0 is logged.
// The edit already has focus, so a click released without a drag starts typing at once. 40 is out
// of range, which shows a box with the range, beeps with the exclamation icon and keeps typing. 33
// is accepted as a single change, and Escape on 12 brings back 33 with no new change.
TEST_F(DragValueEditTest, TypedValuesAreCheckedAndCharactersBeepWhenNotTyping)
{
    ASSERT_TRUE(cxtest::ShowActive(m_window));
    m_edit->setFocus();
    QTest::keyClick(m_edit, Qt::Key_5);
    EXPECT_EQ(m_edit->text(), QStringLiteral("10"));
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{0}));

    CScriptedInput click;
    click.Release(kEditPress);
    m_edit->SetInputSource(&click);
    m_edit->OnLButtonDown(kEditPress);
    ASSERT_TRUE(m_edit->IsTyping());
    m_edit->selectAll();
    QTest::keyClicks(m_edit, "40");
    QTest::keyClick(m_edit, Qt::Key_Return);
    EXPECT_TRUE(m_edit->IsTyping()) << "out of range: typing goes on";
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Invalid Parameter !\n\nmin : 0, max : 35"}));
    EXPECT_EQ(m_beeps.back(), cx::MB_ICONEXCLAMATION);
    m_edit->selectAll();
    QTest::keyClicks(m_edit, "33");
    QTest::keyClick(m_edit, Qt::Key_Return);
    EXPECT_FALSE(m_edit->IsTyping());
    EXPECT_EQ(m_edit->GetValue(), 33);
    EXPECT_EQ(m_changes, (std::vector<int>{33}));

    // The same script object is reused; its first release has been read, so a new one is appended
    // for this click.
    m_edit->SetInputSource(&click);
    click.Release(kEditPress);
    m_edit->OnLButtonDown(kEditPress);
    ASSERT_TRUE(m_edit->IsTyping());
    m_edit->selectAll();
    QTest::keyClicks(m_edit, "12");
    QTest::keyClick(m_edit, Qt::Key_Escape);
    EXPECT_EQ(m_edit->GetValue(), 33);
    EXPECT_EQ(m_edit->text(), QStringLiteral("33"));
    EXPECT_EQ(m_changes.size(), 1u);
}

}  // namespace
