/*
 * Asks where to insert bars and how many through two spin controls whose boxes show 1-based
 * measures. The caller sets m_position, m_count, m_lowest and m_highest before running the dialog.
 * OnInitDialog rejects out-of-range values before showing anything, and OnOK checks the numbers
 * still being typed and writes them back into the same fields, with the position made 0-based
 * again.
 */
#include "editor/app/InsertBarsDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"

namespace {

// Refuses a typed number outside the spin's range, selecting it for retyping.
bool CheckSpin(CUpDownCtrl* spin, const char* what)
{
    const int typed = spin->BuddyNumber();
    if (typed >= spin->GetLower() && typed <= spin->GetUpper()) return true;
    ShowInvalidRange(what, spin->GetLower(), spin->GetUpper());
    spin->setFocus();
    spin->Buddy()->selectAll();
    return false;
}

}  // namespace

CInsertBarsDlg::CInsertBarsDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Insert Bars"));
    m_positionSpin = new CUpDownCtrl(this);
    m_countSpin = new CUpDownCtrl(this);
    // These are fixed control identifiers for both spins and their edit boxes, so each control can
    // be found by its number.
    SetDlgCtrlID(m_positionSpin, 1107);
    SetDlgCtrlID(m_positionSpin->Buddy(), 1029);
    SetDlgCtrlID(m_countSpin, 1153);
    SetDlgCtrlID(m_countSpin->Buddy(), 1152);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Position"), this), 0, 0);
    grid->addWidget(m_positionSpin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("th measure"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Length"), this), 1, 0);
    grid->addWidget(m_countSpin, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("measure"), this), 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("Go !")));
}

int CInsertBarsDlg::MaxCount(int highest)
{
    // The count is limited both by the bar limit and by the room left before the last measure: a
    // highest position of 990 gives min(32, 9) = 9, and a highest of 100 gives 32.
    return std::min(kMostBars, kLastMeasure - highest);
}

bool CInsertBarsDlg::IsValid(int position, int count, int highest)
{
    return position >= 0 && position <= kLastMeasure && count >= 1 && count <= MaxCount(highest);
}

bool CInsertBarsDlg::OnInitDialog()
{
    m_maxCount = MaxCount(m_highest);
    // The position is checked only against 0..999 here, not against m_lowest and m_highest; those
    // bounds come in through the spin's range.
    if (m_position < 0 || m_position > kLastMeasure) {
        cx::MessageBox("You cannot insert bars at the specified position.", "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return false;
    }
    if (m_count < 1 || m_count > m_maxCount) {
        cx::MessageBox("Number of bars is invalid.", "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return false;
    }
    // The spin shows 1-based measures, so the 0-based range lowest..highest is displayed as
    // lowest+1..highest+1.
    m_positionSpin->SetRange32(m_lowest + 1, m_highest + 1);
    m_positionSpin->SetPos32(m_position + 1);
    m_countSpin->SetRange32(1, m_maxCount);
    m_countSpin->SetPos32(m_count);
    return true;
}

bool CInsertBarsDlg::OnOK()
{
    // A number still being typed is taken as it stands.
    if (!CheckSpin(m_positionSpin, "Invalid Measure !") || !CheckSpin(m_countSpin, "Invalid Length !")) return false;
    // The 1-based number in the box is turned back into the 0-based position the caller expects.
    m_position = m_positionSpin->BuddyNumber() - 1;
    m_count = m_countSpin->BuddyNumber();
    return CModalDialog::OnOK();
}
