/*
 * Lets the user pick the scan interval from kEntries, each list item carrying its tick count as
 * data, and writes the choice back to m_interval on OK.
 */
#include "editor/app/HostTempoIntervalDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "editor/controls/ControlIds.h"

CHostTempoIntervalDlg::CHostTempoIntervalDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Import ReWire Host Tempo"));
    m_list = new QComboBox(this);
    SetDlgCtrlID(m_list, 1161);
    for (const Entry& e : kEntries) m_list->addItem(QString::fromLatin1(e.text), e.ticks);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Interval :"), m_list);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow(QStringLiteral("Go !")));
}

bool CHostTempoIntervalDlg::OnInitDialog()
{
    // An interval not in the list gives index -1, so nothing is selected.
    m_list->setCurrentIndex(m_list->findData(m_interval));
    return true;
}

void CHostTempoIntervalDlg::showEvent(QShowEvent* event)
{
    // The dialog is kept between uses: every opening shows the current interval again.
    OnInitDialog();
    CModalDialog::showEvent(event);
}

bool CHostTempoIntervalDlg::OnOK()
{
    // With nothing selected the previous interval is kept.
    if (m_list->currentIndex() >= 0) m_interval = m_list->currentData().toInt();
    return CModalDialog::OnOK();
}
