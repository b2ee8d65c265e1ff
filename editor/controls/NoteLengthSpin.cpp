/*
 * Converts between a tick count and a measures, beats and ticks position, and keeps three up-down
 * controls showing that position. Ticks per beat come from the signature's denominator and beats
 * per measure from its numerator. Init or InitRange must run first: the signature comes first,
 * then the limits as positions, then Attach sets the control ranges and Show writes m_shown into
 * them. Each change handler copies m_shown, replaces one unit with the typed value, carries any
 * wrap and passes the candidate to Take, which accepts or refuses it and shows the result.
 * m_updating makes handlers return at once while this class moves the controls itself.
 */
#include "editor/controls/NoteLengthSpin.h"

#include <algorithm>

#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/SequenceObject.h"

// The ticks are padded to three digits, so {2, 1, 5} gives "[ 2 : 1 : 005 ]".
QString PositionText(const tagLengthPosition& p)
{
    return QString::asprintf("[ %d : %d : %03d ]", p.measures, p.beats, p.ticks);
}

bool CNoteLengthSpin::SetSignature(tagTimeSignature signature)
{
    // One note of the signature's denominator is taken as one beat. A zero tick count or a zero
    // numerator leaves the old values in place and returns false.
    const uint32_t ticks = CSequenceObject::CalcNoteLength(signature.denominator, 0, 0);
    if (ticks == 0 || signature.numerator == 0) return false;
    m_ticksPerBeat = ticks;
    m_beatsPerMeasure = signature.numerator;
    return true;
}

// Splits the ticks off first, then the whole beats into measures. With 480 ticks per beat and 4
// beats, 2500 gives 100 ticks and 5 beats, that is 1 measure and 1 beat. Before a signature is set
// it gives all zeros.
tagLengthPosition CNoteLengthSpin::PositionOf(uint32_t length) const
{
    tagLengthPosition position;
    if (m_ticksPerBeat == 0 || m_beatsPerMeasure == 0) return position;
    position.ticks = static_cast<int32_t>(length % m_ticksPerBeat);
    const uint32_t beats = length / m_ticksPerBeat;
    position.measures = static_cast<int32_t>(beats / m_beatsPerMeasure);
    position.beats = static_cast<int32_t>(beats % m_beatsPerMeasure);
    return position;
}

// Inverse of PositionOf, done in 64 bits so that large or negative parts cannot wrap; the sum is
// clamped into the uint32_t range, so a negative position gives 0. {1, 1, 100} at 480 and 4 gives
// (4 + 1) * 480 + 100 = 2500.
uint32_t CNoteLengthSpin::LengthOf(const tagLengthPosition& position) const
{
    const int64_t beats = int64_t{position.measures} * m_beatsPerMeasure + position.beats;
    const int64_t length = beats * m_ticksPerBeat + position.ticks;
    return static_cast<uint32_t>(std::clamp<int64_t>(length, 0, UINT32_MAX));
}

void CNoteLengthSpin::Attach(CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick)
{
    m_measure = measure;
    m_beat = beat;
    m_tick = tick;
    m_updating = true;
    for (CUpDownCtrl* control : {m_measure, m_beat, m_tick}) {
        if (control != nullptr) control->Buddy()->setTextMargins(4, 0, 0, 0);
    }
    // One step beyond each end, so that the owner sees the wrap.
    if (m_measure != nullptr) m_measure->SetRange32(-1, 999);
    // With 4 beats the range is -1 to 4 while the real beats are 0 to 3, so -1 and 4 can only mean
    // a step past an end.
    if (m_beat != nullptr) m_beat->SetRange32(-1, static_cast<int>(m_beatsPerMeasure));
    if (m_tick != nullptr) m_tick->SetRange32(-1, static_cast<int>(m_ticksPerBeat));
    m_updating = false;
}

int CNoteLengthSpin::Init(CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick, tagTimeSignature signature)
{
    // The signature is checked before anything else, so a failed call changes no limit, control or
    // shown value.
    if (!SetSignature(signature)) return 0;
    m_minimum = {};
    m_maximum = {999, 0, 0};
    m_shown = {};
    Attach(measure, beat, tick);
    Show();
    return 1;
}

int CNoteLengthSpin::InitRange(CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick,
                               tagTimeSignature signature, uint32_t minClock, uint32_t maxClock, uint32_t clock)
{
    if (minClock > maxClock) return 0;
    if (!SetSignature(signature)) return 0;
    // The limits are stored as positions in the new signature, so they are converted only after
    // SetSignature has succeeded.
    m_minimum = PositionOf(minClock);
    m_maximum = PositionOf(maxClock);
    m_shown = PositionOf(std::clamp(clock, minClock, maxClock));
    Attach(measure, beat, tick);
    Show();
    return 1;
}

void CNoteLengthSpin::SetRedraw(bool redraw)
{
    for (CUpDownCtrl* control : {m_measure, m_beat, m_tick}) {
        if (control != nullptr) control->setUpdatesEnabled(redraw);
    }
}

void CNoteLengthSpin::SetLimits(uint32_t minClock, uint32_t maxClock)
{
    m_minimum = PositionOf(minClock);
    // A maximum below the minimum is raised to it. The shown length is then clamped again into the
    // new limits and redisplayed.
    m_maximum = PositionOf(std::max(minClock, maxClock));
    SetLength(GetLength());
}

uint32_t CNoteLengthSpin::SetLength(uint32_t clocks)
{
    // The upper bound is raised to at least the lower one, because std::clamp needs lo <= hi.
    const uint32_t length = std::clamp(clocks, LengthOf(m_minimum), std::max(LengthOf(m_minimum), LengthOf(m_maximum)));
    m_shown = PositionOf(length);
    Show();
    return length;
}

bool CNoteLengthSpin::IsModified() const
{
    for (const CUpDownCtrl* control : {m_measure, m_beat, m_tick}) {
        if (control != nullptr && control->Buddy()->isModified()) return true;
    }
    return false;
}

void CNoteLengthSpin::Show()
{
    // SetPos32 can change a buddy's text, and the flag keeps that change from coming back through
    // a handler into Take.
    m_updating = true;
    const std::pair<CUpDownCtrl*, int> shown[] = {
        {m_measure, m_shown.measures}, {m_beat, m_shown.beats}, {m_tick, m_shown.ticks}};
    for (const auto& [control, value] : shown) {
        if (control == nullptr) continue;
        // Only where it differs, so that typing in the others is left alone.
        if (control->GetPos32() != value || control->BuddyNumber() != value) control->SetPos32(value);
    }
    m_updating = false;
}

int CNoteLengthSpin::Take(const tagLengthPosition& candidate, bool valid)
{
    // The candidate is measured as a signed 64-bit length, so one tick below measure 0 compares as
    // negative instead of wrapping to a huge unsigned value. Any refusal shows a length that lies
    // within the limits.
    const uint32_t low = LengthOf(m_minimum);
    const uint32_t high = std::max(low, LengthOf(m_maximum));
    const int64_t beats = int64_t{candidate.measures} * m_beatsPerMeasure + candidate.beats;
    const int64_t length = beats * m_ticksPerBeat + candidate.ticks;
    if (!valid || length < low || length > high) {
        // Refused: the length that was there, kept within its limits.
        m_shown = PositionOf(std::clamp(GetLength(), low, high));
        Show();
        return 0;
    }
    m_shown = PositionOf(static_cast<uint32_t>(length));
    Show();
    return 1;
}

int CNoteLengthSpin::OnMeasureChanged()
{
    // m_ticksPerBeat of 0 means no signature was ever set. A typed measure replaces only the
    // measure, and a negative count is refused.
    if (m_updating || m_measure == nullptr || m_ticksPerBeat == 0) return 0;
    tagLengthPosition candidate = m_shown;
    candidate.measures = m_measure->BuddyNumber();
    return Take(candidate, candidate.measures >= 0);
}

// A beat at or above beatsPerMeasure carries to beat 0 of the next measure, and -1 borrows the
// last beat of the previous one. In 4/4, {2, 3, x} stepped to 4 gives {3, 0, x}. At measure 0 a
// borrow makes measures -1, which Take refuses.
int CNoteLengthSpin::OnBeatChanged()
{
    if (m_updating || m_beat == nullptr || m_ticksPerBeat == 0) return 0;
    tagLengthPosition candidate = m_shown;
    const int beats = static_cast<int>(m_beatsPerMeasure);
    const int b = m_beat->BuddyNumber();
    if (b >= beats) {
        candidate.measures += 1;
        candidate.beats = 0;
    } else if (b < 0) {
        candidate.measures -= 1;
        candidate.beats = beats - 1;
    } else {
        candidate.beats = b;
    }
    return Take(candidate, candidate.measures >= 0);
}

// Carries like the beat handler, one level further down. With 480 ticks and 4 beats, {1, 3, 479}
// stepped to 480 becomes {2, 0, 0}, and {0, 0, 0} stepped to -1 becomes {-1, 3, 479}, which is
// refused.
int CNoteLengthSpin::OnTickChanged()
{
    if (m_updating || m_tick == nullptr || m_ticksPerBeat == 0) return 0;
    tagLengthPosition candidate = m_shown;
    const int ticks = static_cast<int>(m_ticksPerBeat);
    const int beats = static_cast<int>(m_beatsPerMeasure);
    const int t = m_tick->BuddyNumber();
    if (t >= ticks) {
        candidate.ticks = 0;
        if (++candidate.beats >= beats) {
            candidate.beats = 0;
            ++candidate.measures;
        }
    } else if (t < 0) {
        candidate.ticks = ticks - 1;
        if (--candidate.beats < 0) {
            candidate.beats = beats - 1;
            --candidate.measures;
        }
    } else {
        candidate.ticks = t;
    }
    return Take(candidate, candidate.measures >= 0);
}
