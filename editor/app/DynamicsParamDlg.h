// The parameters of a dynamics mark: its dynamics value (0..127), with the level list (fff ...
// ppp) always showing the level the value falls in; choosing a level sets the value in its middle.
// Its value is filled at start, which counts as a change: OK always reports it modified.
// GUI thread only.
#pragma once

#include "editor/app/IconParamDlg.h"

class CUpDownCtrl;
class QComboBox;

class CDynamicsParamDlg : public CIconParamDlg {
    Q_OBJECT

public:
    explicit CDynamicsParamDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);

    int m_value = 0;

    // The value a level entry stands for: (threshold + 8) with its lowest bit cleared.
    static int LevelValue(int threshold);
    void OnLevelChosen(int index);
    void OnValueTyped();
    bool ApplyToIcon(CIconObject* target) const;

    CUpDownCtrl* ValueSpin() const { return m_valueSpin; }
    QComboBox* LevelList() const { return m_levels; }

protected:
    bool OnInitDialog() override;
    void RefreshFields() override;

private:
    void ShowValue(int value);

    CUpDownCtrl* m_valueSpin;
    QComboBox* m_levels;
};
