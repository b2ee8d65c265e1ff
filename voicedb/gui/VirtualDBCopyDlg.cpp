#include "voicedb/gui/VirtualDBCopyDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "platform/MessageBox.h"
#include "voicedb/VoiceDBManager.h"

namespace {

// An edit with its up-down buttons. The edit takes any signed number, so that a value out of
// range reaches the dialog's own check; the buttons only step within 0..127.
class CCellSpinBox : public QSpinBox {
public:
    explicit CCellSpinBox(QWidget* parent) : QSpinBox(parent)
    {
        setRange(INT_MIN, INT_MAX);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setAccelerated(false);
    }

    void stepBy(int steps) override
    {
        long long next = static_cast<long long>(value()) + steps;
        if (next < CVirtualDBCopyDlg::kSpinMin) next = CVirtualDBCopyDlg::kSpinMin;
        if (next > CVirtualDBCopyDlg::kSpinMax) next = CVirtualDBCopyDlg::kSpinMax;
        setValue(static_cast<int>(next));
    }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < CVirtualDBCopyDlg::kSpinMax) enabled |= StepUpEnabled;
        if (value() > CVirtualDBCopyDlg::kSpinMin) enabled |= StepDownEnabled;
        return enabled;
    }
};

// Dialog units of the dialog's font, about 1.5 x 1.625 pixels each.
int DluX(int units) { return units * 3 / 2; }
int DluY(int units) { return units * 13 / 8; }

}  // namespace

CVirtualDBCopyDlg::CVirtualDBCopyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CVirtualDBCopyDlg");
    setModal(true);

    static const struct {
        int editId;
        const char* label;
    } kRows[4] = {
        {IDC_SOURCE_BANK, "ExistingBSPos"},
        {IDC_SOURCE_PROGRAM, "ExistingPCPos"},
        {IDC_DEST_BANK, "NewBSPos"},
        {IDC_DEST_PROGRAM, "NewBSPos"},
    };

    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kRows[i].label), this);
        m_edits[i] = new CCellSpinBox(this);
        m_edits[i]->setObjectName(QString::number(kRows[i].editId));
        label->setBuddy(m_edits[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(m_edits[i], i, 1);
    }

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(m_ok, &QPushButton::clicked, this, &CVirtualDBCopyDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CVirtualDBCopyDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Tab order: the four edits in turn, then OK and Cancel.
    for (int i = 0; i < 3; ++i) setTabOrder(m_edits[i], m_edits[i + 1]);
    setTabOrder(m_edits[3], m_ok);
    setTabOrder(m_ok, m_cancel);

    resize(DluX(187), DluY(157));
    setWindowTitle(QString::fromStdString(m_caption));
}

CVirtualDBCopyDlg::~CVirtualDBCopyDlg() = default;

void CVirtualDBCopyDlg::SetMode(const std::string& caption, bool sourceEditable)
{
    m_caption = caption;
    m_sourceEditable = sourceEditable;
}

int CVirtualDBCopyDlg::DoModal()
{
    return exec();
}

QSpinBox* CVirtualDBCopyDlg::Control(int id) const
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

void CVirtualDBCopyDlg::OnInitDialog()
{
    m_edits[0]->setEnabled(m_sourceEditable);
    m_edits[1]->setEnabled(m_sourceEditable);
    setWindowTitle(QString::fromStdString(m_caption));
    const int values[4] = {m_sourceBank, m_sourceProgram, m_destBank, m_destProgram};
    for (int i = 0; i < 4; ++i) m_edits[i]->setValue(values[i]);
}

bool CVirtualDBCopyDlg::OnOK()
{
    int values[4];
    for (int i = 0; i < 4; ++i) {
        m_edits[i]->interpretText();
        values[i] = m_edits[i]->value();
    }
    for (int value : values) {
        if (value >= 128) {
            cx::MessageBox("range over!!", m_caption, cx::MB_OK);
            return false;
        }
    }
    if (values[0] == values[2] && values[1] == values[3]) {
        cx::MessageBox("same value!!", m_caption, cx::MB_OK);
        return false;
    }
    m_sourceBank = values[0];
    m_sourceProgram = values[1];
    m_destBank = values[2];
    m_destProgram = values[3];
    QDialog::accept();
    return true;
}

void CVirtualDBCopyDlg::accept()
{
    OnOK();
}

void CVirtualDBCopyDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

bool RunCellCopyDialog(const std::string& caption, int sourceBank, int sourceProgram, int* bank, int* program)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    CVirtualDBCopyDlg dlg(QApplication::activeWindow());
    dlg.SetMode(caption, false);
    dlg.m_sourceBank = sourceBank;
    dlg.m_sourceProgram = sourceProgram;
    if (dlg.DoModal() != QDialog::Accepted) return false;
    *bank = dlg.m_destBank;
    *program = dlg.m_destProgram;
    return true;
}

void InstallCellCopyDialog()
{
    CVoiceDBManager::SetCellChooser(RunCellCopyDialog);
}
