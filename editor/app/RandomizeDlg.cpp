/*
 * Edits a randomize request held in m_param. SetParams stores it, and the first show runs
 * OnInitDialog to check it and load the controls. While the user types, the measure and beat spins
 * keep start and end inside the limits. OnOK validates the edits, writes the region and options
 * back into m_param and accepts, and GetParams then reads the result. Positions in m_param count
 * measures and beats from zero, while the spins show them from one. Busy flags make the spin
 * handlers ignore changes the code makes itself, so one clamp does not trigger another.
 */
#include "editor/app/RandomizeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <tuple>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"
#include "seqlib/model/GridManager.h"

namespace {

bool Before(const tagSongPosition& a, const tagSongPosition& b)
{
    // Compares lexicographically: measure first, then beat, then tick.
    return std::tie(a.measure, a.beat, a.tick) < std::tie(b.measure, b.beat, b.tick);
}

// A decimal number in an edit; false when it shows none.
bool ReadNumber(const QLineEdit* edit, int& value)
{
    bool ok = false;
    // Base-10 after trimming; empty text or text like "12a" fails and leaves value 0.
    value = edit->text().trimmed().toInt(&ok, 10);
    return ok;
}

void WarnRandomize(const QString& text)
{
    cx::MessageBox(text.toStdString(), "Randomize", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

const char* const kLevelTexts[5] = {" 1(small)", " 2", " 3(medium)", " 4", " 5(large)"};

}  // namespace

CRandomizeDlg::CRandomizeDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Randomize"));
    auto* layout = new QGridLayout(this);
    // Each spin and its buddy edit get their own ids, so Spin and Edit can find the pair by either
    // one.
    auto spin = [this](int spinId, int editId) {
        auto* s = new CUpDownCtrl(this);
        SetDlgCtrlID(s, spinId);
        SetDlgCtrlID(s->Buddy(), editId);
        return s;
    };
    m_startMeasure = spin(kStartMeasureSpin, kStartMeasureEdit);
    m_startBeat = spin(kStartBeatSpin, kStartBeatEdit);
    m_endMeasure = spin(kEndMeasureSpin, kEndMeasureEdit);
    m_endBeat = spin(kEndBeatSpin, kEndBeatEdit);
    m_resolution = spin(kResolutionSpin, kResolutionEdit);
    m_shift = new QCheckBox(QStringLiteral("Note-on Shifting"), this);
    SetDlgCtrlID(m_shift, kShiftCheck);
    m_fluctuation = new QCheckBox(QStringLiteral("Pitch Fluctuation"), this);
    SetDlgCtrlID(m_fluctuation, kFluctuationCheck);
    auto list = [this](int id) {
        auto* c = new QComboBox(this);
        SetDlgCtrlID(c, id);
        return c;
    };
    m_shiftLevel = list(kShiftLevelList);
    m_pattern = list(kPatternList);
    m_value = list(kValueList);
    for (const char* text : kLevelTexts) {
        m_shiftLevel->addItem(QString::fromLatin1(text));
        m_value->addItem(QString::fromLatin1(text));
    }
    for (const char* text : {" Automatic", " Pattern 1", " Pattern 2", " Pattern 3"}) m_pattern->addItem(QString::fromLatin1(text));
    m_go = new QPushButton(QStringLiteral("Go !"), this);
    SetDlgCtrlID(m_go, 1);
    m_go->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, 2);

    layout->addWidget(new QLabel(QStringLiteral("Start"), this), 0, 0);
    layout->addWidget(m_startMeasure, 0, 1);
    layout->addWidget(m_startBeat, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("End"), this), 1, 0);
    layout->addWidget(m_endMeasure, 1, 1);
    layout->addWidget(m_endBeat, 1, 2);
    layout->addWidget(m_shift, 2, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Value"), this), 3, 0);
    layout->addWidget(m_shiftLevel, 3, 1, 1, 2);
    layout->addWidget(m_fluctuation, 4, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Resolution"), this), 5, 0);
    layout->addWidget(m_resolution, 5, 1);
    layout->addWidget(new QLabel(QStringLiteral("Pattern"), this), 6, 0);
    layout->addWidget(m_pattern, 6, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Value"), this), 7, 0);
    layout->addWidget(m_value, 7, 1, 1, 2);
    layout->addWidget(m_go, 8, 1);
    layout->addWidget(cancel, 8, 2);

    // Each handler is skipped while its busy flag is set, that is, while the code itself is moving
    // that spin.
    connect(m_startMeasure, &QSpinBox::valueChanged, this, [this] {
        if (!m_busyStartMeasure) OnMeasureChanged(true);
    });
    connect(m_endMeasure, &QSpinBox::valueChanged, this, [this] {
        if (!m_busyEndMeasure) OnMeasureChanged(false);
    });
    connect(m_startBeat, &QSpinBox::valueChanged, this, [this] {
        if (!m_busyStartBeat) OnBeatUpdate(true);
    });
    connect(m_endBeat, &QSpinBox::valueChanged, this, [this] {
        if (!m_busyEndBeat) OnBeatUpdate(false);
    });
    connect(m_go, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetParams(m_param);
}

void CRandomizeDlg::InitParams(tagRandomizeParam& param)
{
    // Resets every field to the values a default-constructed tagRandomizeParam holds.
    param = tagRandomizeParam{};
}

void CRandomizeDlg::ResetRegion(tagRandomizeParam& param)
{
    param.regionStart = {0, 0, 0};
    // The region runs from the first measure to the start of the second, which is one measure
    // long.
    param.regionEnd = {1, 0, 0};
}

void CRandomizeDlg::SetRegionLimits(tagRandomizeParam& param, const tagSongPosition& end)
{
    param.limitStart = {0, 0, 0};
    // The limit ends one measure after the given end: an end in measure 7 gives a limit of measure
    // 8 beat 0. It is then kept strictly after limitStart and capped at measure 999.
    param.limitEnd = {end.measure + 1, 0, 0};
    if (!Before(param.limitStart, param.limitEnd)) param.limitEnd = {param.limitStart.measure + 1, 0, 0};
    if (param.limitEnd.measure > 999) param.limitEnd.measure = 999;
}

bool CRandomizeDlg::IsRegionValid(const tagRandomizeParam& p)
{
    // Valid only when the limits are ordered and start at measure 0 or later, the region's
    // measures are ordered, the limit ends no later than measure 999, and the region lies within
    // the limits.
    const tagSongPosition last{999, 0, 0};
    return p.limitEnd.measure >= p.limitStart.measure && p.limitStart.measure >= 0 &&
           p.regionEnd.measure >= p.regionStart.measure && !Before(last, p.limitEnd) &&
           !Before(p.regionStart, p.limitStart) && !Before(p.limitEnd, p.regionEnd);
}

void CRandomizeDlg::SetParams(const tagRandomizeParam& param)
{
    m_param = param;
}

void CRandomizeDlg::GetParams(tagRandomizeParam& param) const
{
    param = m_param;
}

void CRandomizeDlg::SetGridManager(CGridManager* grid, int preMeasures)
{
    m_grid = grid;
    m_preMeasures = preMeasures;
}

int CRandomizeDlg::Numerator(int measure) const
{
    // The measure is one-based as the spins show it, and the pre-measures shift it into the grid's
    // own count. Without a grid, or for a non-positive numerator, 4 is used.
    if (m_grid == nullptr) return 4;
    const int numerator = m_grid->GetTimeSignature(m_preMeasures + measure - 1).numerator;
    return numerator > 0 ? numerator : 4;
}

CUpDownCtrl* CRandomizeDlg::Spin(int id) const
{
    // Matches either the spin's id or its buddy edit's id; nullptr when neither matches.
    for (CUpDownCtrl* spin : {m_startMeasure, m_startBeat, m_endMeasure, m_endBeat, m_resolution}) {
        if (GetDlgCtrlID(spin) == id || GetDlgCtrlID(spin->Buddy()) == id) return spin;
    }
    return nullptr;
}

QLineEdit* CRandomizeDlg::Edit(int id) const
{
    CUpDownCtrl* spin = Spin(id);
    return spin ? spin->Buddy() : nullptr;
}

void CRandomizeDlg::SetSpin(CUpDownCtrl* spin, bool& busy, int value)
{
    // The flag is raised only for this one SetPos32, so any valueChanged it emits is ignored by
    // the handler.
    busy = true;
    spin->SetPos32(value);
    busy = false;
}

void CRandomizeDlg::UpdateSpinRanges(int startMeasure, int endMeasure)
{
    const int first = FirstLimit();
    const int last = LastLimit();
    // All four flags stay raised while the ranges change, so any valueChanged these changes emit
    // is ignored.
    m_busyStartMeasure = m_busyStartBeat = m_busyEndMeasure = m_busyEndBeat = true;
    m_startMeasure->SetRange32(first, std::max(first, last - 1));
    // Beat ranges run from 0 to numerator + 1, so a typed beat one step past either end is still
    // accepted, and OnBeatUpdate rolls it into the neighbouring measure.
    m_startBeat->SetRange32(0, Numerator(startMeasure) + 1);
    m_endMeasure->SetRange32(first + 1, std::max(first + 1, last));
    if (endMeasure >= last) {
        // In the last limit measure, the end beat may go only as far as the limit's own beat.
        m_endBeat->SetRange32(0, m_param.limitEnd.beat + 1);
    } else {
        m_endBeat->SetRange32(0, Numerator(endMeasure) + 1);
    }
    m_busyStartMeasure = m_busyStartBeat = m_busyEndMeasure = m_busyEndBeat = false;
}

void CRandomizeDlg::ClampRegion(int start, int end, bool startChanged)
{
    const int first = FirstLimit();
    const int last = LastLimit();
    // For example, with first 1 and last 10, a start of 12 and an end of 5 changed from the start
    // side: start becomes 9, and because 9 >= 5 the end moves to 10.
    start = std::clamp(start, first, std::max(first, last - 1));
    if (end > last) end = last;
    if (end <= first) end = first + 1;
    if (start >= end) {
        if (startChanged) {
            end = start + 1;
        } else {
            start = end - 1;
        }
    }
    UpdateSpinRanges(start, end);
    SetSpin(m_startMeasure, m_busyStartMeasure, start);
    SetSpin(m_endMeasure, m_busyEndMeasure, end);
    // The buddy edits are rewritten so their text matches the clamped positions.
    m_startMeasure->ShowInBuddy(start);
    m_endMeasure->ShowInBuddy(end);
}

void CRandomizeDlg::OnMeasureChanged(bool start)
{
    int startMeasure = m_startMeasure->GetPos32();
    int endMeasure = m_endMeasure->GetPos32();
    const QLineEdit* edit = start ? m_startMeasure->Buddy() : m_endMeasure->Buddy();
    int typed = 0;
    // On the edited side, text that parses is used instead of the spin's position.
    if (ReadNumber(edit, typed)) (start ? startMeasure : endMeasure) = typed;
    ClampRegion(startMeasure, endMeasure, start);
    // A beat past the new measure's numerator starts the measure again.
    CUpDownCtrl* beat = start ? m_startBeat : m_endBeat;
    bool& busy = start ? m_busyStartBeat : m_busyEndBeat;
    const int measure = start ? m_startMeasure->GetPos32() : m_endMeasure->GetPos32();
    // A beat past the measure's numerator is reset to 1.
    if (beat->GetPos32() > Numerator(measure)) SetSpin(beat, busy, 1);
}

void CRandomizeDlg::OnBeatUpdate(bool start)
{
    CUpDownCtrl* beatSpin = start ? m_startBeat : m_endBeat;
    CUpDownCtrl* measureSpin = start ? m_startMeasure : m_endMeasure;
    bool& busyBeat = start ? m_busyStartBeat : m_busyEndBeat;
    int beat = 0;
    // Text that does not parse is left alone here; OnOK reports it.
    if (!ReadNumber(beatSpin->Buddy(), beat)) return;
    const int measure = measureSpin->GetPos32();
    const int lowest = start ? FirstLimit() : FirstLimit() + 1;
    const int highest = start ? LastLimit() - 1 : LastLimit();
    const int numerator = Numerator(measure);
    // Beat 0 steps back to the last beat of the previous measure. For example, beat 0 in measure
    // 3, where measure 2 has a numerator of 3, gives measure 2 beat 3. At the lowest allowed
    // measure the beat goes back to 1 instead.
    if (beat <= 0) {
        if (measure > lowest) {
            const int down = measure - 1;
            if (start) {
                ClampRegion(down, m_endMeasure->GetPos32(), true);
            } else {
                ClampRegion(m_startMeasure->GetPos32(), down, false);
            }
            SetSpin(beatSpin, busyBeat, Numerator(down));
        } else {
            SetSpin(beatSpin, busyBeat, 1);
        }
        beatSpin->ShowInBuddy(beatSpin->GetPos32());
    } else if (!start && measure >= LastLimit()) {
        if (beat > m_param.limitEnd.beat + 1) SetSpin(beatSpin, busyBeat, m_param.limitEnd.beat + 1);
    } else if (beat > numerator) {
        if (measure < highest) {
            const int up = measure + 1;
            if (start) {
                ClampRegion(up, m_endMeasure->GetPos32(), true);
            } else {
                ClampRegion(m_startMeasure->GetPos32(), up, false);
            }
            SetSpin(beatSpin, busyBeat, 1);
        } else {
            SetSpin(beatSpin, busyBeat, numerator);
        }
        beatSpin->ShowInBuddy(beatSpin->GetPos32());
    }
}

bool CRandomizeDlg::OnInitDialog()
{
    // Set first, so showEvent calls this only once, even when the dialog rejects.
    m_initialised = true;
    const tagRandomizeParam& p = m_param;
    // An invalid region closes the dialog without a message; out-of-range options show a warning
    // first.
    if (!IsRegionValid(p)) {
        done(QDialog::Rejected);
        return false;
    }
    if (p.shiftLevel < 0 || p.shiftLevel > 4 || p.resolution < 1 || p.resolution > 30 || p.pattern < 0 ||
        p.pattern > 3 || p.value < 0 || p.value > 4) {
        WarnRandomize(QStringLiteral("Invalid Parmeters."));
        done(QDialog::Rejected);
        return false;
    }
    m_shift->setChecked(p.shiftEnabled != 0);
    m_fluctuation->setChecked(p.fluctuationEnabled != 0);
    m_shiftLevel->setCurrentIndex(p.shiftLevel);
    m_pattern->setCurrentIndex(p.pattern);
    m_value->setCurrentIndex(p.value);
    // Zero-based positions become the one-based values the spins show.
    const int startMeasure = p.regionStart.measure + 1;
    const int endMeasure = p.regionEnd.measure + 1;
    UpdateSpinRanges(startMeasure, endMeasure);
    SetSpin(m_startMeasure, m_busyStartMeasure, startMeasure);
    SetSpin(m_endMeasure, m_busyEndMeasure, endMeasure);
    SetSpin(m_startBeat, m_busyStartBeat, p.regionStart.beat + 1);
    SetSpin(m_endBeat, m_busyEndBeat, p.regionEnd.beat + 1);
    m_startMeasure->ShowInBuddy(startMeasure);
    m_endMeasure->ShowInBuddy(endMeasure);
    // The resolution range 1..30 is set here and checked again in OnOK.
    m_resolution->SetRange32(1, 30);
    m_resolution->SetPos32(p.resolution);
    return true;
}

void CRandomizeDlg::SetFocusField(QWidget* field)
{
    m_focused = field;
    field->setFocus(Qt::OtherFocusReason);
    // Selecting the edit's text lets the user type a replacement straight away.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

bool CRandomizeDlg::OnOK()
{
    m_go->setFocus(Qt::OtherFocusReason);
    // Go is recorded as the focused field before the checks; a failing check moves focus to the
    // offending edit.
    m_focused = m_go;
    if (!m_shift->isChecked() && !m_fluctuation->isChecked()) {
        WarnRandomize(QStringLiteral("You should check either \"Note-on shifting\" or \"Pitch Fluctuation\"."));
        return false;
    }
    auto measureMessage = [](const char* which, CUpDownCtrl* measure, CUpDownCtrl* beat) {
        // Because the beat range is 0..numerator+1, adding 1 to the lower bound and subtracting 1
        // from the upper shows beats 1..numerator.
        return QString::asprintf("Invalid %s Measure !\nmin : [%d:%d] max : [%d:%d]", which, measure->GetLower(),
                                 beat->GetLower() + 1, measure->GetUpper(), beat->GetUpper() - 1);
    };
    int startMeasure = 0;
    int startBeat = 0;
    int endMeasure = 0;
    int endBeat = 0;
    int resolution = 0;
    const bool startMeasureOk = ReadNumber(m_startMeasure->Buddy(), startMeasure) &&
                                startMeasure >= m_startMeasure->GetLower() && startMeasure <= m_startMeasure->GetUpper();
    if (!startMeasureOk || !ReadNumber(m_startBeat->Buddy(), startBeat)) {
        WarnRandomize(measureMessage("Start", m_startMeasure, m_startBeat));
        // A bad measure moves focus to the measure edit; a bad beat with a good measure moves it
        // to the beat edit.
        SetFocusField(startMeasureOk ? m_startBeat->Buddy() : m_startMeasure->Buddy());
        return false;
    }
    const bool endMeasureOk = ReadNumber(m_endMeasure->Buddy(), endMeasure) && endMeasure >= m_endMeasure->GetLower() &&
                              endMeasure <= m_endMeasure->GetUpper();
    if (!endMeasureOk || !ReadNumber(m_endBeat->Buddy(), endBeat)) {
        WarnRandomize(measureMessage("End", m_endMeasure, m_endBeat));
        SetFocusField(endMeasureOk ? m_endBeat->Buddy() : m_endMeasure->Buddy());
        return false;
    }
    if (!ReadNumber(m_resolution->Buddy(), resolution)) {
        WarnRandomize(QString::asprintf("Invalid Resolution !\nmin : %d max : %d", m_resolution->GetLower(), m_resolution->GetUpper()));
        SetFocusField(m_resolution->Buddy());
        return false;
    }
    // Only the measures are compared; the beats are not.
    if (startMeasure > endMeasure) {
        WarnRandomize(measureMessage("Start", m_startMeasure, m_startBeat));
        SetFocusField(m_startMeasure->Buddy());
        return false;
    }
    if (resolution < 1 || resolution > 30) {
        // A resolution outside 1..30 shows the shared invalid-parameter message rather than the
        // Randomize warning.
        ShowInvalidParameter(1, 30);
        SetFocusField(m_resolution->Buddy());
        return false;
    }
    m_param.shiftEnabled = m_shift->isChecked() ? 1 : 0;
    m_param.fluctuationEnabled = m_fluctuation->isChecked() ? 1 : 0;
    m_param.shiftLevel = m_shiftLevel->currentIndex();
    m_param.pattern = m_pattern->currentIndex();
    m_param.value = m_value->currentIndex();
    m_param.resolution = resolution;
    // The region is taken from the spin positions, not the typed text. Beats go back to
    // zero-based, never below 0, and the tick is always 0.
    m_param.regionStart = {m_startMeasure->GetPos32() - 1, std::max(0, m_startBeat->GetPos32() - 1), 0};
    m_param.regionEnd = {m_endMeasure->GetPos32() - 1, std::max(0, m_endBeat->GetPos32() - 1), 0};
    accept();
    return true;
}

void CRandomizeDlg::showEvent(QShowEvent* event)
{
    // The parameters are loaded into the controls only once, before the first show.
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}
