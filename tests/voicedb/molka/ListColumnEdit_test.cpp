// The in-place editor on its own: the messages it sends its owner, in order, for each way an
// edit ends, and its up-down part.
#include "voicedb/molka/ListColumnEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "MolkaFixture.h"

namespace {

// Each test gets its own visible host widget; Start puts an editor on it and records, for each
// callback, the message and its wParam in arrival order.
class ListColumnEditTest : public ::testing::Test {
protected:
    // The Qt application is started once for the whole suite and stopped after its last test, so
    // every test here shares it.
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }

    void SetUp() override
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(300, 100);
        m_host->show();
    }

    // Builds an editor 80 by 20 at (10, 10) with the range 0 to 127, row 3 and column 2; the
    // messages are cleared first so each case sees only its own.
    CListColumnEdit* Start(const QString& text, bool withSpin)
    {
        m_messages.clear();
        auto* editor = new CListColumnEdit(m_host.get(), QRect(10, 10, 80, 20), text, withSpin, 0, 127, 3, 2,
                                           [this](int message, uint32_t wParam) {
                                               m_messages.push_back(message);
                                               m_wParams.push_back(wParam);
                                               // Reading the text at kEditCheck shows what the
                                               // owner is offered before it applies, e.g. "127"
                                               // after "999" was typed in the clamping test.
                                               if (message == kEditCheck) m_textAtCheck = m_editor->Text();
                                           });
        // A QPointer goes null once the editor deletes itself, which is how the self-deletion
        // checks work.
        m_editor = editor;
        return editor;
    }

    std::unique_ptr<QWidget> m_host;
    QPointer<CListColumnEdit> m_editor;
    std::vector<int> m_messages;
    std::vector<uint32_t> m_wParams;
    QString m_textAtCheck;
};

TEST_F(ListColumnEditTest, MessagesInOrderForEachEnding)
{
    // Only an edit that changed the text is checked and applied before it ends; Escape, or Enter
    // with nothing typed, just ends.
    const std::vector<int> changed{kEditCheck, kEditApply, kEditEnded};
    const std::vector<int> unchanged{kEditEnded};
    const struct {
        const char* what;
        const char* typed;
        Qt::Key key;
        std::vector<int> messages;
    } cases[] = {
        {"Escape after typing", "xyz", Qt::Key_Escape, unchanged},
        {"Enter without typing", "", Qt::Key_Return, unchanged},
        {"Enter after typing", "xyz", Qt::Key_Return, changed},
        {"keypad Enter after typing", "q", Qt::Key_Enter, changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CListColumnEdit* editor = Start(QStringLiteral("Alto"), false);
        // Without the up-down part the box takes up to 255 characters; with it, 3 (see the
        // clamping test).
        EXPECT_EQ(editor->EditBox()->maxLength(), 255);
        EXPECT_EQ(editor->EditBox()->cursorPosition(), 4) << "the caret starts at the end";
        QTest::keyClicks(editor->EditBox(), c.typed);
        QTest::keyClick(editor->EditBox(), c.key);
        EXPECT_EQ(m_messages, c.messages);
        // Row 3 in the low 16 bits and column 2 in the high ones: 3 | (2 << 16) = 131075 for every
        // message.
        for (uint32_t wParam : m_wParams) EXPECT_EQ(wParam, 3u | (2u << 16)) << "row low, column high";
        // The editor deletes itself later, so the pending deferred deletes are run here before the
        // pointer is looked at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_editor.isNull()) << "the editor deletes itself";
    }
}

TEST_F(ListColumnEditTest, LosingTheFocusEndsAndKeepsTheText)
{
    CListColumnEdit* editor = Start(QStringLiteral("Alto"), false);
    editor->EditBox()->selectAll();
    QTest::keyClicks(editor->EditBox(), "Tenor");
    // The focus goes to neither part: the check posted on focus loss ends the edit.
    editor->OnFocusCheck();
    EXPECT_EQ(m_messages, (std::vector<int>{kEditCheck, kEditApply, kEditEnded}));
    EXPECT_EQ(m_textAtCheck, QStringLiteral("Tenor"));

    // The up-down part losing the focus (to neither part) ends the edit too, once the posted
    // check runs.
    CListColumnEdit* number = Start(QStringLiteral("5"), true);
    // The host takes the focus first, so when the Up button loses it the focus is in neither part
    // of the editor.
    m_host->setFocus();
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(number->SpinButton()->Up(), &out);
    EXPECT_TRUE(m_messages.empty()) << "posted, not sent";
    // Running the posted check ends the edit; the text "5" was not changed, so only kEditEnded
    // comes.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_messages, std::vector<int>{kEditEnded});
}

TEST_F(ListColumnEditTest, UpDownStepsAndTypedNumbersAreClamped)
{
    CListColumnEdit* editor = Start(QStringLiteral("126"), true);
    ASSERT_NE(editor->SpinButton(), nullptr);
    EXPECT_EQ(editor->EditBox()->maxLength(), 3);
    // The up-down part widens the editor by kSpinWidth beyond the 80 pixels asked for.
    EXPECT_EQ(editor->width(), 80 + CListColumnEdit::kSpinWidth);
    editor->SpinButton()->Up()->click();
    EXPECT_EQ(editor->Text(), QStringLiteral("127"));
    editor->SpinButton()->Up()->click();
    EXPECT_EQ(editor->Text(), QStringLiteral("127")) << "the range ends at 127";
    // A typed number takes over from the up-down part's position.
    editor->EditBox()->selectAll();
    QTest::keyClicks(editor->EditBox(), "40");
    // After typing, the first Down leaves "40" and only the second steps to "39".
    editor->SpinButton()->Down()->click();
    EXPECT_EQ(editor->Text(), QStringLiteral("40"));
    editor->SpinButton()->Down()->click();
    EXPECT_EQ(editor->Text(), QStringLiteral("39"));
    editor->EditBox()->selectAll();
    // While typing, "999" fits the three characters and stays as typed; the range is applied only
    // once the edit ends.
    QTest::keyClicks(editor->EditBox(), "999");
    EXPECT_EQ(editor->Text(), QStringLiteral("999"));
    QTest::keyClick(editor->EditBox(), Qt::Key_Return);
    EXPECT_EQ(m_textAtCheck, QStringLiteral("127")) << "a typed number is clamped when the edit ends";
}

}  // namespace
