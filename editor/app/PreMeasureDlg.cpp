/*
 * A modal dialog that asks for a count of pre-measures through an up/down control with an edit
 * buddy, limited to kMinimum..kMaximum. OnInitDialog shows the caller's m_preMeasures and clears
 * the change flags. OnOK refuses a number outside the range and stays on the control. Otherwise it
 * sets m_modified and, only then, writes the number back into m_preMeasures, which the caller
 * reads after the dialog closes.
 */
#include "editor/app/PreMeasureDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"

CPreMeasureDlg::CPreMeasureDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Pre-Measure"));
    m_spin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_spin, 1091);
    SetDlgCtrlID(m_spin->Buddy(), 1036);
    m_spin->SetRange32(kMinimum, kMaximum);
    // Qt emits textEdited only for the user's own edits, not for text set by code, so m_typed
    // records real typing only.
    connect(m_spin->Buddy(), &QLineEdit::textEdited, this, [this] { m_typed = true; });
    auto* row = new QHBoxLayout;
    row->addWidget(m_spin);
    row->addWidget(new QLabel(QStringLiteral("measures (1-8)"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CPreMeasureDlg::OnInitDialog()
{
    // A stored value out of range is pulled into it for the spin position, e.g. 0 becomes 1 and 12
    // becomes 8.
    m_shown = std::clamp(m_preMeasures, kMinimum, kMaximum);
    m_spin->setValue(m_shown);
    m_spin->ShowInBuddy(m_preMeasures);
    m_spin->Buddy()->selectAll();
    m_spin->setFocus();
    // Cleared on every showing, after the controls are filled, so that typing from an earlier run
    // of the dialog does not count as a change.
    m_typed = false;
    m_modified = 0;
    return true;
}

bool CPreMeasureDlg::OnOK()
{
    const int typed = m_spin->BuddyNumber();
    // For example, 9 shows the message naming 1 and 8, selects the text again and returns false
    // without calling the base OnOK.
    if (typed < kMinimum || typed > kMaximum) {
        ShowInvalidParameter(kMinimum, kMaximum);
        m_spin->setFocus();
        m_spin->Buddy()->selectAll();
        return false;
    }
    // Stepping with the arrows changes the value without typing; it counts as a change too.
    m_modified = (m_typed || typed != m_preMeasures) ? 1 : 0;
    // The range check above makes the clamp a no-op. Example: stored 2 and the buddy still reads 2
    // with nothing typed gives m_modified 0 and leaves m_preMeasures as it was; typing 2 again
    // gives 1.
    if (m_modified) m_preMeasures = std::clamp(typed, kMinimum, kMaximum);
    return CModalDialog::OnOK();
}
