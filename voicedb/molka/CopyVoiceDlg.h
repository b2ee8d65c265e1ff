// "Copy Voice": asks for the destination program and the name of a copy of a virtual voice
// within its own bank (the source cell and the destination bank are shown, not editable). OK
// refuses a value of 128 or more ("range over!!") and a destination equal to the source
// ("same value!!"), keeping the dialog open. GUI thread only; needs a QApplication.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QSpinBox;

class CCopyVoiceDlg : public QDialog {
public:
    enum { IDD = 1013 };
    enum {
        IDC_SOURCE_BANK = 1008,
        IDC_SOURCE_BANK_SPIN = 1004,
        IDC_SOURCE_PROGRAM = 1011,
        IDC_SOURCE_PROGRAM_SPIN = 1012,
        IDC_DEST_BANK = 1013,
        IDC_DEST_BANK_SPIN = 1015,
        IDC_DEST_PROGRAM = 1017,
        IDC_DEST_PROGRAM_SPIN = 1018,
        IDC_NAME = 2002,
    };

    explicit CCopyVoiceDlg(QWidget* parent = nullptr);

    void OnInitDialog();
    // Checks the values; true when the dialog ended with OK.
    bool OnOK();
    void accept() override { OnOK(); }

    // The edit of a control id above (source, destination), or null.
    QSpinBox* Control(int id) const;
    QLineEdit* NameEdit() const { return m_name; }

    int m_sourceBank = 0;
    int m_sourceProgram = 0;
    int m_destBank = 0;
    int m_destProgram = 0;
    std::string m_voiceName;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSpinBox* m_edits[4] = {};
    QLineEdit* m_name = nullptr;
    bool m_initDone = false;
};
