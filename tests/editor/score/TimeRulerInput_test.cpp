// Real input through Qt Test on a widget that hosts the ruler as the score window will: presses,
// double clicks and painting forwarded, drags run by the ruler's own event loop.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtTest/QTest>

#include "RulerTest.h"
#include "platform/MessageBox.h"

namespace cxtest {
namespace {

// Stands in for the score window: it forwards presses and double clicks to the ruler with
// converted modifier flags, keeps the ruler's return value in lastResult for the tests to check,
// and lets the ruler paint itself.
class RulerHost : public QWidget {
public:
    explicit RulerHost(CTimeRuler& ruler) : m_ruler(ruler) { resize(1000, 120); }
    // Stays -1 until a press or double click has reached the ruler.
    int lastResult = -1;

protected:
    // Keeps only Shift and Ctrl: Shift plus Ctrl gives kShift | kCtrl, and any other modifier adds
    // nothing.
    static int Flags(Qt::KeyboardModifiers modifiers)
    {
        return (modifiers & Qt::ShiftModifier ? CTimeRuler::kShift : 0) | (modifiers & Qt::ControlModifier ? CTimeRuler::kCtrl : 0);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        lastResult = m_ruler.OnLButtonDown(Flags(e->modifiers()), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        lastResult = m_ruler.OnLButtonDblClk(Flags(e->modifiers()), p.x(), p.y());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_ruler.Draw(painter);
    }

private:
    // Refers to the rig's ruler, so the host must not outlive the rig.
    CTimeRuler& m_ruler;
};

class RulerInput : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        // The master starts with tempo events at clocks 0 (500000) and 1920 (400000), which the
        // expectations below are written against.
        m_rig = std::make_unique<RulerRig>(MakeMaster({{0, 500000}, {1920, 400000}}, {}), 96, 60, 4, 1000);
        m_host = std::make_unique<RulerHost>(m_rig->ruler);
        // The owner is pointed at the host before it is shown, so the ruler works against the
        // widget that receives the input.
        m_rig->owner.window = m_host.get();
        m_host->show();
        // Input sent before the window is exposed might not reach it, so the fixture stops here if
        // exposure fails.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void TearDown() override
    {
        // The host goes first because it holds a reference into the rig.
        m_host.reset();
        m_rig.reset();
        RulerTest::TearDown();
    }
    std::unique_ptr<RulerRig> m_rig;
    std::unique_ptr<RulerHost> m_host;
};

TEST_F(RulerInput, PencilClickInsertsTheDialogsTempoSelected)
{
    m_rig->ruler.SetTool(CTimeRuler::kPencil);
    m_rig->dialogs.tempoAnswers.push_back([](GlobalTempoFields& f) {
        f.tempo = 400000 - 100000;
        f.clock = 960;
        return cx::IDOK;
    });
    // The click lands at clock 900, which the dialog is shown; its answer moves the insertion to
    // 960 with tempo 300000, and only that new event carries the true flag.
    QTest::mouseClick(m_host.get(), Qt::LeftButton, Qt::NoModifier, m_rig->InTempoLane(900, 0));
    EXPECT_EQ(m_host->lastResult, CTimeRuler::kTemposChanged);
    ASSERT_EQ(m_rig->dialogs.tempoAsked.size(), 1u);
    EXPECT_EQ(m_rig->dialogs.tempoAsked[0].clock, 900u);
    EXPECT_EQ(EventsOf(*m_rig->master, kMasterTempo),
              (std::vector<std::tuple<uint32_t, uint32_t, bool>>{{0, 500000, false}, {960, 300000, true}, {1920, 400000, false}}));
    EXPECT_TRUE(m_rig->undo.CanUndo());
}

TEST_F(RulerInput, TempoDragReleasedWithCtrlHeldCopies)
{
    const QPoint press = m_rig->InTempoLane(1920);
    const QPoint drop = press + QPoint(96, 0);  // 480 clocks later
    QWidget* host = m_host.get();
    // The press runs the drag's own loop; the rest of the gesture arrives while it waits.
    QTimer::singleShot(0, host, [host, press, drop] {
        QTest::mouseMove(host, press + QPoint(20, 0));
        QTest::mouseMove(host, drop);
        QTest::keyPress(host, Qt::Key_Control);
        // Ctrl is held at the release, so the event at 1920 stays and a copy appears at 1920 + 480
        // = 2400.
        QTest::mouseRelease(host, Qt::LeftButton, Qt::ControlModifier, drop);
    });
    // mousePress returns only after the drag's loop has ended, so lastResult already holds the
    // whole gesture's result.
    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(m_host->lastResult, CTimeRuler::kTemposChanged);
    EXPECT_EQ(EventsOf(*m_rig->master, kMasterTempo),
              (std::vector<std::tuple<uint32_t, uint32_t, bool>>{{0, 500000, false}, {1920, 400000, false}, {2400, 400000, true}}));
    // The finished drag must leave no widget holding the mouse grab.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(RulerInput, DoubleClickOpensTheBeatChangeDialog)
{
    m_rig->dialogs.beatAnswers.push_back([](BeatChangeFields& f) {
        f.numerator = 3;
        return cx::IDOK;
    });
    // A double click on measure 0 asks with measureEditable 0, and the answered numerator 3
    // becomes the initial time signature.
    QTest::mouseDClick(m_host.get(), Qt::LeftButton, Qt::NoModifier, m_rig->InSignatureLane(0));
    ASSERT_EQ(m_rig->dialogs.beatAsked.size(), 1u);
    EXPECT_EQ(m_rig->dialogs.beatAsked[0].measureEditable, 0);
    EXPECT_EQ(m_rig->master->GetInitialTimeSig().numerator, 3);
}

}  // namespace
}  // namespace cxtest
