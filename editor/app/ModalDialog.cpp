/*
 * Runs OnInitDialog at most once through Initialize, whose cached answer both DoModal and
 * showEvent consult, so whichever comes first decides and a refusal stays final. DoModal turns
 * exec's result into cx::IDOK or cx::IDCANCEL.
 */
#include "editor/app/ModalDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "platform/MessageBox.h"

CModalDialog::CModalDialog(QWidget* parent) : QDialog(parent) {}

bool CModalDialog::Initialize()
{
    if (!m_initialized) {
        m_initialized = true;
        m_initResult = OnInitDialog();
    }
    return m_initResult;
}

int CModalDialog::DoModal()
{
    // A refusal returns before exec, so the dialog is never shown.
    if (!Initialize()) return cx::IDCANCEL;
    return exec() == QDialog::Accepted ? cx::IDOK : cx::IDCANCEL;
}

bool CModalDialog::OnOK()
{
    accept();
    return true;
}

QLayout* CModalDialog::MakeButtonRow(const QString& okText, const QString& cancelText)
{
    m_ok = new QPushButton(okText, this);
    m_cancel = new QPushButton(cancelText, this);
    m_ok->setDefault(true);
    // OnOK's answer is dropped here; an override keeps the dialog open simply by not calling
    // accept.
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    return row;
}

void CModalDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A refused start closes a dialog that was shown without DoModal.
    if (!Initialize()) QTimer::singleShot(0, this, &QDialog::reject);
}
