/*
 * Provides the Phoneme Parameter Setup dialog for a lyric with several elements, plus helpers that
 * copy an element's phonemes to and from the table the phoneme dialogs exchange. The caller fills
 * the public fields and runs the dialog. The first show calls OnInitDialog, which ties the
 * position and delta spins to the delta-rate control and loads m_lyric into it. Text typed into
 * either spin moves or resizes the selected element, and Setup opens the Phoneme Property dialog
 * on the selected element. OK writes the control's data back into m_lyric only when something
 * changed.
 */
#include "editor/app/PhonemeParamDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "editor/app/DeltaRateCtrl.h"
#include "editor/app/PhonemePropertyDlg.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/LyricObject.h"

std::vector<tagPhonemeRecord> MakePhonemeTable(const CLyricElement& element)
{
    std::vector<tagPhonemeRecord> table;
    for (int i = 0; i < element.GetPhonemeCharaCount(); ++i) {
        tagPhonemeRecord record;
        const std::string symbol = element.GetPhonemeChara(i);
        // At most 16 characters are copied, so the last byte stays the zero terminator.
        std::strncpy(record.symbol, symbol.c_str(), sizeof(record.symbol) - 1);
        // Clamped to the editable range; for example, 200 becomes 127 and -5 becomes 0.
        record.adjustment = static_cast<uint8_t>(std::clamp(element.GetConsonantAdvancement(i), 0, 127));
        table.push_back(record);
    }
    return table;
}

void WritePhonemeTable(CLyricElement& element, const std::vector<tagPhonemeRecord>& table)
{
    // Only adjustments are written back, over the shorter of the two counts; symbols are never
    // written.
    const int count = std::min(element.GetPhonemeCharaCount(), static_cast<int>(table.size()));
    for (int i = 0; i < count; ++i) element.SetConsonantAdvancement(i, table[static_cast<size_t>(i)].adjustment);
}

namespace {

// A decimal number inside the spin's range, else false.
bool ReadInRange(const CUpDownCtrl* spin, int& value)
{
    bool ok = false;
    // Base 10, so "0x10" is refused; the bounds come from the spin itself.
    value = spin->Buddy()->text().trimmed().toInt(&ok, 10);
    return ok && value >= spin->GetLower() && value <= spin->GetUpper();
}

}  // namespace

CPhonemeParamDlg::CPhonemeParamDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Phoneme Parameter Setup"));
    auto* layout = new QVBoxLayout(this);
    m_deltaRate = new CDeltaRateCtrl(this);
    SetDlgCtrlID(m_deltaRate, kDeltaRateId);
    m_deltaRate->setMinimumSize(480, 120);
    layout->addWidget(m_deltaRate);

    auto* fields = new QGridLayout;
    m_positionSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_positionSpin, kPositionSpinId);
    SetDlgCtrlID(m_positionSpin->Buddy(), kPositionEditId);
    m_deltaSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_deltaSpin, kDeltaSpinId);
    SetDlgCtrlID(m_deltaSpin->Buddy(), kDeltaEditId);
    for (CUpDownCtrl* spin : {m_positionSpin, m_deltaSpin}) {
        spin->Buddy()->setTextMargins(4, 0, 4, 0);
        spin->setKeyboardTracking(true);
    }
    fields->addWidget(new QLabel(QStringLiteral("Position"), this), 0, 0);
    fields->addWidget(m_positionSpin, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Delta"), this), 0, 2);
    fields->addWidget(m_deltaSpin, 0, 3);
    m_setup = new QPushButton(QStringLiteral("Setup..."), this);
    SetDlgCtrlID(m_setup, kSetupId);
    m_setup->setAutoDefault(false);
    fields->addWidget(m_setup, 0, 4);
    layout->addLayout(fields);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    // Fires on every keystroke and on every text set, so partial input arrives as well.
    connect(m_positionSpin->Buddy(), &QLineEdit::textChanged, this, [this] { OnPositionChanged(); });
    connect(m_deltaSpin->Buddy(), &QLineEdit::textChanged, this, [this] { OnDeltaChanged(); });
    connect(m_setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CPhonemeParamDlg::~CPhonemeParamDlg() = default;

bool CPhonemeParamDlg::OnInitDialog()
{
    // Set before the checks, so a failed initialisation is not retried on each show.
    m_initialised = true;
    if (!m_lyric) return false;
    m_deltaRate->AttachSpins(m_positionSpin, m_deltaSpin);
    tagDeltaRateExchange data{m_barColour, m_noteLength, m_lyric.get()};
    if (!m_deltaRate->Exchange(data, false)) return false;
    // Preselects the element the caller chose.
    m_deltaRate->SelectByIndex(m_selectElement);
    m_deltaRate->setFocus(Qt::OtherFocusReason);
    return true;
}

void CPhonemeParamDlg::OnPositionChanged()
{
    const int node = m_deltaRate->GetSelected();
    // Nothing is written without a selected element, or while the control is dragging.
    if (node < 0 || m_deltaRate->IsDragging()) return;
    int value = 0;
    // Partial or out-of-range text is ignored; each valid step of typing is applied.
    if (!ReadInRange(m_positionSpin, value)) return;
    m_deltaRate->SetElementStart(node, static_cast<uint32_t>(value));
}

void CPhonemeParamDlg::OnDeltaChanged()
{
    const int node = m_deltaRate->GetSelected();
    if (node < 0 || m_deltaRate->IsDragging()) return;
    int value = 0;
    if (!ReadInRange(m_deltaSpin, value)) return;
    m_deltaRate->SetElementLength(node, static_cast<uint32_t>(value));
}

bool CPhonemeParamDlg::RunPropertyDialog(CPhonemePropertyDlg& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

void CPhonemeParamDlg::OnSetup()
{
    const int node = m_deltaRate->GetSelected();
    CLyricElement* element = m_lyric ? m_lyric->GetElementAt(node) : nullptr;
    if (element == nullptr) return;
    std::vector<tagPhonemeRecord> table = MakePhonemeTable(*element);
    CPhonemePropertyDlg dialog(this);
    dialog.m_table = &table;
    // Falls back to the dialog's language when m_languages has no entry for the element.
    dialog.m_language = node < static_cast<int>(m_languages.size()) ? m_languages[static_cast<size_t>(node)] : m_language;
    dialog.m_position = m_position;
    dialog.m_noteNumber = m_noteNumber;
    dialog.m_lyric = QString::fromStdString(element->GetLyricString());
    dialog.m_phonemes = QString::fromStdString(element->GetPhonemeString());
    // Only an accepted, changed table is written, and it sets m_changed and the lyric's edit mark.
    if (RunPropertyDialog(dialog) && dialog.IsChanged()) {
        WritePhonemeTable(*element, table);
        m_changed = true;
        m_lyric->SetPhonemeEditMark(1);
    }
    m_deltaRate->setFocus(Qt::OtherFocusReason);
}

void CPhonemeParamDlg::OnOK()
{
    // Edits made in the control itself count as a change too.
    if (m_deltaRate->IsModified()) m_changed = true;
    if (m_changed && m_lyric) {
        tagDeltaRateExchange data{m_barColour, m_noteLength, m_lyric.get()};
        // Without a change m_lyric is left as loaded.
        m_deltaRate->Exchange(data, true);
    }
    accept();
}

void CPhonemeParamDlg::showEvent(QShowEvent* event)
{
    // Initialises on the first show only.
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CPhonemeParamDlg::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Z and Ctrl+Y go to the control's undo and redo; all other keys go to the base dialog.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Z) {
            m_deltaRate->Undo();
            return;
        }
        if (event->key() == Qt::Key_Y) {
            m_deltaRate->Redo();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
