/*
 * Builds the Add New Voice form, with a combo of installed voices and two 0..127 spin boxes, and
 * turns the user's choice into m_bank, m_program and m_voiceID. The caller fills m_voices and may
 * preset m_program before showing. The first programmatic show, or OK if it comes first, fills the
 * list once. Picking a voice copies its voiceNumber into Bank Select, and OK reads both spin boxes
 * and the chosen row.
 */
#include "voicedb/molka/AddNewVoiceDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "voicedb/widgets/DialogUnits.h"

namespace {

QSpinBox* CellEdit(QWidget* parent, int id)
{
    auto* edit = new QSpinBox(parent);
    // The control ID becomes the object name, e.g. "1013" for Bank Select, so each box can be
    // looked up by its ID.
    edit->setObjectName(QString::number(id));
    edit->setRange(0, 127);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}
}  // namespace

CAddNewVoiceDlg::CAddNewVoiceDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAddNewVoiceDlg"));
    setWindowTitle(QStringLiteral("Add New Voice"));
    m_bankEdit = CellEdit(this, IDC_BANK);
    m_programEdit = CellEdit(this, IDC_PROGRAM);
    m_voiceList = new QComboBox(this);
    m_voiceList->setObjectName(QString::number(IDC_VOICE));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Voice Name"), m_voiceList);
    form->addRow(QStringLiteral("Bank Select"), m_bankEdit);
    form->addRow(QStringLiteral("Program Change"), m_programEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddNewVoiceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddNewVoiceDlg::reject);
    connect(m_voiceList, &QComboBox::activated, this, &CAddNewVoiceDlg::OnSelectVoice);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(DluX(222), DluY(97));
}

void CAddNewVoiceDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

void CAddNewVoiceDlg::OnInitDialog()
{
    if (m_initDone) return;
    m_initDone = true;
    m_voiceList->clear();
    for (size_t i = 0; i < m_voices.size(); ++i) {
        // Each item's data is its row in m_voices, which OnSelectVoice and OnOK read back and
        // range-check instead of trusting the combo index.
        m_voiceList->addItem(QString::fromStdString(m_voices[i].voiceName), static_cast<int>(i));
    }
    if (!m_voices.empty()) {
        m_voiceList->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the first voice's number is pushed into Bank
        // Select by hand.
        OnSelectVoice(0);
    } else {
        m_voiceList->setCurrentIndex(-1);
    }
    m_programEdit->setValue(m_program);
}

void CAddNewVoiceDlg::OnSelectVoice(int index)
{
    if (index < 0 || index >= m_voiceList->count()) return;
    const int row = m_voiceList->itemData(index).toInt();
    if (row < 0 || row >= static_cast<int>(m_voices.size())) return;
    // setValue keeps the number inside the box's 0..127 range, so a voiceNumber of 200 shows as
    // 127.
    m_bankEdit->setValue(m_voices[row].voiceNumber);
    m_voiceID = m_voices[row].voiceID;
}

bool CAddNewVoiceDlg::OnOK()
{
    // Runs the one-time fill when OK comes before any show; with no voices the index is -1 and the
    // result is false.
    OnInitDialog();
    const int index = m_voiceList->currentIndex();
    if (index < 0) return false;
    const int row = m_voiceList->itemData(index).toInt();
    if (row < 0 || row >= static_cast<int>(m_voices.size())) return false;
    // Commits text still being typed in a spin box, so value() matches what is on screen.
    m_bankEdit->interpretText();
    m_programEdit->interpretText();
    m_bank = m_bankEdit->value();
    m_program = m_programEdit->value();
    m_voiceID = m_voices[row].voiceID;
    QDialog::accept();
    return true;
}
