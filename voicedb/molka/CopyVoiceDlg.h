// "Copy Voice": asks for the destination program and the name of a copy of a virtual voice
// within its own bank (the source cell and the destination bank are shown, not editable). OK
// refuses a value of 128 or more ("range over!!") and a destination equal to the source
// ("same value!!"), keeping the dialog open. GUI thread only; needs a QApplication.
#pragma once

#include <QDialog>
#include <string>

#include "voicedb/widgets/CellPairEdits.h"

class QLineEdit;

class CCopyVoiceDlg : public QDialog, public CCellPairEdits {
public:
    enum { IDD = 1013 };
    enum { IDC_NAME = 2002 };

    explicit CCopyVoiceDlg(QWidget* parent = nullptr);

    void OnInitDialog();
    // Checks the values; true when the dialog ended with OK.
    bool OnOK();
    void accept() override { OnOK(); }

    QLineEdit* NameEdit() const { return m_name; }

    std::string m_voiceName;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_name = nullptr;
    bool m_initDone = false;
};
