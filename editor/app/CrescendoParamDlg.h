// The parameters of a crescendo or decrescendo: its length as measure:beat:tick between the
// caller's limits, and its dynamics curve through the curve editor ("Setup...", for lengths of
// three ticks or more). GUI thread only.
#pragma once

#include <QColor>
#include <cstdint>

#include "editor/app/IconParamDlg.h"
#include "editor/controls/NoteLengthSpin.h"

class CUpDownCtrl;

class CCrescendoParamDlg : public CIconParamDlg {
    Q_OBJECT

public:
    explicit CCrescendoParamDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);

    int m_startDynamics = 72;
    tagTimeSignature m_signature{4, 2};
    uint32_t m_minLength = 1;
    uint32_t m_maxLength = 1920;
    QColor m_curveColour = QColor(0, 0, 255);

    // A measure, beat or tick spin changed (typed: marks the dialog modified).
    void OnLengthChanged(int part, bool typed);
    void OnSetup();
    bool ApplyToIcon(CIconObject* target) const;

    const CNoteLengthSpin& Length() const { return m_length; }
    CUpDownCtrl* Spin(int part) const { return m_spins[part]; }
    QString MaximumText() const;
    bool SetupEnabled() const;

protected:
    bool OnInitDialog() override;
    void RefreshFields() override;

private:
    CNoteLengthSpin m_length;
    CUpDownCtrl* m_spins[3];
    QLabel* m_maximum;
    QPushButton* m_setup;
};
