// "Dynamics Mode": Standard (0) or Expert (1) for the whole song; Cancel can be hidden when the
// caller needs an answer (the tracks of an opened file disagree). GUI thread only.
#pragma once

#include "editor/app/ModalDialog.h"

class QRadioButton;

class CDynamicsModeDlg : public CModalDialog {
    Q_OBJECT

public:
    explicit CDynamicsModeDlg(QWidget* parent = nullptr);

    int m_mode = 0;
    bool m_hideCancel = false;

    bool OnOK() override;
    QRadioButton* StandardButton() const { return m_standard; }
    QRadioButton* ExpertButton() const { return m_expert; }

protected:
    bool OnInitDialog() override;

private:
    QRadioButton* m_standard;
    QRadioButton* m_expert;
};
