// The spin value part and the spin edit: geometry and arrow states, the held arrow driven by
// scripted timer ticks along the step table, and typing through the in-place edit.
#include "editor/controls/SpinEdit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <QtTest/QTest>
#include <vector>

#include "ControlsTest.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/ScriptedInput.h"

namespace {

// The control ID the spin edit puts first in each recorded command pair.
constexpr int kId = 3003;
// The exact box text when a typed value lies outside the 0 to 40 range that SpinTypingTest sets.
const std::string kRangeMessage = "Invalid Parameter !\n\nmin : 0, max : 40";

// Each test starts from an 80 by 20 spin edit in a 200 by 100 window. m_signals records every
// command signal as an (id, code) pair.
class SpinValueTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        m_window.resize(200, 100);
        m_spin = new CSpinEdit();
        // Create returns 1 on success. The ASSERT stops SetUp, so no test body runs on a control
        // that failed to create.
        ASSERT_EQ(m_spin->Create(0, QRect(10, 10, 80, 20), &m_window, kId), 1);
        m_signals.Listen(m_spin, &CSpinEdit::command);
    }

    CSpinValuePart& Part() { return m_spin->Part(); }

    // Holds an arrow for a number of repeat ticks, recording the shown value after each tick.
    std::vector<int> Hold(bool up, int ticks)
    {
        // The script holds ticks waits of 200 ms and then a release. OnLButtonDown runs the whole
        // hold itself, pulling each event from the script, and returns only after the release.
        // Recording on every event taken gives ticks + 1 values.
        CScriptedInput input;
        for (int i = 0; i < ticks; ++i) input.Wait(200);
        input.Release({});
        std::vector<int> shown;
        input.SetObserver([&](const InputEvent&) { shown.push_back(Part().ShownValue()); });
        Part().SetInputSource(&input);
        const QRect arrow = up ? Part().UpArrowRect() : Part().DownArrowRect();
        Part().OnLButtonDown(0, arrow.center().x(), arrow.center().y());
        Part().SetInputSource(nullptr);
        // The script must not run dry, and the hold must end with capture released and the repeat
        // timer stopped; otherwise state would leak into the next hold.
        EXPECT_FALSE(input.RanDry());
        EXPECT_FALSE(input.HasCapture());
        EXPECT_FALSE(input.TimerRunning(CSpinValuePart::kRepeatTimer));
        return shown;
    }

    QWidget m_window;
    CSpinEdit* m_spin = nullptr;
    cxtest::Signals m_signals;
};

// In an 80 by 20 part, the value field covers x 5 to 59. Both arrows are 15 wide at x 60 to 74:
// the up arrow takes rows 0 to 6 and the down arrow rows 13 to 19. The margins and the gap between
// the arrows answer kInside, and x 80 is outside.
TEST_F(SpinValueTest, GeometryAndHitTests)
{
    EXPECT_EQ(Part().Rect(), QRect(0, 0, 80, 20));
    EXPECT_EQ(Part().ValueRect(), QRect(5, 0, 55, 20));
    EXPECT_EQ(Part().UpArrowRect(), QRect(60, 0, 15, 7));
    EXPECT_EQ(Part().DownArrowRect(), QRect(60, 13, 15, 7));
    const std::pair<QPoint, int> cases[] = {
        {{2, 10}, CSpinValuePart::kInside},    {{5, 10}, CSpinValuePart::kValueField},
        {{59, 10}, CSpinValuePart::kValueField}, {{60, 3}, CSpinValuePart::kUpArrow},
        {{74, 19}, CSpinValuePart::kDownArrow}, {{67, 10}, CSpinValuePart::kInside},
        {{77, 3}, CSpinValuePart::kInside},    {{80, 3}, CSpinValuePart::kOutside},
    };
    for (const auto& [point, code] : cases) EXPECT_EQ(Part().HitTest(point.x(), point.y()), code) << point.x();
    // At 12 by 5 there is no room for arrows, so the up arrow is empty and the value field takes
    // the whole rectangle.
    Part().SetRect(QRect(0, 0, 12, 5));
    EXPECT_TRUE(Part().UpArrowRect().isEmpty());
    EXPECT_EQ(Part().ValueRect(), QRect(0, 0, 12, 5)) << "too small: the whole rectangle";
}

// An arrow reports 3 when it cannot act: up at the maximum, down at the minimum, both when minimum
// equals maximum or when the part is disabled. Otherwise it reports 0.
TEST_F(SpinValueTest, ArrowStatesFollowValueRangeAndEnabling)
{
    struct Case {
        int value, minimum, maximum;
        bool enabled;
        int up, down;
    } cases[] = {
        {5, 0, 10, true, 0, 0}, {10, 0, 10, true, 3, 0}, {0, 0, 10, true, 0, 3},
        {5, 5, 5, true, 3, 3},  {5, 0, 10, false, 3, 3},
    };
    for (const Case& c : cases) {
        Part().Enable(c.enabled);
        Part().SetRange(c.minimum, c.maximum);
        Part().SetPos(c.value);
        EXPECT_EQ(Part().UpArrowState(), c.up) << c.value;
        EXPECT_EQ(Part().DownArrowState(), c.down) << c.value;
    }
    EXPECT_TRUE(m_signals.got.empty()) << "SetPos never tells";
}

// By default the value steps by 1 for the press and the first 20 ticks (4 s at 200 ms), so 13
// climbs to 35. After that it steps by 5, reaching 40 and 45. The maximum case stops at 10 but
// keeps taking ticks until the release.
TEST_F(SpinValueTest, HeldArrowWalksTheDefaultStepTable)
{
    struct Case {
        const char* name;
        int start, minimum, maximum;
        bool up;
        int ticks;
        std::vector<int> shown;  // before the first tick, then after each
    } cases[] = {
        {"stops at the maximum", 7, 0, 10, true, 30,
         {8, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
          10, 10}},
        {"steps by 1 for 4 s, then 5 from a multiple of 5", 13, -10000, 10000, true, 23,
         {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 40, 45}},
        {"down rounds toward zero too", -13, -10000, 10000, false, 23,
         {-14, -15, -16, -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32, -33, -34, -35, -40,
          -45}},
    };
    for (const Case& c : cases) {
        Part().SetRange(c.minimum, c.maximum);
        Part().SetPos(c.start);
        m_signals.got.clear();
        const std::vector<int> shown = Hold(c.up, c.ticks);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(Part().GetPos(), c.shown.back()) << c.name;
        // A hold sends exactly one kValueUpdate and then one kValueChange, however many steps it
        // took.
        EXPECT_EQ(m_signals.got, (std::vector<std::pair<int, int>>{{kId, kValueUpdate}, {kId, kValueChange}})) << c.name;
    }
}

// From 0 the trace is 21 then 25, 100 then 110, 210 then 250, and 750, 800, 900. At each new stage
// the value first snaps to the next multiple of the new step (21 to 25, 210 to 250). The final
// step of 100 repeats for good: 900 to 2000 over 11 ticks.
TEST_F(SpinValueTest, LaterStagesAndTheLastStepRepeat)
{
    Part().SetRange(0, 100000);
    Part().SetPos(0);
    // 4 s of 1, 3 s of 5, 2 s of 10, 2 s of 50, then 100 for good.
    const std::vector<int> shown = Hold(true, 20 + 1 + 15 + 1 + 10 + 1 + 10 + 1 + 12);
    EXPECT_EQ(shown[20], 21);
    EXPECT_EQ(shown[21], 25);
    EXPECT_EQ(shown[36], 100);
    EXPECT_EQ(shown[37], 110);
    EXPECT_EQ(shown[47], 210);
    EXPECT_EQ(shown[48], 250);
    EXPECT_EQ(shown[58], 750);
    EXPECT_EQ(shown[59], 800);
    EXPECT_EQ(shown[60], 900);
    EXPECT_EQ(shown[71], 2000);
}

TEST_F(SpinValueTest, PressOnADisabledArrowDoesNothingAndCaptureLossEndsAHold)
{
    Part().SetRange(0, 10);
    Part().SetPos(10);
    CScriptedInput untouched;
    untouched.Wait(1000);
    Part().SetInputSource(&untouched);
    const QRect up = Part().UpArrowRect();
    Part().OnLButtonDown(0, up.center().x(), up.center().y());
    // At the maximum the up arrow is disabled, so the press returns before taking any scripted
    // event, and no signal is sent.
    EXPECT_EQ(untouched.Remaining(), 1u);
    EXPECT_TRUE(m_signals.got.empty());

    CScriptedInput lost;
    // Losing capture ends the hold like a release. From 10, the press and the 400 ms wait bring
    // the value down to 7, and one update and change pair is sent.
    lost.Wait(400).LoseCapture();
    Part().SetInputSource(&lost);
    const QRect down = Part().DownArrowRect();
    Part().OnLButtonDown(0, down.center().x(), down.center().y());
    EXPECT_EQ(Part().GetPos(), 7);
    EXPECT_EQ(m_signals.got.size(), 2u);
    Part().SetInputSource(nullptr);
}

TEST_F(SpinValueTest, StepTableOfTheOwner)
{
    // With this table the press and five 200 ms ticks step by 2 up to 12, and then the step of 0
    // holds the value for the remaining ticks.
    Part().SetStepTable({{1, 2}, {1, 0}});
    Part().SetRange(0, 1000);
    Part().SetPos(0);
    const std::vector<int> shown = Hold(true, 8);
    EXPECT_EQ(shown, (std::vector<int>{2, 4, 6, 8, 10, 12, 12, 12, 12})) << "a step of 0 stands still";
}

TEST_F(SpinValueTest, PaintsArrowsAndTheValue)
{
    Part().SetRange(0, 40);
    Part().SetPos(7);
    // The left margin at (2, 2) must be black, and some pixel in the value field, x 5 to 59, must
    // have green above 100, showing that the value was drawn.
    const QImage image = m_spin->grab().toImage();
    EXPECT_EQ(cxtest::Pixel(image, 2, 2), QColor(0, 0, 0));
    bool valueDrawn = false;
    for (int x = 5; x < 60 && !valueDrawn; ++x) {
        for (int y = 0; y < 20 && !valueDrawn; ++y) valueDrawn = cxtest::Pixel(image, x, y).green() > 100;
    }
    EXPECT_TRUE(valueDrawn);
}

// The window is shown active so that keys and focus reach the in-place edit. SetUp leaves the
// range at 0 to 40 and the value at 7.
class SpinTypingTest : public SpinValueTest {
protected:
    void SetUp() override
    {
        SpinValueTest::SetUp();
        ASSERT_TRUE(cxtest::ShowActive(m_window));
        Part().SetRange(0, 40);
        Part().SetPos(7);
    }
    void StartTyping()
    {
        // A double click inside the value field opens the in-place edit with the current value
        // selected.
        QTest::mouseDClick(m_spin, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        ASSERT_TRUE(Part().IsTyping());
        ASSERT_TRUE(m_spin->Edit().isVisible());
        EXPECT_EQ(m_spin->Edit().selectedText(), QString::number(Part().GetPos()));
    }
};

TEST_F(SpinTypingTest, OutOfRangeKeepsTypingAndEscapeRestores)
{
    StartTyping();
    QTest::keyClicks(&m_spin->Edit(), "42");
    QTest::keyClick(&m_spin->Edit(), Qt::Key_Return);
    // 42 is above 40, so Enter raises exactly one range box, keeps the edit open and reselects the
    // typed text.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{kRangeMessage}));
    EXPECT_TRUE(Part().IsTyping());
    EXPECT_TRUE(m_spin->Edit().isVisible());
    EXPECT_EQ(m_spin->Edit().selectedText(), QStringLiteral("42"));
    // Escape closes the edit and restores the value, and no signal is sent.
    QTest::keyClick(&m_spin->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(Part().IsTyping());
    EXPECT_FALSE(m_spin->Edit().isVisible());
    EXPECT_EQ(Part().GetPos(), 7);
    EXPECT_TRUE(m_signals.got.empty());
}

TEST_F(SpinTypingTest, EnterCommitsAndFocusLossClamps)
{
    StartTyping();
    // Enter commits 25 in range and sends an update and a change.
    QTest::keyClicks(&m_spin->Edit(), "25");
    QTest::keyClick(&m_spin->Edit(), Qt::Key_Return);
    EXPECT_EQ(Part().GetPos(), 25);
    EXPECT_EQ(m_signals.Codes(), (std::vector<int>{kValueUpdate, kValueChange}));
    EXPECT_FALSE(Part().IsTyping());

    m_signals.got.clear();
    StartTyping();
    QTest::keyClicks(&m_spin->Edit(), "99");
    QWidget other(&m_window);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    // Moving focus elsewhere also ends typing, but it clamps 99 to 40 instead of raising the range
    // box.
    other.setFocus();
    EXPECT_FALSE(Part().IsTyping());
    EXPECT_EQ(Part().GetPos(), 40);
    EXPECT_EQ(m_signals.Codes(), (std::vector<int>{kValueUpdate, kValueChange}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SpinTypingTest, TypingEndsClampedWhenAnArrowIsPressed)
{
    StartTyping();
    // The script holds only a release, so the press below takes exactly one step. The press first
    // commits the typed −3 clamped to 0 (one signal pair), then steps up to 1 (a second pair).
    QTest::keyClicks(&m_spin->Edit(), "-3");
    CScriptedInput input;
    input.Release({});
    Part().SetInputSource(&input);
    const QRect up = Part().UpArrowRect();
    Part().OnLButtonDown(0, up.center().x(), up.center().y());
    EXPECT_FALSE(Part().IsTyping());
    EXPECT_EQ(Part().GetPos(), 1) << "clamped to 0, then one step up";
    EXPECT_EQ(m_signals.Codes(), (std::vector<int>{kValueUpdate, kValueChange, kValueUpdate, kValueChange}));
    Part().SetInputSource(nullptr);
}

}  // namespace
