/*
 * Lets the user set a tempo in beats per minute at a song position. The three position spins are
 * run by a song-position group, and the tempo edit and its arrows keep m_bpm. A key filter blocks
 * unwanted characters. The caller fills the public fields, OnInitDialog turns the tempo into beats
 * per minute and fixes the clock range, and OnOK checks both values and writes back clock, tempo
 * and the modified flag.
 */
#include "editor/app/GlobalTempoDlg.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"
#include "seqlib/model/GridManager.h"

namespace {

constexpr double kMicrosecondsPerMinute = 60000000.0;

// Formats a shown position as measure:beat:tick with the tick padded to three digits, so measure
// 5, beat 1, tick 0 reads "5:1:000".
std::string PositionText(const tagShownPosition& p)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d:%d:%03d", p.measure, p.beat, p.tick);
    return text;
}

}  // namespace

CGlobalTempoDlg::CGlobalTempoDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Global Tempo"));
    m_measure = new CUpDownCtrl(this);
    m_beat = new CUpDownCtrl(this);
    m_tick = new CUpDownCtrl(this);
    const int ids[3][2] = {{1091, 1036}, {1092, 1038}, {1093, 1040}};
    CUpDownCtrl* spins[3] = {m_measure, m_beat, m_tick};
    for (int i = 0; i < 3; ++i) {
        SetDlgCtrlID(spins[i], ids[i][0]);
        SetDlgCtrlID(spins[i]->Buddy(), ids[i][1]);
        spins[i]->Buddy()->installEventFilter(this);
    }
    connect(m_measure, &QSpinBox::textChanged, this, [this] { m_position.OnMeasureChanged(); });
    connect(m_beat, &QSpinBox::textChanged, this, [this] { m_position.OnBeatChanged(); });
    connect(m_tick, &QSpinBox::textChanged, this, [this] { m_position.OnTickChanged(); });

    m_tempoEdit = new QLineEdit(this);
    SetDlgCtrlID(m_tempoEdit, 1115);
    m_tempoEdit->setTextMargins(4, 0, 0, 0);
    m_tempoEdit->installEventFilter(this);
    // textEdited fires only for the user's own edits, not for ShowBpm's setText, so m_tempoTyped
    // marks typing alone; text that is not a number reads as 0.
    connect(m_tempoEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_tempoTyped = true;
        m_bpm = text.toDouble();
    });
    // The tempo spin has no buddy: its arrows step the number in the edit.
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    SetDlgCtrlID(m_up, 1117);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    connect(m_up, &QToolButton::clicked, this, [this] { OnTempoSpin(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnTempoSpin(-1); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Position :"), this), 0, 0);
    grid->addWidget(m_measure, 0, 1);
    grid->addWidget(m_beat, 0, 2);
    grid->addWidget(m_tick, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Tempo :"), this), 1, 0);
    grid->addWidget(m_tempoEdit, 1, 1);
    grid->addWidget(m_up, 1, 2, Qt::AlignBottom);
    grid->addWidget(m_down, 1, 3, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("(20 -300)"), this), 1, 4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CGlobalTempoDlg::OnInitDialog()
{
    if (m_gridManager) {
        // The last valid clock is one before the start of measure m_preMeasures + kSongMeasures;
        // without a grid manager m_maxClock stays 0 and the position group gets no range.
        m_maxClock = m_gridManager->SongPositionToClock(m_preMeasures + kSongMeasures, 0, 0) - 1;
    }
    const uint32_t range[2] = {0, m_maxClock};
    // The group reads the grid manager only; it takes a mutable pointer for its other users.
    m_position.Init(const_cast<CGridManager*>(m_gridManager), m_measure, m_beat, m_tick, m_preMeasures,
                    m_gridManager ? range : nullptr, m_clock);
    m_position.Enable(m_positionEditable != 0);
    // A zero tempo would divide by zero, so the minimum is shown instead; 500000 microseconds per
    // quarter note gives 60000000 / 500000 = 120.00.
    m_bpm = m_tempo ? kMicrosecondsPerMinute / m_tempo : kMinBpm;
    ShowBpm();
    m_tempoTyped = false;
    m_modified = 0;
    m_tempoEdit->setFocus();
    return true;
}

void CGlobalTempoDlg::ShowBpm()
{
    m_tempoEdit->setText(QString::asprintf("%0.2f", m_bpm));
}

void CGlobalTempoDlg::OnTempoSpin(int delta)
{
    // The arrows stay within 20..300, so 299.50 plus one gives 300.00; focus and selection return
    // to the edit so typing replaces the new value.
    m_bpm = std::clamp(m_bpm + delta, static_cast<double>(kMinBpm), static_cast<double>(kMaxBpm));
    ShowBpm();
    m_tempoEdit->selectAll();
    m_tempoEdit->setFocus();
}

bool CGlobalTempoDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only printable characters are judged; keys with no text or a control code pass on to the
        // edit.
        if (!text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
            const char32_t ch = text[0].unicode();
            if (watched == m_tempoEdit) {
                // The tempo edit takes digits and the decimal point only, and drops anything else
                // without a beep.
                if (!(text[0].isDigit() || ch == U'.')) return true;
            } else {
                // Besides the tempo edit the filter sits only on the three buddies, so anything
                // that is not the measure or beat buddy is the tick buddy.
                const int control = watched == m_measure->Buddy() ? 1 : watched == m_beat->Buddy() ? 2 : 3;
                if (!m_position.IsValidChar(control, ch)) {
                    cx::MessageBeep(cx::MB_OK);
                    return true;
                }
            }
        }
    }
    return CModalDialog::eventFilter(watched, event);
}

bool CGlobalTempoDlg::OnOK()
{
    const uint32_t clock = m_position.GetClock();
    // The position range is checked only when a grid manager gave one; the dialog then stays open
    // with the measure text selected.
    if (m_gridManager && clock > m_maxClock) {
        const std::string text = "Invalid Parameter !\n\nmin : " + PositionText(m_position.MinPosition()) +
                                 ", max : " + PositionText(m_position.MaxPosition());
        cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
        m_measure->setFocus();
        m_measure->Buddy()->selectAll();
        return false;
    }
    // Written as a negation so any value outside 20..300, including the 0 from unreadable text, is
    // refused.
    if (!(m_bpm >= kMinBpm && m_bpm <= kMaxBpm)) {
        ShowInvalidParameter(kMinBpm, kMaxBpm);
        m_tempoEdit->setFocus();
        m_tempoEdit->selectAll();
        return false;
    }
    m_clock = clock;
    // The tempo is cut, not rounded: 133.33 gives 60000000 / 133.33 = 450011.25, stored as 450011.
    const uint32_t tempo = static_cast<uint32_t>(kMicrosecondsPerMinute / m_bpm);
    // The arrows change the tempo without typing; a changed tempo counts as modified too.
    m_modified = (m_tempoTyped || tempo != m_tempo) ? 1 : 0;
    m_tempo = tempo;
    return CModalDialog::OnOK();
}
