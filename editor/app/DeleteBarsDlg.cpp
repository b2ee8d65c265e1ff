/*
 * Edits the range of measures to delete. The spins show 1-based measures, while m_start and m_end
 * are 0-based, and the end must be at least start + 1. A committed value change or focus leaving
 * an edit runs Apply. Apply uses Rebalance to clamp both ends and let the side that changed win.
 * m_updating stops Apply's own writes, and those of OnInitDialog, from running Apply again. OnOK
 * checks the typed numbers and stores them.
 */
#include "editor/app/DeleteBarsDlg.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"

CDeleteBarsDlg::CDeleteBarsDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Delete Bars"));
    m_fromSpin = new CUpDownCtrl(this);
    m_toSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_fromSpin, 1113);
    SetDlgCtrlID(m_fromSpin->Buddy(), 1166);
    SetDlgCtrlID(m_toSpin, 1114);
    SetDlgCtrlID(m_toSpin->Buddy(), 1167);
    // valueChanged then fires when an edit is committed, not on every keystroke.
    m_fromSpin->setKeyboardTracking(false);
    m_toSpin->setKeyboardTracking(false);
    connect(m_fromSpin, &QSpinBox::valueChanged, this, [this] { OnFromChanged(); });
    connect(m_toSpin, &QSpinBox::valueChanged, this, [this] { OnToChanged(); });
    m_fromSpin->Buddy()->installEventFilter(this);
    m_toSpin->Buddy()->installEventFilter(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 0, 0);
    grid->addWidget(m_fromSpin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Measure"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("To"), this), 1, 0);
    grid->addWidget(m_toSpin, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Measure"), this), 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("Go !")));
}

void CDeleteBarsDlg::Rebalance(int& start, int& end, int lowest, int highestEnd, bool fromChanged)
{
    // start is kept in [lowest, highestEnd - 1] and end in [lowest + 1, highestEnd]; the max calls
    // keep each pair of bounds ordered when highestEnd <= lowest.
    start = std::clamp(start, lowest, std::max(lowest, highestEnd - 1));
    end = std::clamp(end, lowest + 1, std::max(lowest + 1, highestEnd));
    // Example: lowest 0, highestEnd 10, start 5, end 3. A From change moves end to 6; a To change
    // moves start to 2.
    if (fromChanged) {
        if (end <= start) end = start + 1;
    } else if (start >= end) {
        start = end - 1;
    }
}

bool CDeleteBarsDlg::OnInitDialog()
{
    // Positions outside this span show a message, and the dialog does not open.
    if (m_start < 0 || m_end > 999) {
        cx::MessageBox("You cannot delete bars at the specified position.", "", cx::MB_OK);
        return false;
    }
    m_updating = true;
    // Displayed is 0-based + 1; To's range sits one higher because the end always exceeds the
    // start.
    m_fromSpin->SetRange32(m_lowest + 1, m_highestEnd);
    m_toSpin->SetRange32(m_lowest + 2, m_highestEnd + 1);
    m_fromSpin->SetPos32(m_start + 1);
    m_toSpin->SetPos32(m_end + 1);
    m_updating = false;
    return true;
}

void CDeleteBarsDlg::Apply(bool fromChanged)
{
    if (m_updating) return;
    int start = m_fromSpin->BuddyNumber() - 1;
    int end = m_toSpin->BuddyNumber() - 1;
    Rebalance(start, end, m_lowest, m_highestEnd, fromChanged);
    m_updating = true;
    m_fromSpin->SetPos32(start + 1);
    m_toSpin->SetPos32(end + 1);
    m_fromSpin->ShowInBuddy(start + 1);
    m_toSpin->ShowInBuddy(end + 1);
    m_updating = false;
}

void CDeleteBarsDlg::OnFromChanged()
{
    Apply(true);
}

void CDeleteBarsDlg::OnToChanged()
{
    Apply(false);
}

bool CDeleteBarsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving either edit rebalances the pair, whether or not the value changed.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_fromSpin->Buddy()) OnFromChanged();
        if (watched == m_toSpin->Buddy()) OnToChanged();
    }
    return CModalDialog::eventFilter(watched, event);
}

void CDeleteBarsDlg::mousePressEvent(QMouseEvent* event)
{
    // Moving focus to OK on a click in the dialog takes focus from an edit, which runs the
    // FocusOut rebalance.
    if (event->button() == Qt::LeftButton && OkButton()) OkButton()->setFocus();
    CModalDialog::mousePressEvent(event);
}

bool CDeleteBarsDlg::OnOK()
{
    const int from = m_fromSpin->BuddyNumber();
    const int to = m_toSpin->BuddyNumber();
    CUpDownCtrl* bad = nullptr;
    const char* what = nullptr;
    if (from < m_fromSpin->GetLower() || from > m_fromSpin->GetUpper()) {
        bad = m_fromSpin, what = "Invalid Start Measure !";
    } else if (to < m_toSpin->GetLower() || to > m_toSpin->GetUpper()) {
        bad = m_toSpin, what = "Invalid End Measure !";
    } else if (from > to - 1) {
        bad = m_fromSpin, what = "Invalid Start Measure !";
    }
    if (bad) {
        ShowInvalidRange(what, bad->GetLower(), bad->GetUpper());
        bad->setFocus();
        bad->Buddy()->selectAll();
        return false;
    }
    // Displayed back to 0-based.
    m_start = from - 1;
    m_end = to - 1;
    return CModalDialog::OnOK();
}
