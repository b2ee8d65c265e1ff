/*
 * Builds the "Vibrato Setting" dialog and moves its values between public fields and controls.
 * ListVibratoTypes has the icon database enumerate vibrato variations through a callback that
 * collects their ids. It then pairs each id with its model's caption and button picture, and the
 * caller stores the result in m_types before the dialog opens. OnInitDialog copies the fields into
 * the controls and OnAutomaticClicked greys out the lists that only matter for automatic vibrato.
 * OnOK copies the controls back and raises m_modified only for fields whose value really differs.
 */
#include "editor/app/VibratoSettingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "editor/controls/ControlIds.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace {

// The address of the id vector from ListVibratoTypes comes back here in param, and each enumerated
// variation adds one packed icon id to it.
int CollectVibratoId(int status, int articulation, int variation, const char*, long param)
{
    reinterpret_cast<std::vector<uint32_t>*>(param)->push_back(
        CArdelDBManager::MakeIconID(status, articulation, variation));
    return 1;
}

// A label and a list with its unit after it.
QLayout* Row(QWidget* parent, QComboBox* list, const char* unit)
{
    // The list takes all spare width (stretch 1); a null unit, as for the type list, gives a row
    // with the list alone.
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    if (unit) row->addWidget(new QLabel(QString::fromLatin1(unit), parent));
    return row;
}

}  // namespace

std::vector<VibratoTypeEntry> ListVibratoTypes(CArdelDBManager& manager)
{
    std::vector<uint32_t> ids;
    // The vector's address travels through the enumeration as a long and is read back by
    // CollectVibratoId.
    manager.EnumIconVariation(kIconVibrato, 4, CollectVibratoId, reinterpret_cast<long>(&ids));
    std::vector<VibratoTypeEntry> types;
    for (uint32_t id : ids) {
        VibratoTypeEntry entry;
        entry.id = id;
        // An id without a model or a button bitmap still gets an entry, with an empty caption or a
        // null picture.
        if (const CIconObject* model = manager.GetModelIconObject(id)) {
            entry.caption = QString::fromStdString(model->GetCaption());
        }
        if (const QImage* picture = manager.GetButtonBitmap(id)) entry.picture = *picture;
        types.push_back(std::move(entry));
    }
    return types;
}

CVibratoSettingDlg::CVibratoSettingDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Vibrato Setting"));
    m_automaticBox = new QCheckBox(QStringLiteral("Automatic Vibrato"), this);
    m_lengthList = new QComboBox(this);
    m_minLengthList = new QComboBox(this);
    m_typeList = new QComboBox(this);
    // The ids become the controls' object names, so GetDlgItem finds them by number.
    SetDlgCtrlID(m_automaticBox, 1146);
    SetDlgCtrlID(m_lengthList, 1149);
    SetDlgCtrlID(m_minLengthList, 1150);
    SetDlgCtrlID(m_typeList, 1151);
    m_typeList->setIconSize(QSize(32, 32));
    // Each item carries its fraction code (or, in the next list, its beat count 1 to 4) as item
    // data, which OnInitDialog finds with findData and OnOK reads back with currentData.
    for (const LengthEntry& e : kLengths) m_lengthList->addItem(QString::fromLatin1(e.text), e.code);
    for (int beats = 1; beats <= 4; ++beats) m_minLengthList->addItem(QString::number(beats), beats);
    connect(m_automaticBox, &QCheckBox::clicked, this, [this] { OnAutomaticClicked(); });

    auto* form = new QFormLayout;
    form->addRow(m_automaticBox);
    form->addRow(QStringLiteral("Vibrato Length:"), Row(this, m_lengthList, "[%]"));
    form->addRow(QStringLiteral("Minimum Note Length for Automatic Vibrato:"), Row(this, m_minLengthList, "[beat]"));
    form->addRow(QStringLiteral("Vibrato Type:"), Row(this, m_typeList, nullptr));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CVibratoSettingDlg::OnInitDialog()
{
    m_modified = 0;
    m_automaticBox->setChecked(m_automatic != 0);
    // A zero code means unset and selects kLengths[1]; a code not in the table also falls back to
    // index 1. For example, 0x40003 selects index 2, shown as "75".
    const int length = m_lengthList->findData(m_lengthCode ? m_lengthCode : kLengths[1].code);
    m_lengthList->setCurrentIndex(length >= 0 ? length : 1);
    // A zero beat count means 1 beat, and an unknown one selects the first item.
    const int minimum = m_minLengthList->findData(m_minNoteBeats ? m_minNoteBeats : 1);
    m_minLengthList->setCurrentIndex(minimum >= 0 ? minimum : 0);
    // The list is rebuilt from m_types on every init, so m_types must be filled before the dialog
    // is shown.
    m_typeList->clear();
    for (const VibratoTypeEntry& t : m_types) {
        m_typeList->addItem(QIcon(QPixmap::fromImage(t.picture)), t.caption, t.id);
    }
    const int type = m_typeList->findData(m_iconId);
    if (type >= 0) {
        m_typeList->setCurrentIndex(type);
    } else if (!m_types.empty()) {
        // The stored vibrato is gone: the first one takes its place.
        m_typeList->setCurrentIndex(0);
        m_iconId = m_types.front().id;
        m_modified = 1;
    }
    // Brings the enabled state of the two automatic-only lists in line with the box just set.
    OnAutomaticClicked();
    return true;
}

void CVibratoSettingDlg::OnAutomaticClicked()
{
    const bool on = m_automaticBox->isChecked();
    m_minLengthList->setEnabled(on);
    m_typeList->setEnabled(on);
}

bool CVibratoSettingDlg::OnOK()
{
    // Writes a control's value into its field and raises m_modified only on a real difference.
    // Nothing here clears a 1 already set by OnInitDialog's replacement of a missing icon.
    auto take = [this](auto& field, auto value) {
        if (field != value) {
            field = value;
            m_modified = 1;
        }
    };
    take(m_automatic, m_automaticBox->isChecked() ? 1 : 0);
    take(m_lengthCode, m_lengthList->currentData().toUInt());
    take(m_minNoteBeats, m_minLengthList->currentData().toInt());
    // With an empty type list (no vibrato icons at all) m_iconId keeps its value.
    if (m_typeList->currentIndex() >= 0) take(m_iconId, m_typeList->currentData().toUInt());
    return CModalDialog::OnOK();
}
