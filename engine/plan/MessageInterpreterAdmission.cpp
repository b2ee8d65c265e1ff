// The message interpreter's admission of notes against what is already planned, the taking back
// and restoring of the pending note, the hand-over of notes and controls to the builder, the two
// phrase flushes and the deadline rules that force a phrase end.
#include "engine/plan/MessageInterpreter.h"

#include <algorithm>

namespace cx {

namespace {

// Times are compared with this tolerance (ms).
constexpr double kTolerance = 1e-9;

// True only when a is earlier than b by more than kTolerance, so two times within 1e-9 ms of each
// other never count as one before the other.
bool Before(double a, double b)
{
    return a < b - kTolerance;
}

// True when a is earlier than b or within kTolerance of it; the tolerant counterpart of Before.
bool AtOrBefore(double a, double b)
{
    return a <= b + kTolerance;
}

// Keeps duration equal to end minus onset after the end moves.
void SetEnd(CNoteEvent& note, double end)
{
    note.end = end;
    note.duration = end - note.onset;
}

// Moves the onset and recomputes the duration from the given end; note.end is not written, so
// callers pass the note's current end.
void SetOnset(CNoteEvent& note, double onset, double end)
{
    note.onset = onset;
    note.duration = end - onset;
}

}  // namespace

// Returns false only when the message time comes before the last handed control, or when an undo
// or restore fails; every other outcome returns true, and m_admission records what happened,
// including a refusal. Example with m_committed 100 and m_stepMs 5: T is 110 and W is 10. A note
// from 105 to 118 leaves 8 ms after T and is refused; one from 105 to 130 is clipped to start at
// 110.
bool CMessageInterpreter::AdmitNote(CNoteEvent& note)
{
    const double t = note.messageTime;
    const double onset = note.onset;  // as read: the rules below compare with it
    const double end = note.end;
    const double earliest = m_committed + 2.0 * m_stepMs;  // T
    const double window = 2.0 * m_stepMs;                   // W
    m_admission = 0;

    // Message time is checked against controls only once a control has been handed; m_admission is
    // already cleared on this early return.
    if (m_controlCount > 0 && Before(t, m_lastControlTime))
        return false;
    bool rejected = false;
    if (AtOrBefore(onset, earliest)) {
        if (AtOrBefore(end - earliest, window)) {
            rejected = true;
        } else {
            SetOnset(note, earliest, end);
            m_admission |= kClipped;
        }
    }
    // Shortens an earlier note and copies its new end and duration into m_times, which holds the
    // pending note's times.
    auto moveEnd = [this](CNoteEvent& earlier, double newEnd) {
        SetEnd(earlier, newEnd);
        m_times.pendingEnd = earlier.end;
        m_times.pendingDuration = earlier.duration;
    };
    // The note before the new one shortens to the earliest onset, or to the new onset.
    auto settleEarlier = [&](CNoteEvent& x) {
        // The earlier note ends before the new one starts, so nothing overlaps.
        if (AtOrBefore(x.end, onset))
            return;
        // The new note began at or before T, so the earlier note can only give way up to T, and
        // the new note then starts there; a refused note leaves the earlier one untouched.
        if (AtOrBefore(onset, earliest)) {
            if (!rejected) {
                moveEnd(x, earliest);
                SetOnset(note, earliest, end);
                m_admission |= kEarlierShortened | kPendingShortened;
            }
        } else {
            moveEnd(x, onset);
            m_admission |= kEarlierShortened;
        }
    };

    if (m_noteCount > 0) {
        // Slots form a ring of kNoteSlots, so the last recorded note is at m_noteCount - 1 modulo
        // the ring size.
        const uint32_t last = (m_noteCount - 1) % kNoteSlots;
        CNoteEvent& x = m_slots[last];
        // A note already handed to the builder cannot be taken back, only shortened.
        if (m_status[last] != kPending) {
            settleEarlier(x);
        } else if (AtOrBefore(x.end, onset)) {
            // After the pending note: nothing to settle.
        } else if (AtOrBefore(x.onset, onset)) {
            // The pending note starts no more than W before the new one, so the new note takes its
            // place instead of following it.
            if (AtOrBefore(onset - x.onset, window)) {
                if (UndoLastNote() != 0)
                    return false;
                m_admission |= kReplaced;
            } else if (!rejected) {
                moveEnd(x, onset);
                m_admission |= kPendingShortened;
            }
        } else {
            // The new note starts before the pending one, which is taken back; the note before it
            // then becomes the one to settle.
            if (UndoLastNote() != 0)
                return false;
            m_admission |= kReplaced;
            if (m_noteCount >= 2) {
                const uint32_t before = (m_noteCount - 2) % kNoteSlots;
                // If that earlier note is still pending too, the taken-back note is restored and
                // the new note is dropped.
                if (m_status[before] == kPending) {
                    RestoreLastNote();
                    return false;
                }
                settleEarlier(m_slots[before]);
            }
        }
    }
    if (rejected) {
        // A note that takes another's place and is then refused gives the place back.
        if ((m_admission & kReplaced) != 0 && RestoreLastNote() != 0)
            return false;
        // The refusal replaces every other flag, including kClipped and kReplaced.
        m_admission = kRejected | kRefused;
    }
    SetStepFlags(m_admission);
    return true;
}

// Takes back the last recorded note. A copy goes to m_scratch and the current times go to
// m_savedBeforeUndo; the slot is then cleared and freed, and m_times returns to
// m_savedBeforeRecord. m_noteCount is not changed. Returns -1, with nothing changed, when there
// are no notes or the copy fails. m_scratch holds one note, so only the latest undo can be
// restored.
int CMessageInterpreter::UndoLastNote()
{
    if (m_noteCount == 0)
        return -1;
    CNoteEvent& slot = m_slots[(m_noteCount - 1) % kNoteSlots];
    if (m_scratch->CopyFrom(&slot) != 0)
        return -1;
    m_savedBeforeUndo = m_times;
    slot.Init(0.0);
    m_status[(m_noteCount - 1) % kNoteSlots] = kFree;
    m_times = m_savedBeforeRecord;
    return 0;
}

// Reverses UndoLastNote: the scratch copy returns to the last slot and m_times to its state before
// the undo. The slot is marked pending whatever its status was. Returns -1 when there are no notes
// or the copy fails.
int CMessageInterpreter::RestoreLastNote()
{
    if (m_noteCount == 0)
        return -1;
    const uint32_t slot = (m_noteCount - 1) % kNoteSlots;
    if (m_slots[slot].CopyFrom(m_scratch.get()) != 0)
        return -1;
    m_times = m_savedBeforeUndo;
    m_status[slot] = kPending;
    return 0;
}

// Removes the note in the last counted slot for good and decrements m_noteCount. A pending note in
// the slot after it moves down into the freed slot, so the ring stays contiguous. Used when the
// builder answers 2 for a handed note.
int CMessageInterpreter::DropHandedNote()
{
    if (UndoLastNote() != 0)
        return -1;
    const uint32_t freed = (m_noteCount - 1) % kNoteSlots;
    const uint32_t next = m_noteCount % kNoteSlots;
    if (m_status[next] == kPending) {
        if (m_slots[freed].CopyFrom(&m_slots[next]) != 0)
            return -1;
        m_status[freed] = kPending;
        m_slots[next].Init(0.0);
        m_status[next] = kFree;
    }
    --m_noteCount;
    return 0;
}

// Kept for the next connected hand-over, which uses it as the second transition, and for the
// deadline checks, which read the handed onset and end as floats.
void CMessageInterpreter::RememberTransition(const Transition& setting, const CNoteEvent& handed)
{
    m_lastTransition = setting;
    m_lastHandedOnset = float(handed.onset);
    m_lastHandedEnd = float(handed.end);
}

// Answers -1 with no notes or when the pending note's delay is under kLead. Answers 0 with a
// single note or once the clock has passed the last handed note's end, and 2 while that note still
// sounds.
int CMessageInterpreter::CheckHandOver()
{
    if (m_noteCount == 0)
        return -1;
    if (m_noteCount == 1)
        return 0;
    const CNoteEvent* pending = Pending();
    if (pending != nullptr && Before(pending->delay, kLead))
        return -1;
    return Before(m_clock, double(m_lastHandedEnd)) ? 2 : 0;
}

// Hands the pending note in slot m_noteCount - 1 to the builder, linked to the new note as its
// successor. The new note must be the pending object in slot m_noteCount, otherwise the call
// returns -1. With no notes it returns 0 and does nothing. On success the handed slot becomes free
// and its transition is remembered; a builder answer of 2 removes the handed note instead.
int CMessageInterpreter::HandToBuilder(CNoteEvent& note)
{
    if (m_noteCount == 0)
        return 0;
    const uint32_t pendingSlot = (m_noteCount - 1) % kNoteSlots;
    const uint32_t newSlot = m_noteCount % kNoteSlots;
    if (m_status[pendingSlot] != kPending || m_status[newSlot] != kPending || &note != &m_slots[newSlot])
        return -1;
    CNoteEvent& p = m_slots[pendingSlot];
    p.nextNote = &note;
    // Taken before ProcessEvent, so the note's own transition is remembered whatever the builder
    // does to p.
    const Transition own{p.transition.expressionMsb, p.transition.expressionLsb, p.transition.item,
                         p.transition.duration};
    const int handOver = CheckHandOver();
    if (handOver < 0)
        return -1;
    // The previous handed note still sounds, so the commitment cannot lie before the clock. The
    // last transition is carried as the second one, and the builder is told a phrase end is
    // pending.
    if (handOver == 2) {
        m_committed = std::max(m_committed, m_clock);
        p.secondTransition = {m_lastTransition.item, m_lastTransition.duration, m_lastTransition.msb,
                              m_lastTransition.lsb};
        m_builder.SetPhraseEndPending(1);
    }
    SetBuilderTimes();
    const int a = m_builder.ProcessEvent(&p);
    // Cleared after every ProcessEvent, so the phrase-end request covers only this call.
    m_builder.SetPhraseEndPending(0);
    if (a == 0)
        return -1;
    m_committed = BuilderHorizon();
    if (a == 2)
        return DropHandedNote();
    RememberTransition(own, p);
    m_status[pendingSlot] = kFree;
    return 0;
}

// A pending note is first closed off as a connected phrase end, so the builder never receives a
// control while a note is pending.
int CMessageInterpreter::HandToBuilder(CControlEvent& control)
{
    if (Pending() != nullptr && FlushConnected() != 0)
        return -1;
    SetBuilderTimes();
    return m_builder.ProcessEvent(&control) == 0 ? -1 : 0;
}

// Hands the pending note to the builder as a phrase end with no successor, then closes the phrase.
// Returns 0 when nothing is pending, and -1 when the builder answers 0 or EndPhrase does not
// answer 1. The builder's times are in seconds, hence the factor 0.001 on the ms values.
int CMessageInterpreter::FlushPending()
{
    CNoteEvent* p = Pending();
    if (p == nullptr)
        return 0;
    Transition handed;
    // The note's own transition is taken out before it goes, so the builder sees none at a phrase
    // end; handed stays default when the note has none.
    if (p->transition.item != 0) {
        handed = {p->transition.expressionMsb, p->transition.expressionLsb, p->transition.item,
                  p->transition.duration};
        p->transition = CNoteTransitionSetting{};
    }
    p->nextNote = nullptr;
    m_builder.SetHorizon(m_committed * 0.001);
    const double previousCommitted = BuilderPreviousCommitted();
    // Without a pending phrase end, the horizon must not fall behind the builder's previous
    // commitment. m_phraseEnd is raised to it when both m_phraseEnd and m_committed lie before it.
    if (m_builder.syllable.phraseEndPending == 0 && Before(m_phraseEnd, previousCommitted) &&
        Before(m_committed, previousCommitted)) {
        m_phraseEnd = previousCommitted;
        m_builder.SetHorizon(m_phraseEnd * 0.001);
    }
    m_builder.SetClock(m_clock * 0.001);
    const int a = m_builder.ProcessEvent(p);
    if (a == 0)
        return -1;
    m_committed = BuilderHorizon();
    m_builder.SetHorizon(m_committed * 0.001);
    if (m_builder.EndPhrase() != 1)
        return -1;
    m_committed = BuilderHorizon();
    m_phraseEnd = BuilderPreviousCommitted();
    if (a == 2) {
        if (DropHandedNote() != 0)
            return -1;
    } else {
        RememberTransition(handed, *p);
        m_status[(m_noteCount - 1) % kNoteSlots] = kFree;
    }
    m_flushed = true;
    return 0;
}

// Flushes the pending note as a phrase end joined to the last handed note: that note's transition
// becomes the second transition, the commitment rises to the clock, and the phrase-end flag is set
// around FlushPending. Unlike FlushPending, it answers -1 when nothing is pending.
int CMessageInterpreter::FlushConnected()
{
    CNoteEvent* p = Pending();
    if (p == nullptr)
        return -1;
    p->secondTransition = {m_lastTransition.item, m_lastTransition.duration, m_lastTransition.msb,
                           m_lastTransition.lsb};
    if (Before(m_committed, m_clock)) {
        m_committed = m_clock;
        m_builder.SetHorizon(m_clock * 0.001);
    }
    m_builder.SetClock(m_clock * 0.001);
    m_builder.SetPhraseEndPending(1);
    if (FlushPending() != 0)
        return -1;
    m_builder.SetPhraseEndPending(0);
    return 0;
}

// The deadline of the pending note P that arrived at A = P.onset - P.delay: it is handed over as
// a phrase end once no successor can come in time.
int CMessageInterpreter::CheckFlush() const
{
    const CNoteEvent* p = Pending();
    if (p == nullptr)
        return 0;
    const double arrival = p->onset - p->delay;
    // The lead never exceeds the note's delay, so a note with a short delay is due as soon as the
    // clock passes its arrival.
    const double lead = std::min(p->delay, kLead - 2.0 * m_stepMs);
    // Q is the note before P, as m_times records it.
    const double qOnset = m_times.previousOnset;
    const double qEnd = m_times.previousEnd;
    const bool due = Before(p->onset - lead, m_clock);
    if (Before(qOnset, arrival)) {
        // P arrived while Q was sounding: the answer is 2 until 5 ms after Q's end, then 1.
        if (Before(arrival, qEnd))
            return Before(m_clock, qEnd + 5.0) ? 2 : 1;
        return due ? 1 : 0;
    }
    // Q started at or after P arrived. If P is the only note, the answer is 1 once P is due;
    // otherwise it is 2 once Q has begun.
    if (m_noteCount == 1)
        return due ? 1 : 0;
    return Before(qOnset, m_clock) ? 2 : 0;
}

// Answers 2 only in the single step where the time left in the last handed note drops below the
// margin. The clock must also be inside that note and at least two steps past the builder's
// commitment. Answers -1 when the pending note's delay is under kLead, and 0 otherwise. Example
// with a 5 ms step: it fires while left lies in [margin - 5, margin).
int CMessageInterpreter::CheckLateFlush() const
{
    const CNoteEvent* p = Pending();
    if (p == nullptr)
        return 0;
    if (Before(p->delay, kLead))
        return -1;
    const double handedOnset = m_lastHandedOnset;
    const double handedEnd = m_lastHandedEnd;
    const double c = BuilderCommitted();
    const double left = handedEnd - m_clock;
    const double margin = kLead - 2.0 * m_stepMs;
    const bool late = Before(handedOnset, m_clock) && Before(m_clock, handedEnd) && Before(c, m_clock) &&
                      AtOrBefore(2.0 * m_stepMs, m_clock - c) && Before(left, margin) &&
                      AtOrBefore(margin, left + m_stepMs);
    return late ? 2 : 0;
}

// Answers -1 when a note is pending or the builder's previous commitment lies before its current
// one. Otherwise it answers 1 in four cases: the last note's delay is under kLead; the last handed
// note has ended; what remains of that note after c plus two steps fits within the margin; or the
// single step where the time left crosses the margin. It answers 0 before the handed note begins
// and while the clock is within two steps of c.
int CMessageInterpreter::CheckResume() const
{
    if (m_noteCount == 0)
        return 0;
    const uint32_t last = (m_noteCount - 1) % kNoteSlots;
    if (m_status[last] == kPending || Before(BuilderPreviousCommitted(), BuilderCommitted()))
        return -1;
    if (Before(m_slots[last].delay, kLead))
        return 1;
    const double handedOnset = m_lastHandedOnset;
    const double handedEnd = m_lastHandedEnd;
    if (Before(handedEnd, m_clock))
        return 1;
    if (AtOrBefore(m_clock, handedOnset))
        return 0;
    const double c = BuilderCommitted();
    const double margin = kLead - 2.0 * m_stepMs;
    if (AtOrBefore(m_clock, c + 2.0 * m_stepMs))
        return 0;
    if (AtOrBefore(handedEnd - (c + 2.0 * m_stepMs), margin))
        return 1;
    const double left = handedEnd - m_clock;
    if (Before(left, margin) && Before(margin, left + m_stepMs))
        return 1;
    return 0;
}

}  // namespace cx
