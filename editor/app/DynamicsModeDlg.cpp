/*
 * A modal choice between Standard and Expert, read from and written back to m_mode as 0 or 1;
 * Cancel can be hidden through m_hideCancel.
 */
#include "editor/app/DynamicsModeDlg.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/controls/ControlIds.h"

CDynamicsModeDlg::CDynamicsModeDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Dynamics Mode"));
    m_standard = new QRadioButton(QStringLiteral("Standard"), this);
    m_expert = new QRadioButton(QStringLiteral("Expert"), this);
    SetDlgCtrlID(m_standard, 1051);
    SetDlgCtrlID(m_expert, 1052);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_standard);
    layout->addWidget(m_expert);
    layout->addLayout(MakeButtonRow(QStringLiteral("Go!")));
}

bool CDynamicsModeDlg::OnInitDialog()
{
    (m_mode == 0 ? m_standard : m_expert)->setChecked(true);
    CancelButton()->setVisible(!m_hideCancel);
    return true;
}

bool CDynamicsModeDlg::OnOK()
{
    // Only OK writes the choice back; Cancel leaves m_mode as it was.
    m_mode = m_standard->isChecked() ? 0 : 1;
    return CModalDialog::OnOK();
}
