// The registration, create and wait dialogs, driven headless through their handlers and Qt
// Test input, over a manager of the test's own machine root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <memory>

#include "HwxTestSupport.h"
#include "platform/SharedFile.h"
#include "pronounce/user_dictionary/HWX.h"
#include "pronounce/user_dictionary/CreateUserDictionaryDlg.h"
#include "pronounce/user_dictionary/UserWordRegistrationDlg.h"
#include "pronounce/user_dictionary/WaitStatusDlg.h"
#include "voicedb/TestApplication.h"

namespace {

// The messages boxes show are collected in m_boxes and answered in order from m_answers. Both come
// from the base fixture, as do Folder, WriteFile, ReadFile and SetCurrentDictionary.
class DialogsTest : public cxtest::HwxFixture {
protected:
    // Qt widgets need a QApplication to exist before any dialog is built, so it is started once
    // for the whole suite rather than once per test.
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }

    // busyLimitMs is passed into the environment. The wait test uses 60000 to keep a held file
    // busy long enough to cancel. An ASSERT failure here returns only from this helper, so each
    // test calls it first.
    void MakeManager(uint32_t busyLimitMs = 300)
    {
        m_manager = std::make_unique<CUserDictionaryManager>(Environment(busyLimitMs));
        ASSERT_EQ(m_manager->Init(), 0);
    }

    // The combo box entries are collected in display order, so tests can compare the whole list,
    // including the trailing " (new)" entry.
    static QStringList Items(QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    std::unique_ptr<CUserDictionaryManager> m_manager;
};

// With no ".udc" file and no current name, the list holds only the placeholder and " (new)", and
// every word button stays disabled. The symbol table has 53 rows, and row 29 pairs "hv" with its
// example word.
TEST_F(DialogsTest, WithoutADictionaryTheWordButtonsAreDisabled)
{
    MakeManager();
    CUserWordRegistrationDlg dlg(*m_manager, nullptr);
    EXPECT_EQ(Items(dlg.Dictionaries()), (QStringList{"-- No Dictionary --", " (new)"}));
    EXPECT_EQ(dlg.Dictionaries()->currentText(), "-- No Dictionary --");
    EXPECT_FALSE(dlg.AddButton()->isEnabled());
    EXPECT_FALSE(dlg.DelWordButton()->isEnabled());
    EXPECT_FALSE(dlg.DelButton()->isEnabled());
    EXPECT_EQ(dlg.SymbolList()->topLevelItemCount(), 53);
    // The symbols the English singers have: the voiced "hv", no "dz".
    EXPECT_EQ(dlg.SymbolList()->topLevelItem(29)->text(0), "hv");
    EXPECT_EQ(dlg.SymbolList()->topLevelItem(29)->text(1), "ahead");
}

TEST_F(DialogsTest, ShowsTheDictionariesAndWordsAndAddsAndDeletesWords)
{
    WriteFile("alpha.udc", "");
    WriteFile("beta.udc", "zoo\tz u:\r\nabc\t@\r\n");
    SetCurrentDictionary("beta.udc");
    MakeManager();
    CUserWordRegistrationDlg dlg(*m_manager, nullptr);
    QStringList items = Items(dlg.Dictionaries());
    // Every entry but the last is sorted, so the test does not depend on the order of dictionary
    // names. " (new)" is expected to stay last.
    std::sort(items.begin(), items.end() - 1);
    EXPECT_EQ(items, (QStringList{"alpha", "beta", " (new)"}));
    EXPECT_EQ(dlg.Dictionaries()->currentText(), "beta");
    EXPECT_TRUE(dlg.AddButton()->isEnabled());
    ASSERT_EQ(dlg.WordList()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.WordList()->topLevelItem(0)->text(0), "abc");

    dlg.WordEdit()->setText("new");
    dlg.PronunciationEdit()->setText("n j u:");
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.WordEdit()->text().isEmpty());
    EXPECT_TRUE(dlg.PronunciationEdit()->text().isEmpty());
    EXPECT_EQ(dlg.WordList()->topLevelItemCount(), 3);
    // After Add, both edits are emptied and the file is rewritten. Words are ordered ignoring
    // case, and each line ends in CRLF.
    EXPECT_EQ(ReadFile("beta.udc"), "abc\t@\r\nnew\tn j u:\r\nzoo\tz u:\r\n");

    // A double click on a row fills the edits; Del Word deletes the selected row.
    QTreeWidgetItem* row = dlg.WordList()->topLevelItem(2);
    // The handler is called directly with the row. Row 2 is "zoo" because the list keeps the
    // sorted order shown above.
    dlg.OnDblClkWord(row);
    EXPECT_EQ(dlg.WordEdit()->text(), "zoo");
    EXPECT_EQ(dlg.PronunciationEdit()->text(), "z u:");
    dlg.WordList()->setCurrentItem(row);
    QTest::mouseClick(dlg.DelWordButton(), Qt::LeftButton);
    EXPECT_EQ(ReadFile("beta.udc"), "abc\t@\r\nnew\tn j u:\r\n");

    // Switching to another dictionary.
    dlg.Dictionaries()->setCurrentText("alpha");
    EXPECT_EQ(dlg.CurrentName(), "alpha.udc");
    EXPECT_EQ(dlg.WordList()->topLevelItemCount(), 0);

    // "Del": No keeps it, Yes deletes it and leaves no dictionary.
    m_answers = {cx::IDNO, cx::IDYES};
    QTest::mouseClick(dlg.DelButton(), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::exists(Folder() / "alpha.udc"));
    QTest::mouseClick(dlg.DelButton(), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "alpha.udc"));
    EXPECT_EQ(dlg.Dictionaries()->currentText(), "-- No Dictionary --");
    EXPECT_EQ(m_boxes.back(), "Do you really want to delete current user dictionary?");
}

// Each case builds a fresh dialog and calls OnOK directly. An empty name keeps the dialog open.
// ".udc" is appended only when it is missing, whatever its case. Both a name clashing with
// "taken.udc" in another case and "../out" are rejected with the same message.
TEST_F(DialogsTest, TheCreateDialogAsksForANewName)
{
    WriteFile("taken.udc", "");
    struct Case {
        const char* typed;
        int result;              // 0: still open
        const char* fileName;
        const char* message;     // null: none
    };
    const Case cases[] = {
        {"", 0, "", "Input user dictionary name!!"},
        {"songs", QDialog::Accepted, "songs.udc", nullptr},
        {"Songs.UDC", QDialog::Accepted, "Songs.UDC", nullptr},
        {"TAKEN", QDialog::Rejected, "", "Already exist !! Input another name"},
        {"../out", QDialog::Rejected, "", "Already exist !! Input another name"},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        CCreateUserDictionaryDlg dlg(Folder(), nullptr);
        // Resetting the result to 0 lets "still open" be told apart from Accepted or Rejected
        // after OnOK.
        dlg.setResult(0);
        dlg.NameEdit()->setText(c.typed);
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), c.result) << c.typed;
        EXPECT_EQ(dlg.FileName(), c.fileName) << c.typed;
        if (c.message != nullptr) {
            EXPECT_EQ(m_boxes, std::vector<std::string>{c.message}) << c.typed;
        } else {
            EXPECT_TRUE(m_boxes.empty()) << c.typed;
        }
    }
}

// Choosing " (new)" opens the create dialog modally. The zero-delay timer runs inside that
// dialog's event loop, finds the visible dialog, fills in the name and clicks its button named
// "1".
TEST_F(DialogsTest, ChoosingNewCreatesAndSwitchesToTheDictionary)
{
    MakeManager();
    CUserWordRegistrationDlg dlg(*m_manager, nullptr);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* create = qobject_cast<CCreateUserDictionaryDlg*>(w);
            if (create == nullptr || !create->isVisible()) continue;
            create->NameEdit()->setText("fresh");
            QTest::mouseClick(create->findChild<QPushButton*>("1"), Qt::LeftButton);
        }
    });
    dlg.Dictionaries()->setCurrentText(" (new)");
    EXPECT_EQ(dlg.CurrentName(), "fresh.udc");
    EXPECT_TRUE(std::filesystem::is_regular_file(Folder() / "fresh.udc"));
    EXPECT_EQ(dlg.Dictionaries()->currentText(), "fresh");
    EXPECT_TRUE(dlg.AddButton()->isEnabled());
    // The choice reaches the registry when the dialog closes.
    EXPECT_EQ(CUserDictionaryManager::ReadRegistryName(), "");
    dlg.OnOK();
    EXPECT_EQ(CUserDictionaryManager::ReadRegistryName(), "fresh.udc");
}

// Auto starts off, so typing fills nothing. Once it is on, the pronunciation is redone on each
// text change: unknown words give "u:", and a trailing "-" gives the same pronunciation as without
// it.
TEST_F(DialogsTest, AutoPronouncesTheWordAsItIsTyped)
{
    MakeManager();
    CUserWordRegistrationDlg dlg(*m_manager, nullptr);
    dlg.WordEdit()->setText("hello");
    EXPECT_TRUE(dlg.PronunciationEdit()->text().isEmpty());  // Auto is off
    QTest::mouseClick(dlg.AutoButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg.AutoButton()->isChecked());
    dlg.WordEdit()->clear();
    struct Step {
        const char* typed;
        const char* pronunciation;
    };
    for (const Step& s : {Step{"q", "kh j u:"}, Step{"qz", "u:"}, Step{"qzv", "u:"}, Step{"hell", "h e l"}, Step{"hello", "h @ l0 @U"}, Step{"hello-", "h @ l0 @U"}}) {
        dlg.WordEdit()->setText(s.typed);
        EXPECT_EQ(dlg.PronunciationEdit()->text().toStdString(), s.pronunciation) << s.typed;
    }
}

// A symbol double-clicked in the table is inserted at the caret, with exactly one space on each
// side. Rows 0, 39, 2 and 22 are the symbols "@", "l", "e" and "j".
TEST_F(DialogsTest, ASymbolIsInsertedAtTheCaretWithSingleSpaces)
{
    MakeManager();
    CUserWordRegistrationDlg dlg(*m_manager, nullptr);
    struct Case {
        const char* text;
        int caret;
        int row;  // in the symbol table
        const char* expected;
    };
    const Case cases[] = {
        {"", 0, 0, "@"},
        {"h @", 3, 39, "h @ l"},     // at the end
        {"h @", 1, 2, "h e @"},      // on the space between two symbols
        {"h @", 0, 22, "j h @"},     // before a symbol
    };
    for (const Case& c : cases) {
        dlg.PronunciationEdit()->setText(c.text);
        dlg.PronunciationEdit()->setCursorPosition(c.caret);
        dlg.OnDblClkSymbol(dlg.SymbolList()->topLevelItem(c.row));
        EXPECT_EQ(dlg.PronunciationEdit()->text().toStdString(), c.expected) << c.text << " " << c.caret;
    }
}

// Closing with a typed but unregistered word asks once. A Yes registers the word into the current
// dictionary and accepts the dialog.
TEST_F(DialogsTest, ClosingOffersToRegisterATypedWord)
{
    SetCurrentDictionary("mine.udc");
    MakeManager();
    {
        CUserWordRegistrationDlg dlg(*m_manager, nullptr);
        dlg.show();
        dlg.WordEdit()->setText("cantorix");
        dlg.PronunciationEdit()->setText("kh { n t O: r I k s");
        m_answers = {cx::IDYES};
        dlg.close();  // the close box
        EXPECT_EQ(m_boxes, std::vector<std::string>{"The word is not registered. Do you want to regist?"});
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadFile("mine.udc"), "cantorix\tkh { n t O: r I k s\r\n");
    // A registered word with the same pronunciation is not asked about.
    m_boxes.clear();
    // The word and pronunciation are typed in upper case. No question comes up, so the check for
    // an already registered word ignores case in both fields.
    CUserWordRegistrationDlg dlg(*m_manager, nullptr);
    dlg.WordEdit()->setText("CANTORIX");
    dlg.PronunciationEdit()->setText("KH { N T O: R I K S");
    dlg.OnOK();
    EXPECT_TRUE(m_boxes.empty());
}

// The file's attributes are cleared, then the file is held open with no sharing, so the worker's
// Put stays blocked. The busy limit of 60000 ms becomes the progress bar's maximum.
TEST_F(DialogsTest, TheWaitDialogAdvancesAndCancelsTheWaitForAHeldFile)
{
    SetCurrentDictionary("mine.udc");
    MakeManager(60000);
    cx::SetFileAttributes(Folder() / "mine.udc", 0);
    cx::SharedFile held;
    ASSERT_EQ(held.Open(Folder() / "mine.udc", cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);

    CDictionaryWorker& worker = *m_manager->Worker();
    CWordTable table;
    const CWordEntry entry{"word", "w @r d"};
    uint32_t stamp = 0;
    worker.Begin(CDictionaryWorker::Operation::Put, &table, &entry, "mine.udc", &stamp);
    {
        CWaitStatusDlg dlg(worker, nullptr);
        EXPECT_EQ(dlg.ProgressBar()->maximum(), 60000);
        // Each timer tick advances the bar by kStepMs. A WM_WAIT_CANCEL_STATE message with 0
        // disables Cancel and with 1 enables it again.
        dlg.OnTimer();
        dlg.OnTimer();
        EXPECT_EQ(dlg.ProgressBar()->value(), 2 * CWaitStatusDlg::kStepMs);
        dlg.OnMessage(WM_WAIT_CANCEL_STATE, 0);
        EXPECT_FALSE(dlg.CancelButton()->isEnabled());
        dlg.OnMessage(WM_WAIT_CANCEL_STATE, 1);
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    // Cancelling rejects the dialog. The worker then ends with HWX_FILE_BUSY, and the abort
    // message is the only box shown.
    EXPECT_EQ(worker.Wait(), HWX_FILE_BUSY);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Updating user dictionay was aborted!!"});
}

// With PresentWaitStatus as presenter, a save shows the wait dialog and the worker closes it when
// done. No message box appears, and the word is written to the file.
TEST_F(DialogsTest, TheWaitDialogClosesWhenTheWorkerIsDone)
{
    SetCurrentDictionary("mine.udc");
    auto environment = Environment();
    environment.presenter = PresentWaitStatus;
    m_manager = std::make_unique<CUserDictionaryManager>(environment);
    ASSERT_EQ(m_manager->Init(), 0);
    // A save shows the wait dialog at once; the worker closes it.
    EXPECT_EQ(m_manager->RegisterWord("word", "w @r d", true), 0);
    EXPECT_EQ(ReadFile("mine.udc"), "word\tw @r d\r\n");
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
