/*
 * Edits a vibrato icon's start within its note (m_delay) and its length, each through a group of
 * three spins. The position runs from 0 to m_noteLength - 1. The duration runs from 1 to the room
 * left after the delay, so the vibrato never passes the note's end. A position change therefore
 * re-limits the duration as well. The depth and rate curve buttons are enabled only while the
 * duration is at least kMinCurveLength. Spin changes are ignored until OnInitDialog has filled the
 * fields.
 */
#include "editor/app/VibratoParamDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/app/IconCurveHandOver.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconVibrato.h"

namespace {

// Creates three spins, giving each spin and its buddy the ids in one row of ids.
void MakeSpins(QWidget* parent, CUpDownCtrl* spins[3], const int ids[3][2])
{
    for (int i = 0; i < 3; ++i) {
        spins[i] = new CUpDownCtrl(parent);
        SetDlgCtrlID(spins[i], ids[i][0]);
        SetDlgCtrlID(spins[i]->Buddy(), ids[i][1]);
    }
}

int Apply(CNoteLengthSpin& group, int part)
{
    // Part 0 calls OnMeasureChanged, part 1 calls OnBeatChanged, and any other part calls
    // OnTickChanged. A false result makes the caller beep.
    return part == 0 ? group.OnMeasureChanged() : part == 1 ? group.OnBeatChanged() : group.OnTickChanged();
}

}  // namespace

CVibratoParamDlg::CVibratoParamDlg(QWidget* parent, CArdelDBManager* manager) : CIconParamDlg(parent, manager)
{
    setWindowTitle(QStringLiteral("Vibrato Icon Parameter Setup"));
    const int positionIds[3][2] = {{1095, 1037}, {1097, 1039}, {1099, 1041}};
    const int durationIds[3][2] = {{1091, 1036}, {1092, 1038}, {1093, 1040}};
    MakeSpins(this, m_positionSpins, positionIds);
    MakeSpins(this, m_durationSpins, durationIds);
    for (int i = 0; i < 3; ++i) {
        // The flag passed on is whether the buddy had focus, which tells typing apart from values
        // set in code.
        connect(m_positionSpins[i], &QSpinBox::textChanged, this,
                [this, i] { OnPositionChanged(i, m_positionSpins[i]->Buddy()->hasFocus()); });
        connect(m_durationSpins[i], &QSpinBox::textChanged, this,
                [this, i] { OnDurationChanged(i, m_durationSpins[i]->Buddy()->hasFocus()); });
    }
    m_positionMaximum = new QLabel(this);
    m_durationMaximum = new QLabel(this);
    SetDlgCtrlID(m_positionMaximum, 1047);
    SetDlgCtrlID(m_durationMaximum, 1046);
    m_depthSetup = new QPushButton(QStringLiteral("Setup..."), this);
    m_rateSetup = new QPushButton(QStringLiteral("Setup..."), this);
    SetDlgCtrlID(m_depthSetup, 1050);
    SetDlgCtrlID(m_rateSetup, 1025);
    connect(m_depthSetup, &QPushButton::clicked, this, [this] { OnSetup(true); });
    connect(m_rateSetup, &QPushButton::clicked, this, [this] { OnSetup(false); });
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Position"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Duration"), this), 2, 0);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(m_positionSpins[i], 0, 1 + i);
        grid->addWidget(m_durationSpins[i], 2, 1 + i);
    }
    grid->addWidget(m_positionMaximum, 1, 1, 1, 3);
    grid->addWidget(m_durationMaximum, 3, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Depth"), this), 4, 0);
    grid->addWidget(m_depthSetup, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rate"), this), 4, 2);
    grid->addWidget(m_rateSetup, 4, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeIconHeader());
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CVibratoParamDlg::OnInitDialog()
{
    // Initialisation fails unless the icon is a vibrato and the note has a length.
    if (!dynamic_cast<CIconVibrato*>(m_icon.get()) || m_noteLength == 0) return false;
    // The delay is capped so at least one tick of room is left. For example, note 480 with delay
    // 500 gives 479, leaving room 1.
    m_delay = std::min(m_delay, m_noteLength - 1);
    RefreshAll();
    // The flag is set only after RefreshAll, so the textChanged signals raised while filling the
    // spins are ignored.
    m_initialized = true;
    return true;
}

void CVibratoParamDlg::RefreshFields()
{
    m_position.InitRange(m_positionSpins[0], m_positionSpins[1], m_positionSpins[2], m_signature, 0,
                         m_noteLength - 1, m_delay);
    m_positionMaximum->setText(PositionText(m_position.GetMaxPosition()));
    // For example, note 480 with delay 120 gives room 360; an icon 400 long is cut to 360 and the
    // dialog counts as modified.
    const uint32_t room = m_noteLength - m_delay;
    if (m_icon->GetLength() > room) {
        // A vibrato longer than the rest of its note is cut to it.
        m_icon->SetLength(room);
        m_modified = 1;
    }
    m_duration.InitRange(m_durationSpins[0], m_durationSpins[1], m_durationSpins[2], m_signature, 1, room,
                         m_icon->GetLength());
    m_durationMaximum->setText(PositionText(m_duration.GetMaxPosition()));
    m_depthSetup->setEnabled(SetupEnabled());
    m_rateSetup->setEnabled(SetupEnabled());
}

bool CVibratoParamDlg::SetupEnabled() const
{
    return m_duration.GetLength() >= kMinCurveLength;
}

// Called after the delay moves. For example, moving the delay to 400 in a 480 note leaves room 80,
// so a duration of 200 drops to 80 and the icon follows.
void CVibratoParamDlg::UpdateDurationLimits()
{
    const uint32_t room = m_noteLength - m_delay;
    m_duration.SetLimits(m_duration.GetMinLength(), room);
    if (m_duration.GetLength() > room) m_duration.SetLength(room);
    m_icon->SetLength(m_duration.GetLength());
    m_durationMaximum->setText(PositionText(m_duration.GetMaxPosition()));
}

void CVibratoParamDlg::OnPositionChanged(int part, bool)
{
    if (!m_initialized || !m_icon) return;
    if (!Apply(m_position, part)) cx::MessageBeep(cx::MB_OK);
    // The delay follows the position before the duration limits are recomputed from it.
    m_delay = m_position.GetLength();
    UpdateDurationLimits();
    m_depthSetup->setEnabled(SetupEnabled());
    m_rateSetup->setEnabled(SetupEnabled());
    // A position change always counts as a modification, whether typed or not.
    m_modified = 1;
}

void CVibratoParamDlg::OnDurationChanged(int part, bool typed)
{
    if (!m_initialized || !m_icon) return;
    if (!Apply(m_duration, part)) cx::MessageBeep(cx::MB_OK);
    m_icon->SetLength(m_duration.GetLength());
    m_depthSetup->setEnabled(SetupEnabled());
    m_rateSetup->setEnabled(SetupEnabled());
    // A duration change counts as a modification only when it was typed into the buddy.
    if (typed) m_modified = 1;
}

void CVibratoParamDlg::OnSetup(bool depth)
{
    auto* icon = dynamic_cast<CIconVibrato*>(m_icon.get());
    if (!icon) return;
    CBreakPointList& stored = depth ? *icon->GetDepthBPList() : *icon->GetRateBPList();
    const int start = depth ? icon->GetStartDepth() : icon->GetStartRate();
    // The stored breakpoints and the start value are converted for the curve editor over the
    // icon's length.
    CBreakPointList points = VibratoToEditor(stored, start, icon->GetLength());
    if (!EditCurve(QStringLiteral("Vibrato Setup"), icon->GetLength(), VibratoGraphRange(m_signature, icon->GetLength()),
                   m_curveColour, points)) {
        // A cancelled edit leaves the icon untouched.
        return;
    }
    // The value returned becomes the new start depth or start rate.
    const int newStart = VibratoFromEditor(stored, points, icon->GetLength());
    if (depth) {
        icon->SetStartDepth(newStart);
    } else {
        icon->SetStartRate(newStart);
    }
}

bool CVibratoParamDlg::ApplyToIcon(CIconObject* target) const
{
    // The length comes from the duration spins and is applied through ApplyCommon.
    const uint32_t length = m_duration.GetLength();
    return ApplyCommon(target, [length](CIconObject* icon) { icon->SetLength(length); });
}
