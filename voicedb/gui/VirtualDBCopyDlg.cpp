/*
 * Builds the cell copy dialog and runs it. The constructor lays out the four cell edits of
 * CCellPairEdits with their labels, then OK and Cancel. SetMode and the public cell fields are set
 * before DoModal. The first non-spontaneous show runs OnInitDialog, which puts them into the
 * controls. OK goes through accept and OnOK, which end the dialog only when TakeCellValues accepts
 * the values. RunCellCopyDialog wraps all this as the voice database manager's cell chooser.
 */
#include "voicedb/gui/VirtualDBCopyDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "voicedb/VoiceDBManager.h"
#include "voicedb/widgets/DialogUnits.h"

CVirtualDBCopyDlg::CVirtualDBCopyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CVirtualDBCopyDlg");
    setModal(true);

    // The labels of the source bank, source program, destination bank and destination program.
    static const char* const kLabels[kEditCount] = {"ExistingBSPos", "ExistingPCPos", "NewBSPos", "NewBSPos"};

    // m_edits must be filled here: the label loop below and the tab order use all four.
    CreateCellEdits(this);
    auto* grid = new QGridLayout;
    for (int i = 0; i < kEditCount; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kLabels[i]), this);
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
    // m_caption still holds its default here; OnInitDialog sets the caption given to SetMode.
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

void CVirtualDBCopyDlg::OnInitDialog()
{
    // Only the source pair (edits 0 and 1) follows SetMode; the destination edits stay enabled.
    m_edits[0]->setEnabled(m_sourceEditable);
    m_edits[1]->setEnabled(m_sourceEditable);
    setWindowTitle(QString::fromStdString(m_caption));
    ShowCellValues();
}

bool CVirtualDBCopyDlg::OnOK()
{
    // When TakeCellValues refuses the values, the dialog stays open and the user can correct them.
    if (!TakeCellValues(m_caption)) return false;
    QDialog::accept();
    return true;
}

void CVirtualDBCopyDlg::accept()
{
    // Sends the OK button and Enter through the checks in OnOK, so they do not close the dialog at
    // once.
    OnOK();
}

void CVirtualDBCopyDlg::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, for example restoring a minimized window, and
    // must not reload the controls over the user's edits.
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

bool RunCellCopyDialog(const std::string& caption, int sourceBank, int sourceProgram, int* bank, int* program)
{
    // Without a QApplication no widget can be made, so the answer is false.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    CVirtualDBCopyDlg dlg(QApplication::activeWindow());
    dlg.SetMode(caption, false);
    dlg.m_sourceBank = sourceBank;
    dlg.m_sourceProgram = sourceProgram;
    // The destination is written only after OK; on cancel *bank and *program are left untouched.
    if (dlg.DoModal() != QDialog::Accepted) return false;
    *bank = dlg.m_destBank;
    *program = dlg.m_destProgram;
    return true;
}

void InstallCellCopyDialog()
{
    CVoiceDBManager::SetCellChooser(RunCellCopyDialog);
}
