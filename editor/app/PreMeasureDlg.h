// "Pre-Measure": the number of measures before the song's first (1..8). The number is taken only
// when it was changed, typed or stepped. GUI thread only.
#pragma once

#include "editor/app/ModalDialog.h"

class CUpDownCtrl;

class CPreMeasureDlg : public CModalDialog {
    Q_OBJECT

public:
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 8;

    explicit CPreMeasureDlg(QWidget* parent = nullptr);

    int m_preMeasures = 1;
    int m_modified = 0;

    bool OnOK() override;
    CUpDownCtrl* Spin() const { return m_spin; }

protected:
    bool OnInitDialog() override;

private:
    CUpDownCtrl* m_spin;
    int m_shown = 1;
    bool m_typed = false;
};
