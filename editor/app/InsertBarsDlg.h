// "Insert Bars": where (a 0-based measure between the lowest and highest position) and how many
// bars to insert, at most 32 and never past measure 999. Refuses the caller's values at start
// when they are already out of bounds. GUI thread only.
#pragma once

#include "editor/app/ModalDialog.h"

class CUpDownCtrl;

class CInsertBarsDlg : public CModalDialog {
    Q_OBJECT

public:
    static constexpr int kLastMeasure = 999;
    static constexpr int kMostBars = 32;

    explicit CInsertBarsDlg(QWidget* parent = nullptr);

    int m_position = 0;
    int m_count = 1;
    int m_lowest = 0;
    int m_highest = 0;
    int m_maxCount = 0;  // set at start

    static int MaxCount(int highest);
    // The caller's last check before inserting: the same rule as the start's.
    static bool IsValid(int position, int count, int highest);

    bool OnOK() override;
    CUpDownCtrl* PositionSpin() const { return m_positionSpin; }
    CUpDownCtrl* CountSpin() const { return m_countSpin; }

protected:
    bool OnInitDialog() override;

private:
    CUpDownCtrl* m_positionSpin;
    CUpDownCtrl* m_countSpin;
};
