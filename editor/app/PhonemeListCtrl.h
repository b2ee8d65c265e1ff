// The phoneme list of the Phoneme Property dialog: one row per phoneme of a syllable with its
// consonant adjustment, which is edited in place (0..127) for the phonemes that count as
// consonants. The table is the caller's; a committed value is written into it and marks the
// list modified. A value out of range shows "Invalid Parameter !" and keeps the edit open;
// a vowel's adjustment only beeps. Owns its edit box and spin. GUI thread only.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <vector>

class QLineEdit;
class QScrollBar;

// One phoneme of the table the phoneme dialogs exchange.
struct tagPhonemeRecord {
    char symbol[17] = {};  // zero-terminated
    uint8_t adjustment = 0;
};

class CPhonemeListCtrl : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kEditId = 1021;
    static constexpr int kSpinId = 1110;
    static constexpr int kSymbolColumn = 0;
    static constexpr int kAdjustmentColumn = 1;

    explicit CPhonemeListCtrl(QWidget* parent = nullptr);

    // Columns and one row per record; FALSE without a table.
    int Init(int language, std::vector<tagPhonemeRecord>* table);
    // Whether a row's adjustment may be edited (a consonant alone or before another symbol).
    bool IsEditable(int row) const;
    // Starts editing a row (-1: shows and focuses the running edit again); FALSE when refused.
    int BeginEdit(int row);
    // Ends the running edit; with commit the value must be 0..127, else (with the message when
    // asked) the edit stays open and the result is FALSE.
    int EndEdit(bool showMessage, bool commit);
    // A click on a cell, as the list reacts to it.
    void OnCellClicked(int row, int column);
    // A left press over the header commits with the message.
    void OnHeaderPressed();

    bool IsModified() const { return m_modified; }
    int EditingRow() const { return m_editRow; }
    QLineEdit* GetEdit() const { return m_edit; }
    QScrollBar* GetSpin() const { return m_spin; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_language = 0;
    std::vector<tagPhonemeRecord>* m_table = nullptr;
    QLineEdit* m_edit = nullptr;
    QScrollBar* m_spin = nullptr;
    int m_editRow = -1;
    bool m_modified = false;
    bool m_ending = false;  // a message box of the commit takes the focus from the edit
};
