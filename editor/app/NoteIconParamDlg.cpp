/*
 * Shows and edits the duration and depth of a note attack, transition or release icon. The
 * constructor builds two 0..127 spins under the icon header; OnInitDialog chooses the title and
 * visible rows from the icon's status, calls RefreshAll, and only then sets m_initialized, so the
 * typed flag counts only edits made after that point. RefreshFields reads the values from the
 * icon's concrete class, and ApplyToIcon writes the spins back through ApplyCommon.
 */
#include "editor/app/NoteIconParamDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/controls/ControlIds.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/icons/IconExpression.h"

namespace {

QString LengthText(const char* label, const tagNoteLengthText& l)
{
    // Zero-padded to 3, 2 and 3 digits: 2 measures, 3 beats and 45 ticks give "Note Duration
    // 002:03:045".
    return QString::asprintf("%s    %03d:%02d:%03d", label, l.measures, l.beats, l.ticks);
}

CUpDownCtrl* ValueSpin(QWidget* parent, int spinId, int editId)
{
    auto* spin = new CUpDownCtrl(parent);
    SetDlgCtrlID(spin, spinId);
    // The spin and its edit carry separate dialog ids, as 1100 and 1054 for the duration.
    SetDlgCtrlID(spin->Buddy(), editId);
    spin->SetRange32(0, 127);
    spin->Buddy()->setTextMargins(4, 0, 0, 0);
    return spin;
}

}  // namespace

CNoteIconParamDlg::CNoteIconParamDlg(QWidget* parent, CArdelDBManager* manager) : CIconParamDlg(parent, manager)
{
    m_durationSpin = ValueSpin(this, 1100, 1054);
    m_depthSpin = ValueSpin(this, 1101, 1057);
    m_depthLabel = new QLabel(QStringLiteral("Depth"), this);
    m_noteLabel = new QLabel(this);
    m_nextLabel = new QLabel(this);
    SetDlgCtrlID(m_depthLabel, 1060);
    SetDlgCtrlID(m_noteLabel, 1058);
    SetDlgCtrlID(m_nextLabel, 1059);
    for (CUpDownCtrl* spin : {m_durationSpin, m_depthSpin}) {
        connect(spin->Buddy(), &QLineEdit::textEdited, this, [this] {
            if (m_initialized) {
                m_typed = true;
                m_modified = 1;
            }
        });
    }
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Duration"), this), 0, 0);
    grid->addWidget(m_durationSpin, 0, 1);
    grid->addWidget(m_depthLabel, 1, 0);
    grid->addWidget(m_depthSpin, 1, 1);
    grid->addWidget(m_noteLabel, 2, 0, 1, 2);
    grid->addWidget(m_nextLabel, 3, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeIconHeader());
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CNoteIconParamDlg::DepthLocked() const
{
    // Only an attack can be locked; release and transition depths are never locked.
    return m_icon && m_icon->GetStatus() == kIconNoteAttack && (m_noteAttribute & 1) != 0;
}

QString CNoteIconParamDlg::NoteText() const
{
    const bool transition = m_icon && m_icon->GetStatus() == kIconNoteTransit;
    return LengthText(transition ? "Before Note Duration" : "Note Duration", m_noteLength);
}

QString CNoteIconParamDlg::NextNoteText() const
{
    return LengthText("Back   Note Duration", m_nextNoteLength);
}

bool CNoteIconParamDlg::OnInitDialog()
{
    // Without an icon the dialog refuses to start.
    if (!m_icon) return false;
    const int status = m_icon->GetStatus();
    const char* kind = status == kIconNoteAttack ? "Attack" : status == kIconNoteTransit ? "Note Transition" : "Release";
    setWindowTitle(QString::asprintf("%s Icon Parameter Setup", kind));
    const bool transition = status == kIconNoteTransit;
    // A transition hides the depth row and shows the following note's length instead.
    m_depthSpin->setVisible(!transition);
    m_depthLabel->setVisible(!transition);
    m_noteLabel->setText(NoteText());
    m_nextLabel->setVisible(transition);
    if (transition) m_nextLabel->setText(NextNoteText());
    RefreshAll();
    m_initialized = true;
    return true;
}

void CNoteIconParamDlg::RefreshFields()
{
    const auto* note = dynamic_cast<const CIconNoteParameters*>(m_icon.get());
    if (!note) return;
    m_duration = note->GetDuration();
    m_durationSpin->SetPos32(m_duration);
    // A transition is neither class, so m_depth keeps its earlier value for the hidden depth spin.
    if (const auto* attack = dynamic_cast<const CIconNoteAttack*>(note)) m_depth = attack->GetDepth();
    if (const auto* release = dynamic_cast<const CIconNoteRelease*>(note)) m_depth = release->GetDepth();
    m_depthSpin->SetPos32(m_depth);
    if (DepthLocked()) {
        m_depthSpin->setEnabled(false);
        // A locked depth is shown as "---" and cannot be changed.
        m_depthSpin->Buddy()->setText(QStringLiteral("---"));
    }
}

bool CNoteIconParamDlg::ApplyToIcon(CIconObject* target) const
{
    // Read once here and captured by reference, so the callback applies these same values.
    const int duration = m_durationSpin->value();
    const int depth = m_depthSpin->value();
    const bool locked = DepthLocked();
    return ApplyCommon(target, [&](CIconObject* icon) {
        if (auto* attack = dynamic_cast<CIconNoteAttack*>(icon)) {
            attack->SetDuration(duration);
            // A locked attack keeps its depth, a transition gets only the duration, and a release
            // always gets both.
            if (!locked) attack->SetDepth(depth);
        } else if (auto* transit = dynamic_cast<CIconNoteTransit*>(icon)) {
            transit->SetDuration(duration);
        } else if (auto* release = dynamic_cast<CIconNoteRelease*>(icon)) {
            release->SetDuration(duration);
            release->SetDepth(depth);
        }
    });
}
