// CUserWordRegistrationDlg: "User Word Registration": the user picks, creates and deletes user
// dictionaries, adds and deletes words, picks phonetic symbols from the symbol table, and may
// have a typed word pronounced by the English letter-to-sound library (Auto). Every change goes
// through the manager; the registry value "UserDictionary" follows the dialog's choice when the
// user closes it (Close, Esc and the close box all offer to register a typed word first).
// Ending it by message 1025 (the library shutting down) skips that.
//
// A widget of the GUI thread; one at a time (OpenDialog). The handlers work without showing the
// dialog, so tests drive them directly.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "pronounce/user_dictionary/LetterToSoundLibrary.h"

class CUserDictionaryManager;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CUserWordRegistrationDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNoDictionary = "-- No Dictionary --";
    static constexpr const char* kNewDictionary = " (new)";
    static constexpr int kSymbolCount = 53;
    struct Symbol {
        const char* symbol;
        const char* sample;
    };
    static const Symbol kSymbols[kSymbolCount];

    CUserWordRegistrationDlg(CUserDictionaryManager& manager, QWidget* parent);
    ~CUserWordRegistrationDlg() override;

    // The open registration dialog, or null.
    static CUserWordRegistrationDlg* OpenDialog();

    void OnInitDialog();
    void FillDictionaryList();
    void FillWordList();
    void OnAuto(bool checked);
    void OnAdd();
    void OnDelWord();
    void OnDel();
    void OnSelChangeDictionary();
    void OnDblClkWord(QTreeWidgetItem* item);
    void OnChangeWord();
    void OnDblClkSymbol(QTreeWidgetItem* item);
    void OnOK();
    // Message 1025: ends the dialog as cancelled, without the questions of OnOK.
    void EndByMessage();
    bool EndedByMessage() const { return m_endedByMessage; }

    const std::string& CurrentName() const { return m_currentName; }
    QComboBox* Dictionaries() const { return m_dictionaries; }
    QTreeWidget* WordList() const { return m_words; }
    QTreeWidget* SymbolList() const { return m_symbols; }
    QLineEdit* WordEdit() const { return m_word; }
    QLineEdit* PronunciationEdit() const { return m_pronunciation; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DelWordButton() const { return m_delWord; }
    QPushButton* DelButton() const { return m_del; }
    QPushButton* AutoButton() const { return m_auto; }

    void accept() override { OnOK(); }
    void reject() override { OnOK(); }

private:
    void SwitchTo(const std::string& name);
    void ShowError(const char* text);

    CUserDictionaryManager& m_manager;
    std::string m_currentName;
    bool m_autoFlag = false;
    bool m_endedByMessage = false;
    std::unique_ptr<CLetterToSoundLibrary> m_letterToSound;

    QComboBox* m_dictionaries = nullptr;
    QPushButton* m_del = nullptr;
    QTreeWidget* m_words = nullptr;
    QPushButton* m_delWord = nullptr;
    QLineEdit* m_word = nullptr;
    QLineEdit* m_pronunciation = nullptr;
    QPushButton* m_auto = nullptr;
    QPushButton* m_add = nullptr;
    QTreeWidget* m_symbols = nullptr;
    QPushButton* m_close = nullptr;
};
