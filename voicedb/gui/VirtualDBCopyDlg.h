// The cell copy dialog: asks for a source and a destination cell (bank select and program
// change) of a voice or expression map. Used for copying a cell and, with another caption, for
// choosing the cell of a new virtual voice or expression database. It only checks its own
// limits: a value of 128 or more ("range over!!") and a destination equal to the source
// ("same value!!") keep it open; negative values pass, the caller's checks decide.
// GUI thread only; it needs a QApplication.
#pragma once

#include <QDialog>
#include <string>

#include "voicedb/widgets/CellPairEdits.h"

class QPushButton;

class CVirtualDBCopyDlg : public QDialog, public CCellPairEdits {
    Q_OBJECT
public:
    enum { IDD = 1010 };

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

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    bool m_sourceEditable = false;
    std::string m_caption = "VirtualDB Copy";

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Shows the dialog modally with a caption, the source cell shown but not editable: true with
// the destination cell after OK. Without a QApplication nothing is shown and the answer is
// false. GUI thread only.
bool RunCellCopyDialog(const std::string& caption, int sourceBank, int sourceProgram, int* bank, int* program);

// Makes the dialog the voice database manager's way of asking for a cell.
void InstallCellCopyDialog();
