/*
 * Edits a dynamics icon's start value, 0 to 127, through a spin and a combo of named levels that
 * are kept in step. Both controls feed ShowValue, which stores m_value, moves the spin and picks
 * the level containing the value. ApplyToIcon later writes m_value into the icon.
 */
#include "editor/app/DynamicsParamDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <array>

#include "editor/controls/ControlIds.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/icons/IconDynamics.h"

namespace {

// One row per level, loudest first, each filled in with its threshold and upper bound.
constexpr std::array<const char*, 8> kLevelFormats{"fff (%3d - %3d)", " ff (%3d - %3d)", "  f (%3d - %3d)",
                                                   " mf (%3d - %3d)", " mp (%3d - %3d)", "  p (%3d - %3d)",
                                                   " pp (%3d - %3d)", "ppp (%3d - %3d)"};

}  // namespace

CDynamicsParamDlg::CDynamicsParamDlg(QWidget* parent, CArdelDBManager* manager) : CIconParamDlg(parent, manager)
{
    setWindowTitle(QStringLiteral("Dynamics Icon Parameter Setup"));
    m_valueSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_valueSpin, 1103);
    SetDlgCtrlID(m_valueSpin->Buddy(), 1043);
    m_valueSpin->SetRange32(0, 127);
    m_valueSpin->Buddy()->setTextMargins(4, 0, 0, 0);
    m_levels = new QComboBox(this);
    SetDlgCtrlID(m_levels, 1045);
    // A fixed-width face keeps the level ranges in columns.
    QFont font = PointFont(90, QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    m_levels->setFont(font);
    // Each row spans its threshold up to one below the previous threshold, starting at 127. For a
    // threshold of 112 the row reads 112 - 127, and the next row ends at 111. A negative threshold
    // ends the list.
    int upper = 127;
    for (int i = 0; i < static_cast<int>(kLevelFormats.size()); ++i) {
        const int threshold = CIconDynamics::GetThreshold(i);
        if (threshold < 0) break;
        m_levels->addItem(QString::asprintf(kLevelFormats[i], threshold, upper), threshold);
        upper = threshold - 1;
    }
    connect(m_valueSpin, &QSpinBox::valueChanged, this, [this] { OnValueTyped(); });
    connect(m_levels, &QComboBox::activated, this, [this](int index) { OnLevelChosen(index); });
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Dynamics"), this), 0, 0);
    grid->addWidget(m_valueSpin, 0, 1);
    grid->addWidget(m_levels, 0, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeIconHeader());
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

int CDynamicsParamDlg::LevelValue(int threshold)
{
    // Adds 8 and clears the lowest bit: 96 and 97 both give 104.
    return (threshold + 8) & ~1;
}

bool CDynamicsParamDlg::OnInitDialog()
{
    if (!m_icon) return false;
    RefreshAll();
    return true;
}

void CDynamicsParamDlg::RefreshFields()
{
    if (const auto* dynamics = dynamic_cast<const CIconDynamics*>(m_icon.get())) {
        ShowValue(dynamics->GetStartDynamics());
    }
}

void CDynamicsParamDlg::ShowValue(int value)
{
    // m_value is set before the spin moves, so any valueChanged the spin emits finds an equal
    // value in OnValueTyped and stops there.
    m_value = value;
    m_valueSpin->SetPos32(value);
    m_levels->setCurrentIndex(CIconDynamics::ScanThresholdIndex(value));
    m_modified = 1;
}

void CDynamicsParamDlg::OnValueTyped()
{
    const int value = m_valueSpin->value();
    if (value != m_value) ShowValue(value);
}

void CDynamicsParamDlg::OnLevelChosen(int index)
{
    if (index < 0 || index >= m_levels->count()) return;
    // The item data is the level's threshold, and LevelValue turns it into the value shown.
    ShowValue(LevelValue(m_levels->itemData(index).toInt()));
}

bool CDynamicsParamDlg::ApplyToIcon(CIconObject* target) const
{
    const int value = m_value;
    return ApplyCommon(target, [value](CIconObject* icon) {
        auto* dynamics = dynamic_cast<CIconDynamics*>(icon);
        // Values outside 0..127, and icons that are not dynamics icons, are left unchanged.
        if (dynamics && value >= 0 && value <= 127) dynamics->SetStartDynamics(value);
    });
}
