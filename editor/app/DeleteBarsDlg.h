// "Delete Bars": the 0-based measures [start, end) to delete, between the lowest measure and the
// highest end. The pair is kept ordered as either end is changed: From pushes To on, To pulls
// From back. GUI thread only.
#pragma once

#include "editor/app/ModalDialog.h"

class CUpDownCtrl;

class CDeleteBarsDlg : public CModalDialog {
    Q_OBJECT

public:
    explicit CDeleteBarsDlg(QWidget* parent = nullptr);

    int m_start = 0;
    int m_end = 1;
    int m_lowest = 0;
    int m_highestEnd = 1;

    // Holds start and end within their bounds and in order; fromChanged says which end moved.
    static void Rebalance(int& start, int& end, int lowest, int highestEnd, bool fromChanged);

    bool OnOK() override;
    // A spin arrow or a left edit: re-balances the pair and rewrites both edits.
    void OnFromChanged();
    void OnToChanged();
    CUpDownCtrl* FromSpin() const { return m_fromSpin; }
    CUpDownCtrl* ToSpin() const { return m_toSpin; }

protected:
    bool OnInitDialog() override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply(bool fromChanged);

    CUpDownCtrl* m_fromSpin;
    CUpDownCtrl* m_toSpin;
    bool m_updating = false;
};
