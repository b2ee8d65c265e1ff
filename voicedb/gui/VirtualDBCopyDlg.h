// The cell copy dialog: asks for a source and a destination cell (bank select and program
// change) of a voice or expression map. Used for copying a cell and, with another caption, for
// choosing the cell of a new virtual voice or expression database. It only checks its own
// limits: a value of 128 or more ("range over!!") and a destination equal to the source
// ("same value!!") keep it open; negative values pass, the caller's checks decide.
// GUI thread only; it needs a QApplication.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;

class CVirtualDBCopyDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 1010 };
    // Control ids of the edits and their up-down buttons.
    enum {
        IDC_SOURCE_BANK = 1008,
        IDC_SOURCE_BANK_SPIN = 1004,
        IDC_SOURCE_PROGRAM = 1011,
        IDC_SOURCE_PROGRAM_SPIN = 1012,
        IDC_DEST_BANK = 1013,
        IDC_DEST_BANK_SPIN = 1015,
        IDC_DEST_PROGRAM = 1017,
        IDC_DEST_PROGRAM_SPIN = 1018,
    };
    static constexpr int kSpinMin = 0;
    static constexpr int kSpinMax = 127;

    explicit CVirtualDBCopyDlg(QWidget* parent = nullptr);
    ~CVirtualDBCopyDlg() override;

    // Caption and whether the source cell may be edited; called before the dialog runs.
    void SetMode(const std::string& caption, bool sourceEditable);

    // Runs the dialog modally: QDialog::Accepted (1) after OK, QDialog::Rejected (0) otherwise.
    int DoModal();

    // Puts the values into the controls, enables the source controls, sets the caption.
    void OnInitDialog();
    // Checks the four values; ends the dialog with OK when they pass. Returns whether it ended.
    bool OnOK();

    // The edit (with its up-down) of a control id above, or null.
    QSpinBox* Control(int id) const;
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Set by the creator before the dialog runs and read after it ended with OK.
    int m_sourceBank = 0;
    int m_sourceProgram = 0;
    int m_destBank = 0;
    int m_destProgram = 0;

    bool m_sourceEditable = false;
    std::string m_caption = "VirtualDB Copy";

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSpinBox* m_edits[4] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Shows the dialog modally with a caption, the source cell shown but not editable: true with
// the destination cell after OK. Without a QApplication nothing is shown and the answer is
// false. GUI thread only.
bool RunCellCopyDialog(const std::string& caption, int sourceBank, int sourceProgram, int* bank, int* program);

// Makes the dialog the voice database manager's way of asking for a cell.
void InstallCellCopyDialog();
