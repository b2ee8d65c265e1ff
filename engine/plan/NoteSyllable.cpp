/*
 * Plans one note as a syllable against the note before it. Setup copies the event's onset and
 * duration from milliseconds to seconds and its note number to cents. The check stages then clamp
 * the note's times to the horizon and the previous plan, read language and program from the bank
 * and program curves, and parse the phonemes with the matching voice. Later stages decide whether
 * the note joins the previous one (kConnected) or starts after silence, and they can cut or
 * shorten notes on either side. The stages share start, length, end, horizon, gap, state and
 * timingFromUnits, and most report kGoOn to go on, or kWait or kFail to stop the chain.
 */
#include "engine/plan/NoteSyllable.h"

#include "engine/db/VoiceDbFile.h"
#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/ControlCurveSet.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/PhonemeLookup.h"
#include "engine/plan/PhonemeTiming.h"
#include "engine/plan/SynthEvent.h"
#include "engine/plan/VoiceProgramMap.h"

#include <cmath>
#include <cstring>

namespace cx {

namespace {

// Only kFail and kWait end a chain of stages; kWaitEarly and kBreathFound pass through as if they
// were kGoOn.
bool Stops(int result)
{
    return result == CNoteSyllable::kFail || result == CNoteSyllable::kWait;
}

}  // namespace

// Gives cents relative to note 69, so note 60 gives -900 and note 81 gives 1200.
float NoteCents(int note)
{
    return float(note - 69) * 100.0f;
}

void CNoteSyllable::Reset()
{
    // Restores every value field to its default, then frees the parser and any item list this
    // syllable owns.
    static_cast<CNoteSyllableValues&>(*this) = CNoteSyllableValues{};
    m_parser.reset();
    m_ownItems.reset();
}

int CNoteSyllable::Setup(const CPhonemeDictionary* dict, CVoiceDbFile* db, const CVoiceProgramMap* voices,
                         const CVoiceInfoList* info, const CVoiceProgramMap* expressions, CNoteEvent* noteEvent,
                         CControlCurveSet* curves, const CPhonemeTimingSet* timing, float stepSeconds)
{
    dictionary = dict;
    voiceDb = db;
    voiceMap = voices;
    expressionInfo = info;
    expressionMap = expressions;
    event = noteEvent;
    curveSet = curves;
    timingSet = timing;
    stepDuration = stepSeconds;
    // The pointers above are stored even when the event is missing, so a failed Setup still
    // replaces the old links.
    if (event == nullptr)
        return kFail;
    velocity = event->velocity;
    pitch = NoteCents(event->noteNumber);
    start = givenStart = event->onset * 0.001;
    length = event->duration * 0.001;
    end = start + length;
    timingFromUnits = 1;
    sameFirstPhoneme = 0;
    followingPitch = 0.0f;
    voiceChanged = 0;
    previous = nullptr;
    state = kAfterSilence;
    linkToNext = kSeparate;
    parsedLanguage = -1;
    // Keeps the horizon at setup time; Retime later compares against it and restores it.
    horizonAtSetup = horizon;
    return kGoOn;
}

double CNoteSyllable::PreviousReleaseEnd() const
{
    return previous != nullptr ? previous->end + previous->trailingExtension : 0.0;
}

int CNoteSyllable::Check()
{
    // The stages run in a fixed order: times, then voice, then parsing. Parsing is skipped when
    // this language was already parsed, which AttachPrevious records.
    if (const int r = CheckTimes(); Stops(r))
        return r;
    if (const int r = CheckVoice(); Stops(r))
        return r;
    if (parsedLanguage == int8_t(language))
        return kGoOn;
    const int r = Parse();
    return Stops(r) ? r : kGoOn;
}

int CNoteSyllable::CheckTimes()
{
    // A note that lies wholly before the horizon, or ends where the previous note ends or earlier,
    // waits. Otherwise its start is clamped forward and its length shortened.
    if (start < horizon) {
        if (horizon >= end)
            return kWait;
        start = horizon;
        length = end - horizon;
    }
    if (previous != nullptr && previous->end > start) {
        if (previous->end >= end)
            return kWait;
        start = previous->end;
        length = end - previous->end;
    }
    // span runs from the previous note's end, or from zero when there is none. For example, with
    // end 2.0 and a previous end of 1.2, span is 0.8.
    span = previous != nullptr ? end - previous->end : end;
    return LengthResult();
}

bool CNoteSyllable::VoiceAt(double t, int& bank, int& prog) const
{
    if (curveSet == nullptr || curveSet->curves[kSlotBank] == nullptr || curveSet->curves[kSlotProgram] == nullptr)
        return false;
    // Bank and program are truncated toward zero from the curve values at time t.
    bank = int(std::trunc(curveSet->curves[kSlotBank]->ValueAt(t)));
    prog = int(std::trunc(curveSet->curves[kSlotProgram]->ValueAt(t)));
    return true;
}

int CNoteSyllable::CheckVoice()
{
    int bank = 0, prog = 0;
    if (event == nullptr || !VoiceAt(start, bank, prog))
        return kFail;
    language = uint8_t(bank);
    program = uint8_t(prog);
    // Until the curves show the note's voice change the note waits.
    if (event->bankSelect != bank || event->programChange != prog)
        return kWait;
    return kGoOn;
}

int CNoteSyllable::Parse()
{
    if (timingSet == nullptr)
        return kFail;
    timingTable = timingSet->GetTable(language);
    voiceDb = voiceMap != nullptr ? voiceMap->Find(language, program) : nullptr;
    if (voiceDb == nullptr || event == nullptr) {
        m_parser.reset();
        return kFail;
    }
    m_parser = std::make_unique<CPhonemeStringParser>(dictionary, language);
    // The parser result 1 is a hard failure and any other nonzero result waits; the parser is
    // dropped in both cases, so a later Check parses again.
    const int parsed = m_parser->Parse(event->phonemes);
    if (parsed != 0) {
        m_parser.reset();
        return parsed == 1 ? kFail : kWait;
    }
    m_parser->SetVoiceDb(voiceDb);
    // Parsing succeeds if the nucleus timbre is in the voice, or if a substitute nucleus is found
    // (result 0).
    if (m_parser->CheckNucleusTimbre() || m_parser->SubstituteNucleus() == 0)
        return kGoOn;
    m_parser.reset();
    return kFail;
}

int CNoteSyllable::AttachPrevious(CNotePlan* plan)
{
    previous = plan;
    if (const int r = Check(); Stops(r))
        return r;
    ComputeGap();
    // span is checked after the gap is computed; a span of zero or less means nothing is left of
    // the note.
    if (span <= 0.0)
        return kFail;
    parsedLanguage = int8_t(language);
    return kGoOn;
}

int CNoteSyllable::ComputeGap()
{
    const double b = PreviousReleaseEnd();
    // gap changes only when the horizon lies between the previous release end and this start;
    // otherwise the old value is kept.
    if (b <= horizon && horizon <= start)
        gap = horizon - b;
    return kGoOn;
}

int CNoteSyllable::MoveStartTo(double t)
{
    start = t;
    length = end - t;
    return Check();
}

int CNoteSyllable::Release(bool always)
{
    const double e = PreviousReleaseEnd();
    // Release touches previous without a null test, so callers must check it first.
    if (e > start) {
        if (const int r = MoveStartTo(e); Stops(r))
            return r;
    } else if (!always) {
        return kGoOn;
    }
    // Once the start has moved, the previous note is cut loose and the horizon becomes its release
    // end. ComputeGap then usually gives a gap of zero, and the previous pitch is pinned at the
    // previous note's end.
    previous->linkToNext = kSeparate;
    horizon = e;
    ComputeGap();
    timingFromUnits = 0;
    state = kAfterSilence;
    if (curveSet == nullptr)
        return kFail;
    curveSet->InsertPoint(kSlotPreviousPitch, previous->end, previous->pitch);
    return kGoOn;
}

int CNoteSyllable::AlignToPrevious()
{
    return previous == nullptr ? kGoOn : Release(false);
}

int CNoteSyllable::BreakFromPrevious()
{
    return previous == nullptr ? kFail : Release(true);
}

int CNoteSyllable::JoinAtPreviousEnd()
{
    // Needs previous to be set.
    if (const int r = MoveStartTo(previous->end); Stops(r))
        return r;
    state = kConnected;
    timingFromUnits = 1;
    return kGoOn;
}

int CNoteSyllable::Settle()
{
    if (previous != nullptr && previous->nucleusEnd > horizon) {
        const double d = start - previous->end;
        // Here start is at or after previous->end because of CheckTimes, so d is the silence
        // between the notes. A silence up to kLegatoGap is closed by snapping the start back.
        if (d <= kLegatoGap) {
            if (d != 0.0) {
                start = previous->end;
                length = end - start;
                if (length <= 0.0)
                    return kWait;
                if (const int r = Check(); Stops(r))
                    return r;
            }
            state = kConnected;
            // When the horizon is exactly at the start, the note is released from the previous one
            // instead of joined to it.
            if (horizon < start) {
                timingFromUnits = 1;
                return kGoOn;
            }
            if (horizon > start)
                return kFail;
            const int r = AlignToPrevious();
            return Stops(r) ? r : kGoOn;
        }
        if (const int r = AlignToPrevious(); Stops(r))
            return r;
    } else if (previous != nullptr) {
        if (const int r = AlignToPrevious(); Stops(r))
            return r;
        if (start < previous->end)
            return kFail;
    }
    // After silence.
    if (previous != nullptr && previous->nucleusEnd > horizon && PreviousReleaseEnd() > start)
        return JoinAtPreviousEnd();
    // x is how far the start is from where silence after the previous release ends. For example, a
    // release end of 1.1, a gap of 0.05 and a start of 1.15 give x = 0, which lies within
    // tolerance.
    const double x = start - (previous != nullptr ? PreviousReleaseEnd() + gap : gap);
    if (std::fabs(x) <= kTimeTolerance) {
        timingFromUnits = 0;
        return kGoOn;
    }
    // kWaitEarly means the note starts too early for the expected silence, or before the horizon.
    if (x < -kTimeTolerance || horizon > start)
        return kWaitEarly;
    timingFromUnits = horizon < start ? 1 : 0;
    return kGoOn;
}

int CNoteSyllable::Retime()
{
    // Joins the previous note at its end as a connected note, with the horizon as set up.
    auto joinBack = [this] {
        start = previous->end;
        length = end - start;
        state = kConnected;
        horizon = horizonAtSetup;
        // A restored horizon at or past the new start leaves no room for the join.
        if (horizonAtSetup >= start)
            return kFail;
        if (const int r = Check(); Stops(r))
            return r;
        timingFromUnits = 1;
        return kGoOn;
    };
    // A connected note passes Retime once when timingFromUnits is 1, clearing the flag; any
    // further pass waits.
    if (state == kConnected) {
        if (timingFromUnits != 1)
            return kWait;
        timingFromUnits = 0;
        return kGoOn;
    }
    if (state != kAfterSilence)
        return kGoOn;
    // Closeness uses the event's own onset (givenStart), not the clamped start.
    const bool closeToPrevious = previous != nullptr && givenStart - previous->end <= kLegatoGap;
    if (timingFromUnits == 1) {
        if (previous == nullptr) {
            horizon = start;
        } else if (previous->nucleusEnd <= horizonAtSetup) {
            if (const int r = MoveStartTo(previous->end); Stops(r))
                return r;
        } else if (closeToPrevious) {
            return joinBack();
        } else if (const int r = Check(); Stops(r)) {
            return r;
        }
        ComputeGap();
        timingFromUnits = 0;
        return kGoOn;
    }
    // Without timing from units, only a previous nucleus that outlasts the setup horizon with a
    // close onset lets the note join back; otherwise it waits.
    if (previous == nullptr || previous->nucleusEnd <= horizonAtSetup || !closeToPrevious)
        return kWait;
    return joinBack();
}

int CNoteSyllable::CheckVoiceChange()
{
    voiceChanged = 0;
    // A connected note whose language or program differs from the previous note's is split from
    // it.
    if (state == kConnected && previous != nullptr &&
        (previous->language != language || previous->program != program))
        voiceChanged = 1;
    if (voiceChanged && BreakFromPrevious() != kGoOn)
        return kFail;
    return LengthResult();
}

int CNoteSyllable::CheckOverlap()
{
    // A connected note is split when the previous nucleus has ended by the current clock.
    if (state == kConnected && previous != nullptr && previous->nucleusEnd <= clock && BreakFromPrevious() != kGoOn)
        return kFail;
    return LengthResult();
}

int CNoteSyllable::BreathIndex(int lang) const
{
    // Only languages 0 and 1 have a breath phoneme; any other language makes the breath checks
    // fail.
    if (lang != 0 && lang != 1)
        return -1;
    return SmallPhonemeIndex(dictionary, kBreathNames[lang]);
}

int CNoteSyllable::HasBreath() const
{
    const int breath = BreathIndex(language);
    if (breath < 0)
        return kFail;
    if (m_parser == nullptr)
        return kGoOn;
    // Only nucleus items are compared with the breath phoneme.
    for (const CPhonemeItem* item = m_parser->Items().First(); item != nullptr; item = item->Next())
        if (item->role == CPhonemeItem::kNucleus && SmallPhonemeIndex(dictionary, item->Name()) == breath)
            return kBreathFound;
    return kGoOn;
}

int CNoteSyllable::PrevEndsWithBreath() const
{
    if (BreathIndex(language) < 0)
        return kFail;
    if (previous == nullptr)
        return kGoOn;
    const int breath = BreathIndex(previous->language);
    if (breath < 0)
        return kFail;
    if (const CPhonemeItemList* items = previous->PhonemeItems())
        for (const CPhonemeItem* item = items->First(); item != nullptr; item = item->Next())
            if (item->role == CPhonemeItem::kPreviousNucleus && SmallPhonemeIndex(dictionary, item->Name()) == breath)
                return kBreathFound;
    return kGoOn;
}

int CNoteSyllable::CheckBreath()
{
    const int a = HasBreath();
    if (a == kFail)
        return kFail;
    const int b = PrevEndsWithBreath();
    if (b == kFail)
        return kFail;
    // A breath never joins a legato line.
    if ((a == kBreathFound || b == kBreathFound) && BreakFromPrevious() != kGoOn)
        return kFail;
    return LengthResult();
}

int CNoteSyllable::HoldPreviousPitch()
{
    if (previous != nullptr && curveSet != nullptr && previous->nucleusEnd > horizon)
        curveSet->InsertPoint(kSlotPreviousPitch, previous->end, previous->pitch);
    return kGoOn;
}

int CNoteSyllable::JoinPreviousRelease()
{
    if (previous == nullptr || event == nullptr)
        return kFail;
    const CNoteTransitionSetting& second = event->secondTransition;
    previous->transitionMsb = second.expressionMsb;
    previous->transitionLsb = second.expressionLsb;
    previous->transitionItem = second.item;
    previous->transitionDuration = second.duration;
    // With no explicit transition item, this note's first non-silent item must be a nucleus or
    // consonant. If it is the same nucleus the previous note ends on, the previous note is marked
    // so that the same vowel carries across at this note's pitch.
    if (second.item == 0) {
        const CPhonemeItemList* items = previous->PhonemeItems();
        if (items == nullptr || items->Last() == nullptr || m_parser == nullptr)
            return kFail;
        const CPhonemeItem* own = m_parser->Items().First();
        while (own != nullptr && own->role == CPhonemeItem::kSilence)
            own = own->Next();
        if (own == nullptr || (own->role != CPhonemeItem::kNucleus && own->role != CPhonemeItem::kConsonant))
            return kFail;
        const CPhonemeItem* last = items->Last();
        if (last->role == CPhonemeItem::kPreviousNucleus && own->role == CPhonemeItem::kNucleus &&
            std::strcmp(last->Name(), own->Name()) == 0) {
            previous->sameFirstPhoneme = 1;
            previous->followingPitch = NoteCents(event->noteNumber);
        }
    }
    if (curveSet == nullptr || curveSet->curves[kSlotPreviousPitch] == nullptr)
        return kFail;
    // The previous-pitch curve is cut after the previous nucleus end. If that nucleus ended before
    // the horizon, the cut is at the previous note's end.
    const double t = previous->nucleusEnd < horizon ? previous->end : previous->nucleusEnd;
    curveSet->curves[kSlotPreviousPitch]->RemoveAfter(t);
    return kGoOn;
}

int CNoteSyllable::LookAhead()
{
    if (event == nullptr || event->nextNote == nullptr)
        return kGoOn;
    CNoteEvent& next = *event->nextNote;
    const double n = next.onset * 0.001;
    // A next note starting at or before this start cannot be planned around.
    if (n <= start)
        return kFail;
    const double d = n - end;
    if (d <= kLegatoGap) {
        linkToNext = kConnected;
        // A negative d means the notes overlap, so this note is shortened to the next onset, and
        // the event's duration in milliseconds is rewritten to match.
        if (d < 0.0) {
            // The following note overlaps: this one ends where it begins.
            end = n;
            length = n - start;
            event->duration = length * 1000.0;
            span = previous != nullptr ? end - previous->end : end;
            if (length <= 0.0)
                return kWait;
        }
    } else {
        linkToNext = kSeparate;
    }
    const int breath = HasBreath();
    if (breath == kFail)
        return kFail;
    if (breath == kBreathFound)
        linkToNext = kSeparate;
    // The next note is parsed only for a legato link without an explicit transition item, to
    // compare first and last phonemes.
    if (linkToNext == kSeparate || event->transition.item != 0)
        return kGoOn;

    int bank = 0, prog = 0;
    CVoiceDbFile* db = nullptr;
    if (VoiceAt(n, bank, prog) && voiceMap != nullptr)
        db = voiceMap->Find(bank, prog);
    if (db == nullptr || bank < 0 || bank > 255)
        return kFail;
    // The next note is parsed with the dictionary of the voice its own curves select at its onset,
    // not this note's dictionary.
    CPhonemeStringParser following(db->Dictionary(), uint8_t(bank));
    const int parsed = following.Parse(next.phonemes);
    if (parsed == 1)
        return kFail;
    if (parsed != 0) {
        linkToNext = kSeparate;
        return kGoOn;
    }
    following.SetVoiceDb(db);
    if (!following.CheckNucleusTimbre()) {
        if (following.SubstituteNucleus() != 0)
            return kFail;
        // When the next note needed a substitute nucleus, its phonemes are rewritten in order,
        // stopping at the first empty name.
        int index = 0;
        for (const CPhonemeItem* item = following.Items().First(); item != nullptr && item->Name()[0] != '\0';
             item = item->Next(), ++index)
            next.SetPhoneme(index, item->Name(), item->consonantAdvancement);
    }
    const CPhonemeItem* last = m_parser != nullptr ? m_parser->Items().Last() : nullptr;
    const CPhonemeItem* first = following.Items().First();
    // A shared nucleus at the boundary records the next note's pitch in cents as followingPitch.
    if (last != nullptr && first != nullptr && last->role == CPhonemeItem::kNucleus &&
        first->role == CPhonemeItem::kNucleus && std::strcmp(last->Name(), first->Name()) == 0) {
        sameFirstPhoneme = 1;
        followingPitch = NoteCents(next.noteNumber);
    }
    return kGoOn;
}

CPhonemeItemList* CNoteSyllable::NewItemList()
{
    // Any list from an earlier call is freed; the returned pointer stays valid until the next call
    // or Reset.
    m_ownItems = std::make_unique<CPhonemeItemList>();
    return m_ownItems.get();
}

}  // namespace cx
