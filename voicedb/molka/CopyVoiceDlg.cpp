#include "voicedb/molka/CopyVoiceDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "platform/MessageBox.h"

namespace {
int DluX(int units) { return units * 3 / 2; }
int DluY(int units) { return units * 13 / 8; }

// An edit with up-down buttons that step within 0..127 while the edit takes any signed number,
// so that a value out of range reaches OK's own check.
class CCellSpinBox : public QSpinBox {
public:
    explicit CCellSpinBox(QWidget* parent) : QSpinBox(parent)
    {
        setRange(INT_MIN, INT_MAX);
        setAlignment(Qt::AlignRight);
    }
    void stepBy(int steps) override
    {
        long long next = static_cast<long long>(value()) + steps;
        setValue(static_cast<int>(next < 0 ? 0 : (next > 127 ? 127 : next)));
    }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < 127) enabled |= StepUpEnabled;
        if (value() > 0) enabled |= StepDownEnabled;
        return enabled;
    }
};
}  // namespace

CCopyVoiceDlg::CCopyVoiceDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCopyVoiceDlg"));
    setWindowTitle(QStringLiteral("Copy Voice"));
    static const struct {
        int id;
        const char* label;
    } kRows[4] = {
        {IDC_SOURCE_BANK, "Source Bank Select"},
        {IDC_SOURCE_PROGRAM, "Source Program Change"},
        {IDC_DEST_BANK, "Destination Bank Select"},
        {IDC_DEST_PROGRAM, "Destination Program Change"},
    };
    auto* form = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new CCellSpinBox(this);
        m_edits[i]->setObjectName(QString::number(kRows[i].id));
        form->addRow(QString::fromUtf8(kRows[i].label), m_edits[i]);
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

QSpinBox* CCopyVoiceDlg::Control(int id) const
{
    switch (id) {
    case IDC_SOURCE_BANK:
    case IDC_SOURCE_BANK_SPIN:
        return m_edits[0];
    case IDC_SOURCE_PROGRAM:
    case IDC_SOURCE_PROGRAM_SPIN:
        return m_edits[1];
    case IDC_DEST_BANK:
    case IDC_DEST_BANK_SPIN:
        return m_edits[2];
    case IDC_DEST_PROGRAM:
    case IDC_DEST_PROGRAM_SPIN:
        return m_edits[3];
    default:
        return nullptr;
    }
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
    const int values[4] = {m_sourceBank, m_sourceProgram, m_destBank, m_destProgram};
    for (int i = 0; i < 4; ++i) m_edits[i]->setValue(values[i]);
    m_name->setText(QString::fromStdString(m_voiceName));
}

bool CCopyVoiceDlg::OnOK()
{
    OnInitDialog();
    int values[4];
    for (int i = 0; i < 4; ++i) {
        m_edits[i]->interpretText();
        values[i] = m_edits[i]->value();
    }
    for (int value : values) {
        if (value >= 128) {
            cx::MessageBox("range over!!", "Copy Voice", cx::MB_OK);
            return false;
        }
    }
    if (values[0] == values[2] && values[1] == values[3]) {
        cx::MessageBox("same value!!", "Copy Voice", cx::MB_OK);
        return false;
    }
    m_sourceBank = values[0];
    m_sourceProgram = values[1];
    m_destBank = values[2];
    m_destProgram = values[3];
    m_voiceName = m_name->text().toStdString();
    QDialog::accept();
    return true;
}
