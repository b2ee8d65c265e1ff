// The in-place edit: its end reasons and modified flag through real keys, focus and wheel input.
#include "editor/controls/InPlaceEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/QTest>

#include "ControlsTest.h"
#include "editor/controls/ControlIds.h"

namespace {

// Fixture: a shown, active window holding the edit under control ID 1021 and a second line edit
// that can take the focus away from it.
class InPlaceEditTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        m_window.resize(200, 100);
        m_edit = new CInPlaceEdit(&m_window);
        // This ID becomes the first member of every recorded command pair, so the expectations
        // compare against {1021, code}.
        SetDlgCtrlID(m_edit, 1021);
        m_edit->setGeometry(10, 10, 100, 20);
        m_other = new QLineEdit(&m_window);
        m_other->setGeometry(10, 50, 100, 20);
        // Focus checks need an active window, so a failed activation stops the test here rather
        // than letting focus expectations fail later.
        ASSERT_TRUE(cxtest::ShowActive(m_window));
        // Records each command signal the edit emits as an (ID, code) pair in m_signals.got.
        m_signals.Listen(m_edit, &CInPlaceEdit::command);
    }

    QWidget m_window;
    CInPlaceEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;
    cxtest::Signals m_signals;
};

TEST_F(InPlaceEditTest, KeysEndEditingWithTheirReasons)
{
    // Each row types a string over the selected start text, presses one key and expects an end
    // reason and modified flag. Escape leaves the flag false although "12" was typed, and the
    // empty row shows that Return alone does not mark the edit modified.
    struct Case {
        const char* typed;
        int key;
        bool tabEnds;
        int reason;
        bool modified;
    } cases[] = {
        {"12", Qt::Key_Return, false, CInPlaceEdit::kEnter, true},
        {"", Qt::Key_Return, false, CInPlaceEdit::kEnter, false},
        {"12", Qt::Key_Enter, false, CInPlaceEdit::kEnter, true},
        {"12", Qt::Key_Escape, false, CInPlaceEdit::kEscape, false},
        {"12", Qt::Key_Tab, true, CInPlaceEdit::kTab, true},
    };
    for (const Case& c : cases) {
        m_signals.got.clear();
        m_edit->SetTabEnds(c.tabEnds);
        const QString start = QStringLiteral("7");
        // Begin with a maximum length of 0 loads "7", selects all of it and gives the edit the
        // focus, so the typed keys replace it.
        m_edit->Begin(&start, 0);
        EXPECT_EQ(m_edit->selectedText(), start);
        EXPECT_TRUE(m_edit->hasFocus());
        QTest::keyClicks(m_edit, c.typed);
        QTest::keyClick(m_edit, static_cast<Qt::Key>(c.key));
        EXPECT_FALSE(m_edit->IsEditing());
        EXPECT_EQ(m_edit->EndReasonCode(), c.reason) << c.typed << " " << c.key;
        EXPECT_EQ(m_edit->isModified(), c.modified) << c.typed << " " << c.key;
        // Each key ends editing with exactly one notification; the list is cleared at the top of
        // the loop.
        EXPECT_EQ(m_signals.got, (std::vector<std::pair<int, int>>{{1021, kInPlaceEditEnded}}));
    }
}

TEST_F(InPlaceEditTest, TabMovesOnWhenItDoesNotEndEditing)
{
    const QString start = QStringLiteral("7");
    m_edit->Begin(&start, 0);
    // Tab ending is left at the fixture's setting here, so the edit does not take the key: the
    // focus moves to the other line edit, and that loss is what ends editing.
    QTest::keyClick(m_edit, Qt::Key_Tab);
    EXPECT_EQ(m_edit->EndReasonCode(), CInPlaceEdit::kFocusLost) << "the focus left";
    EXPECT_TRUE(m_other->hasFocus());
}

TEST_F(InPlaceEditTest, FocusLossWheelAndCancel)
{
    const QString start = QStringLiteral("5");
    // A limit of 3 becomes the line edit's maximum length.
    m_edit->Begin(&start, 3);
    EXPECT_EQ(m_edit->maxLength(), 3);
    m_other->setFocus();
    EXPECT_EQ(m_edit->EndReasonCode(), CInPlaceEdit::kFocusLost);
    EXPECT_EQ(m_signals.got.size(), 1u);

    m_edit->Begin(nullptr, 0);
    EXPECT_EQ(m_edit->text(), start) << "no text keeps the text";
    // An angle delta of 120 is one wheel notch upward. The same event is sent twice, before and
    // after wheel ignoring is switched off.
    QWheelEvent wheel(QPointF(5, 5), m_edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_edit, &wheel);
    EXPECT_TRUE(m_edit->IsEditing()) << "the wheel is ignored after construction";
    m_edit->SetIgnoreWheel(false);
    QApplication::sendEvent(m_edit, &wheel);
    EXPECT_EQ(m_edit->EndReasonCode(), CInPlaceEdit::kWheel);
    EXPECT_EQ(m_signals.got.size(), 2u);

    // Resume returns to editing without signalling. Cancel then returns 1 once and 0 when editing
    // has already ended, and End likewise returns 0.
    m_edit->Resume();
    EXPECT_TRUE(m_edit->IsEditing());
    EXPECT_EQ(m_edit->Cancel(), 1);
    EXPECT_EQ(m_edit->EndReasonCode(), CInPlaceEdit::kCancelled);
    EXPECT_EQ(m_edit->Cancel(), 0);
    EXPECT_EQ(m_edit->End(CInPlaceEdit::kEnter, true), 0) << "not editing";
    EXPECT_EQ(m_signals.got.size(), 2u) << "cancelling tells nobody";
    // After a cancel, losing the focus no longer counts as an end, so no third notification
    // arrives.
    m_other->setFocus();
    EXPECT_EQ(m_signals.got.size(), 2u);
}

TEST_F(InPlaceEditTest, BackgroundColourAndLastText)
{
    // SetBkColor returns the colour it replaces, so this first call yields the default, which
    // differs from (1, 2, 3).
    const QColor previous = m_edit->SetBkColor(QColor(1, 2, 3));
    EXPECT_EQ(m_edit->SetBkColor(QColor(4, 5, 6)), QColor(1, 2, 3));
    EXPECT_NE(previous, QColor(1, 2, 3));
    EXPECT_EQ(m_edit->palette().color(QPalette::Base), QColor(4, 5, 6));
    m_edit->SetText(QStringLiteral("abc"));
    EXPECT_EQ(m_edit->text(), QStringLiteral("abc"));
    EXPECT_EQ(m_edit->LastText(), QStringLiteral("abc"));
}

}  // namespace
