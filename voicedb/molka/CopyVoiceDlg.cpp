/*
 * Lays out the four cell spin boxes from CCellPairEdits plus a name field, and on OK passes the
 * cells to TakeCellValues before storing the name. Setup runs once, on the first programmatic show
 * or at OK, whichever comes first.
 */
#include "voicedb/molka/CopyVoiceDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "voicedb/widgets/DialogUnits.h"

CCopyVoiceDlg::CCopyVoiceDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCopyVoiceDlg"));
    setWindowTitle(QStringLiteral("Copy Voice"));
    // The labels follow m_edits order, so index 3, Destination Program Change, is the one spin box
    // left enabled.
    static const char* const kLabels[kEditCount] = {"Source Bank Select", "Source Program Change",
                                                    "Destination Bank Select", "Destination Program Change"};
    CreateCellEdits(this);
    auto* form = new QFormLayout;
    for (int i = 0; i < kEditCount; ++i) {
        m_edits[i]->setAlignment(Qt::AlignRight);
        form->addRow(QString::fromUtf8(kLabels[i]), m_edits[i]);
    }
    m_name = new QLineEdit(this);
    m_name->setObjectName(QString::number(IDC_NAME));
    form->addRow(QStringLiteral("Voice Name"), m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCopyVoiceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCopyVoiceDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(DluX(257), DluY(143));
}

void CCopyVoiceDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

void CCopyVoiceDlg::OnInitDialog()
{
    if (m_initDone) return;
    m_initDone = true;
    // A copy stays in its bank: only the destination program and the name are editable.
    m_edits[0]->setEnabled(false);
    m_edits[1]->setEnabled(false);
    m_edits[2]->setEnabled(false);
    ShowCellValues();
    // m_initDone keeps a later show from overwriting a name the user has already typed.
    m_name->setText(QString::fromStdString(m_voiceName));
}

bool CCopyVoiceDlg::OnOK()
{
    OnInitDialog();
    // On false, accept is not reached: the dialog stays open and m_voiceName keeps its old value.
    if (!TakeCellValues("Copy Voice")) return false;
    m_voiceName = m_name->text().toStdString();
    QDialog::accept();
    return true;
}
