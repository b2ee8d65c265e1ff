/*
 * Edits the caller's track records and the two real-time options in a modal dialog. OnInitDialog
 * loads m_records into the list, whose edits stay on the list's own copies. OnOK copies back only
 * the records marked changed. The option controls are enabled only while some track plays With
 * synthesis, and the options are written back only when m_modified is set, which happens when the
 * user touched them.
 */
#include "editor/app/TrackManagerDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"

CTrackManagerDlg::CTrackManagerDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Track Manager"));
    m_list = new CTrackListCtrl(this);
    m_waitLabel = new QLabel(QStringLiteral("Waiting Time :"), this);
    m_unitLabel = new QLabel(QStringLiteral("msec (200-2000)"), this);
    m_waitSpin = new CUpDownCtrl(this);
    m_chaseBox = new QCheckBox(QStringLiteral("Chase Event"), this);
    SetDlgCtrlID(m_waitLabel, 1058);
    SetDlgCtrlID(m_unitLabel, 1059);
    SetDlgCtrlID(m_waitSpin, 1132);
    SetDlgCtrlID(m_waitSpin->Buddy(), 1131);
    SetDlgCtrlID(m_chaseBox, 1133);
    // Every play-mode change re-checks whether any track still plays With synthesis.
    connect(m_list, &CTrackListCtrl::notify, this, [this](int, int code) {
        if (code == CTrackListCtrl::kNotifyPlayMode) EnableOptions();
    });
    connect(m_waitSpin->Buddy(), &QLineEdit::textChanged, this, [this] {
        // m_filling stops the text that OnInitDialog writes from counting as a user change.
        if (!m_filling) m_optionsTouched = true;
    });
    // clicked fires only on user interaction, not on setChecked, so no m_filling guard is needed.
    connect(m_chaseBox, &QCheckBox::clicked, this, [this] { m_optionsTouched = true; });

    auto* options = new QHBoxLayout;
    options->addWidget(m_waitLabel);
    options->addWidget(m_waitSpin);
    options->addWidget(m_unitLabel);
    options->addStretch();
    options->addWidget(m_chaseBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(options);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
    resize(400, 320);
}

bool CTrackManagerDlg::OnInitDialog()
{
    m_list->Initialize(m_maxSynthesisTracks);
    // Clears earlier rows so that opening the dialog again does not duplicate them.
    m_list->DeleteAll();
    for (const TrackManagerRecord& r : m_records) m_list->AddRecord(r);
    m_filling = true;
    m_waitSpin->SetRange32(kMinWait, kMaxWait);
    m_waitSpin->SetPos32(m_waitingTime);
    m_waitSpin->ShowInBuddy(m_waitingTime);
    m_chaseBox->setChecked(m_chaseEvent != 0);
    m_filling = false;
    m_optionsTouched = false;
    m_modified = 0;
    EnableOptions();
    return true;
}

void CTrackManagerDlg::EnableOptions()
{
    const bool on = m_list->CountPlayMode(1) > 0;
    for (QWidget* w : {static_cast<QWidget*>(m_waitLabel), static_cast<QWidget*>(m_unitLabel),
                       static_cast<QWidget*>(m_waitSpin), static_cast<QWidget*>(m_chaseBox)}) {
        w->setEnabled(on);
    }
}

bool CTrackManagerDlg::OnOK()
{
    // An open rename is taken into its record before the records are copied back.
    m_list->EndRename();
    const int typed = m_waitSpin->BuddyNumber();
    // The buddy text is checked, not the spin position. For example, a typed 150 shows the range
    // message and keeps the dialog open with the text selected.
    if (typed < kMinWait || typed > kMaxWait) {
        ShowInvalidParameter(kMinWait, kMaxWait);
        m_waitSpin->setFocus();
        m_waitSpin->Buddy()->selectAll();
        return false;
    }
    // The loop is bounded by the caller's records, so a record is copied back only when its index
    // exists in both the list and m_records.
    for (int i = 0; i < static_cast<int>(m_records.size()); ++i) {
        const TrackManagerRecord* r = m_list->GetRecord(i);
        if (r && r->changed) m_records[i] = *r;
    }
    if (m_optionsTouched) m_modified = 1;
    if (m_modified) {
        m_waitingTime = std::clamp(typed, kMinWait, kMaxWait);
        m_chaseEvent = m_chaseBox->isChecked() ? 1 : 0;
    }
    return CModalDialog::OnOK();
}
