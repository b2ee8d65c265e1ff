/*
 * Keeps a shown measure, beat and tick in step with three spin controls and converts them to and
 * from a clock through the grid manager. Shown measures count from 1 after the pre-measures, beats
 * from 1 and ticks from 0. Each setter raises m_updating so the change handlers ignore the
 * controls' own updates. The beat and tick controls get one value past each end, so a step beyond
 * a measure or beat reaches a handler, which carries it into the neighbouring beat or measure.
 */
#include "editor/controls/SongPositionSpin.h"

#include <algorithm>

#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/SequenceObject.h"

int CSongPositionSpin::Init(CGridManager* grid, CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick,
                            int preMeasures, const uint32_t* range, uint32_t clock)
{
    m_grid = grid;
    m_measure = measure;
    m_beat = beat;
    m_tick = tick;
    for (CUpDownCtrl* control : {m_measure, m_beat, m_tick}) {
        if (control != nullptr) control->Buddy()->setTextMargins(4, 0, 0, 0);
    }
    m_preMeasures = preMeasures;
    // An impossible signature makes the first Adapt always see a change and set the beat and tick
    // ranges.
    m_signature = {0, 0};
    // A null range means 0..0.
    const uint32_t minClock = range != nullptr ? range[0] : 0;
    const uint32_t maxClock = range != nullptr ? range[1] : 0;
    if (SetRange(minClock, maxClock) == 0) return 0;
    SetClock(clock);
    return 1;
}

void CSongPositionSpin::Enable(bool on)
{
    for (CUpDownCtrl* control : {m_measure, m_beat, m_tick}) {
        if (control != nullptr) control->setEnabled(on);
    }
}

tagShownPosition CSongPositionSpin::ShownOf(uint32_t clock) const
{
    tagSongPosition position{};
    if (m_grid != nullptr) m_grid->ClockToSongPosition(clock, position);
    // Example: grid measure 3 with two pre-measures and beat index 0 shows as measure 2, beat 1.
    return {position.measure + 1 - m_preMeasures, position.beat + 1, position.tick};
}

int CSongPositionSpin::SetRange(uint32_t minClock, uint32_t maxClock)
{
    // A reversed range is refused and the old one kept.
    if (minClock > maxClock) return 0;
    m_minClock = minClock;
    m_maxClock = maxClock;
    m_minimum = ShownOf(minClock);
    m_maximum = ShownOf(maxClock);
    if (m_measure != nullptr) {
        m_updating = true;
        m_measure->SetRange32(m_minimum.measure, m_maximum.measure);
        m_updating = false;
    }
    return 1;
}

uint32_t CSongPositionSpin::SetClock(uint32_t clock)
{
    m_shown = ShownOf(clock);
    Adapt();
    Show();
    return clock;
}

tagTimeSignature CSongPositionSpin::SignatureAt(int32_t shownMeasure) const
{
    if (m_grid == nullptr) return {4, 2};
    return m_grid->GetTimeSignature(m_preMeasures + shownMeasure - 1);
}

uint32_t CSongPositionSpin::TicksPerBeat() const
{
    return std::max<uint32_t>(1, CSequenceObject::CalcNoteLength(m_signature.denominator, 0, 0));
}

void CSongPositionSpin::Adapt()
{
    const tagTimeSignature signature = SignatureAt(m_shown.measure);
    // Ranges and clamps change only when the signature does.
    if (signature.numerator == m_signature.numerator && signature.denominator == m_signature.denominator) return;
    m_signature = signature;
    const int numerator = std::max(1, static_cast<int>(signature.numerator));
    const int ticks = static_cast<int>(TicksPerBeat());
    m_updating = true;
    // Example: numerator 4 gives a beat range of 0..5 and a tick range of -1..ticks, so 0, 5, -1
    // and ticks are the carry values the handlers catch.
    if (m_beat != nullptr) m_beat->SetRange32(0, numerator + 1);
    if (m_tick != nullptr) m_tick->SetRange32(-1, ticks);
    m_updating = false;
    // Moving into a measure with fewer beats pulls the beat in, so beat 4 becomes 3 when the new
    // numerator is 3.
    m_shown.beat = std::clamp(m_shown.beat, 1, numerator);
    m_shown.tick = std::clamp(m_shown.tick, 0, ticks - 1);
}

void CSongPositionSpin::Show()
{
    m_updating = true;
    if (m_measure != nullptr) {
        if (m_shown.measure < m_minimum.measure || m_shown.measure > m_maximum.measure) {
            // The control stays at its end; the buddy keeps the typed number for the next digit.
            m_measure->SetPos32(std::clamp(m_shown.measure, m_minimum.measure, m_maximum.measure));
            m_measure->ShowInBuddy(m_shown.measure);
        } else {
            m_measure->SetPos32(m_shown.measure);
        }
    }
    if (m_beat != nullptr) m_beat->SetPos32(m_shown.beat);
    if (m_tick != nullptr) m_tick->SetPos32(m_shown.tick);
    m_updating = false;
}

void CSongPositionSpin::OnMeasureChanged()
{
    if (m_updating || m_measure == nullptr) return;
    // Reads the buddy's number, so a typed value outside the range still counts.
    m_shown.measure = m_measure->BuddyNumber();
    Adapt();
    Show();
}

bool CSongPositionSpin::StepBeat(int direction)
{
    const int numerator = std::max(1, static_cast<int>(m_signature.numerator));
    if (direction > 0) {
        if (m_shown.beat < numerator) {
            ++m_shown.beat;
            return true;
        }
        // At the last measure the step is refused and nothing changes.
        if (m_shown.measure >= m_maximum.measure) return false;
        ++m_shown.measure;
        // Adapt comes before the beat is set, because the new measure may have another signature.
        Adapt();
        m_shown.beat = 1;
        return true;
    }
    if (m_shown.beat > 1) {
        --m_shown.beat;
        return true;
    }
    if (m_shown.measure <= m_minimum.measure) return false;
    --m_shown.measure;
    Adapt();
    m_shown.beat = std::max(1, static_cast<int>(m_signature.numerator));
    return true;
}

void CSongPositionSpin::OnBeatChanged()
{
    if (m_updating || m_beat == nullptr) return;
    const int numerator = std::max(1, static_cast<int>(m_signature.numerator));
    const int b = m_beat->BuddyNumber();
    // Example: with numerator 4, b = 5 moves to beat 1 of the next measure, or stays at beat 4 in
    // the last one.
    if (b >= 1 && b <= numerator) {
        m_shown.beat = b;
    } else if (b > numerator) {
        m_shown.beat = numerator;
        StepBeat(+1);
    } else {
        m_shown.beat = 1;
        StepBeat(-1);
    }
    Show();
}

void CSongPositionSpin::OnTickChanged()
{
    if (m_updating || m_tick == nullptr) return;
    const int ticks = static_cast<int>(TicksPerBeat());
    const int t = m_tick->BuddyNumber();
    if (t >= 0 && t < ticks) {
        m_shown.tick = t;
    } else if (t >= ticks) {
        m_shown.tick = StepBeat(+1) ? 0 : ticks - 1;
    } else {
        // Ticks per beat are read again, since the step may have changed the signature.
        m_shown.tick = StepBeat(-1) ? static_cast<int>(TicksPerBeat()) - 1 : 0;
    }
    Show();
}

uint32_t CSongPositionSpin::GetClock() const
{
    if (m_grid == nullptr) return 0;
    // This is the inverse of ShownOf.
    return m_grid->SongPositionToClock(m_preMeasures + m_shown.measure - 1, m_shown.beat - 1, m_shown.tick);
}

bool CSongPositionSpin::IsValidChar(int control, char32_t ch) const
{
    // Control characters and digits pass. A minus passes only in a control whose GetLower() is
    // negative, such as the tick control after Adapt gives it -1.
    if (ch < 0x20 || ch == 0x7F) return true;
    if (ch >= '0' && ch <= '9') return true;
    if (ch != '-') return false;
    const CUpDownCtrl* controls[] = {m_measure, m_beat, m_tick};
    if (control < 1 || control > 3 || controls[control - 1] == nullptr) return false;
    return controls[control - 1]->GetLower() < 0;
}
