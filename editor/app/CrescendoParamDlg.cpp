/*
 * Sets up three length spins (measure, beat, tick), a label showing the maximum, and a Setup
 * button. OnInitDialog accepts only dynamics icons and then loads the fields. RefreshFields fills
 * m_length from the icon and its limits. OnLengthChanged writes each spin change straight back
 * into the icon. OnSetup edits the icon's curve, and ApplyToIcon copies the length to another
 * icon. m_initialized keeps spin changes made while loading from reaching the icon.
 */
#include "editor/app/CrescendoParamDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/app/IconCurveHandOver.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconDynamics.h"

namespace {

// Three spins of a length group with their ids, told of changes (typed: by the keyboard).
template <class Handler>
void MakeLengthSpins(QWidget* parent, CUpDownCtrl* spins[3], const int ids[3][2], Handler onChange)
{
    // spin and i are captured by value, so each spin reports its own part. typed is whether its
    // buddy edit had focus when the text changed.
    for (int i = 0; i < 3; ++i) {
        spins[i] = new CUpDownCtrl(parent);
        SetDlgCtrlID(spins[i], ids[i][0]);
        SetDlgCtrlID(spins[i]->Buddy(), ids[i][1]);
        QObject::connect(spins[i], &QSpinBox::textChanged, parent,
                         [onChange, spin = spins[i], i] { onChange(i, spin->Buddy()->hasFocus()); });
    }
}

}  // namespace

CCrescendoParamDlg::CCrescendoParamDlg(QWidget* parent, CArdelDBManager* manager) : CIconParamDlg(parent, manager)
{
    setWindowTitle(QStringLiteral("Crescendo Icon Parameter Setup"));
    // Each row is a spin id and its buddy's id.
    const int ids[3][2] = {{1091, 1036}, {1092, 1038}, {1093, 1040}};
    MakeLengthSpins(this, m_spins, ids, [this](int part, bool typed) { OnLengthChanged(part, typed); });
    m_maximum = new QLabel(this);
    SetDlgCtrlID(m_maximum, 1046);
    m_setup = new QPushButton(QStringLiteral("Setup..."), this);
    SetDlgCtrlID(m_setup, 1024);
    connect(m_setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Length"), this), 0, 0);
    for (int i = 0; i < 3; ++i) grid->addWidget(m_spins[i], 0, 1 + i);
    grid->addWidget(m_maximum, 1, 1, 1, 3);
    grid->addWidget(m_setup, 0, 4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeIconHeader());
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CCrescendoParamDlg::OnInitDialog()
{
    // Any other icon type makes initialisation fail.
    if (!dynamic_cast<CIconDynamics*>(m_icon.get())) return false;
    if (m_icon->GetArticulation() == kDecrescendo) setWindowTitle(QStringLiteral("Decrescendo Icon Parameter Setup"));
    RefreshAll();
    // Set only after RefreshAll, so spin changes made while filling the fields are ignored by
    // OnLengthChanged.
    m_initialized = true;
    return true;
}

void CCrescendoParamDlg::RefreshFields()
{
    // m_length takes the three spins and bounds the length by m_minLength..m_maxLength under
    // m_signature, starting from the icon's length.
    m_length.InitRange(m_spins[0], m_spins[1], m_spins[2], m_signature, m_minLength, m_maxLength,
                       m_icon->GetLength());
    m_maximum->setText(MaximumText());
    m_setup->setEnabled(SetupEnabled());
}

QString CCrescendoParamDlg::MaximumText() const
{
    return PositionText(m_length.GetMaxPosition());
}

bool CCrescendoParamDlg::SetupEnabled() const
{
    // Curve setup is offered only from kMinCurveLength up.
    return m_length.GetLength() >= kMinCurveLength;
}

void CCrescendoParamDlg::OnLengthChanged(int part, bool typed)
{
    if (!m_initialized || !m_icon) return;
    // The part picks the handler: 0 measure, 1 beat, 2 tick. A zero result beeps, but m_length's
    // current length is still written to the icon.
    const int taken = part == 0 ? m_length.OnMeasureChanged() : part == 1 ? m_length.OnBeatChanged() : m_length.OnTickChanged();
    if (!taken) cx::MessageBeep(cx::MB_OK);
    m_icon->SetLength(m_length.GetLength());
    m_setup->setEnabled(SetupEnabled());
    // Only keyboard changes mark the dialog modified.
    if (typed) m_modified = 1;
}

void CCrescendoParamDlg::OnSetup()
{
    auto* icon = dynamic_cast<CIconDynamics*>(m_icon.get());
    if (!icon) return;
    const bool decrescendo = icon->GetArticulation() == kDecrescendo;
    // The points are converted from the icon and written back only when EditCurve returns true, so
    // a cancelled edit leaves the icon as it was.
    CBreakPointList points = CrescendoToEditor(*icon);
    const tagBPEditGraphParams range = CrescendoGraphRange(m_signature, icon->GetLength(), m_startDynamics);
    if (EditCurve(decrescendo ? QStringLiteral("Decrescendo Setup") : QStringLiteral("Crescendo Setup"),
                  icon->GetLength(), range, m_curveColour, points)) {
        CrescendoFromEditor(*icon, points);
    }
}

bool CCrescendoParamDlg::ApplyToIcon(CIconObject* target) const
{
    const uint32_t length = m_length.GetLength();
    // The length is captured by value, so the setter ApplyCommon runs does not depend on the
    // dialog afterwards.
    return ApplyCommon(target, [length](CIconObject* icon) { icon->SetLength(length); });
}
