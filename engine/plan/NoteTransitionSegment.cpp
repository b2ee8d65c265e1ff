/*
 * Plans the expression units around one note and turns them into segment records. Plan first runs
 * LoadLengths, which keys the attack, release and both transitions on pitches and reads their
 * scaled lengths from the database. It then places them either after silence, against the phonetic
 * units, or legato, splitting the incoming transition with the previous note's tail. Next it caps
 * how far they overhang the note and shrinks them through Squeeze and FitIncoming when the body or
 * the previous tail goes negative. BuildRecords then turns the lengths and starts that Plan left
 * in the public members into records and queues them, so Plan must run first.
 */
#include "engine/plan/NoteTransitionSegment.h"

#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/ExpressionFetch.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/PhoneticTimeline.h"
#include "engine/plan/SynthEvent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cx {

namespace {

// Seconds; with half the note's length, this bounds how far the attack or half the incoming
// transition may reach into the note.
constexpr double kLongestOverhang = 0.3;

// Clamps to the seven-bit range, so 200 behaves as 127 and -5 as 0.
double SevenBit(int v)
{
    return std::clamp(v, 0, 127);
}

// The length of an entry's default "EpR" region.
double EntryLength(CDbEntryChunk* entry)
{
    // A missing entry or region yields 0, which FetchLength treats as "no entry" and answers by
    // clearing the member's item number.
    if (entry == nullptr)
        return 0.0;
    const std::unique_ptr<CSmsRegion> region = entry->ReadEpRRegion(0);
    return region != nullptr ? region->Length() : 0.0;
}

// The length of the entry a fetch picked: the second one from a weight of 0.5 on.
double PickedLength(const DbEntryPick& pick)
{
    // For example, weight 0.5 with both entries present measures b; weight 0.4, or a null b,
    // measures a.
    return EntryLength(pick.b != nullptr && pick.weight >= 0.5f ? pick.b : pick.a);
}

void SetMember(CDBEntryRef& member, int32_t bank, int32_t program, int32_t item, float key1, float key2)
{
    member.bankSelect = bank;
    member.programChange = program;
    member.itemNumber = item;
    member.key1 = key1;
    member.key2 = key2;
}

}  // namespace

// 10^((v-64)/64) rounded to six decimals: v=64 gives 1, v=0 gives 0.1, v=127 about 9.65.
double LengthMultiplier(int v)
{
    return std::round(std::pow(10.0, (SevenBit(v) - 64.0) / 64.0) * 1e6) / 1e6;
}

double AttackOffset(int v)
{
    // Ten cents per step from 64, less 100: v=64 gives -100; v=0 (-740) and v=127 (530) clamp to
    // -500 and 500.
    return std::clamp(10.0 * (SevenBit(v) - 64.0) - 100.0, -500.0, 500.0);
}

double ReleaseOffset(int v)
{
    // As AttackOffset but less 50: v=64 gives -50, v=127 gives 580, clamped to 500.
    return std::clamp(10.0 * (SevenBit(v) - 64.0) - 50.0, -500.0, 500.0);
}

// Each member gets a fixed kind that FetchLength switches on; only attack, release and the two
// transitions are fetched, so only they get a style name.
CNoteTransitionSegment::CNoteTransitionSegment(CNoteSyllable* syllable, CPhoneticTimeline* timeline)
    : m_syllable(syllable), m_timeline(timeline)
{
    leadGap.SetKind(0);
    attack.SetKind(CDBEntryRef::kKindAttack);
    attack.SetStyleName("normal");
    body.SetKind(7);
    release.SetKind(CDBEntryRef::kKindRelease);
    release.SetStyleName("normal");
    incoming.SetKind(CDBEntryRef::kKindNoteToNote);
    incoming.SetStyleName("normal");
    outgoing.SetKind(CDBEntryRef::kKindNoteToNote);
    previousTail.SetKind(8);
}

double CNoteTransitionSegment::FetchLength(CDBEntryRef* member, uint8_t phoneme)
{
    // Attack entries are looked up by key2, the note's own pitch; release entries by key1, also
    // the note's pitch; transitions by both ends. Any other kind answers -1, and a failed fetch
    // answers 0.
    const double length =
        FetchExpressionLength(m_syllable, member, phoneme, [member](CVoiceDbFile& db, const char* style, uint8_t p) {
            DbEntryPick pick;
            int r = 1;
            switch (member->kind) {
            case CDBEntryRef::kKindAttack:
                r = db.FetchNoteAttack(style, p, member->key2, pick);
                break;
            case CDBEntryRef::kKindRelease:
                r = db.FetchNoteRelease(style, p, member->key1, pick);
                break;
            case CDBEntryRef::kKindNoteToNote:
                r = db.FetchNoteToNote(style, p, member->key1, member->key2, pick);
                break;
            default:
                return -1.0;
            }
            return r == 0 ? PickedLength(pick) : 0.0;
        });
    if (length == 0.0)
        member->itemNumber = 0;
    return length;
}

int CNoteTransitionSegment::LoadLengths()
{
    // Missing inputs fail the plan.
    if (m_syllable == nullptr || m_timeline == nullptr || m_timeline->Units() == nullptr ||
        m_syllable->event == nullptr)
        return 0;
    CNoteSyllable& syl = *m_syllable;
    CNoteEvent& e = *syl.event;
    const CNotePlan* p = syl.previous;
    const float pitch = syl.pitch;
    // The incoming transition exists only when sung connected to a previous note that named a
    // transition item.
    const bool withIncoming = p != nullptr && syl.state == CNoteSyllable::kConnected && p->transitionItem != 0;
    if (e.nextNote != nullptr && e.transition.item != 0 && syl.linkToNext != CNoteSyllable::kConnected)
        e.transition.item = 0;  // a transition into a note sung apart is dropped
    const bool withOutgoing = e.nextNote != nullptr && e.transition.item != 0;
    uint8_t nucleus = kNoPhonemeIndex, carried = kNoPhonemeIndex;
    // Attack, release and the outgoing transition are fetched on the nucleus phoneme; a failed
    // lookup, or no phoneme, fails the plan.
    if ((e.attack.item != 0 || e.release.item != 0 || withOutgoing) &&
        (m_timeline->Units()->GetKind1Phoneme(nucleus) != 0 || nucleus == kNoPhonemeIndex))
        return 0;
    // The incoming transition is fetched on the carried phoneme instead.
    if (withIncoming && (m_timeline->Units()->GetKind2Phoneme(carried) != 0 || carried == kNoPhonemeIndex))
        return 0;

    // Fetches a member when its item is set: its length times the multiplier, else 0 and "normal".
    auto load = [this](CDBEntryRef& member, bool wanted, uint8_t phoneme, int lengthByte) {
        member.length = 0.0;
        if (!wanted) {
            member.SetStyleName("normal");
            return true;
        }
        const double length = FetchLength(&member, phoneme);
        // Only -1 fails; a length of 0 just leaves the member empty.
        if (length < 0.0)
            return false;
        member.length = length * LengthMultiplier(lengthByte);
        return true;
    };
    // The attack slides from pitch plus its offset up to the pitch; the release leaves the pitch
    // toward pitch plus its offset.
    SetMember(attack, e.attack.expressionMsb, e.attack.expressionLsb, e.attack.item,
              float(pitch + AttackOffset(e.attack.depth)), pitch);
    SetMember(release, e.release.expressionMsb, e.release.expressionLsb, e.release.item, pitch,
              float(pitch + ReleaseOffset(e.release.depth)));
    if (withIncoming)
        SetMember(incoming, p->transitionMsb, p->transitionLsb, p->transitionItem, p->pitch, pitch);
    if (withOutgoing)
        SetMember(outgoing, e.transition.expressionMsb, e.transition.expressionLsb, e.transition.item, pitch,
                  NoteCents(e.nextNote->noteNumber));
    // For the absent incoming transition, 64 would give multiplier 1, but load skips unwanted
    // members anyway.
    if (!load(attack, e.attack.item != 0, nucleus, e.attack.duration) ||
        !load(release, e.release.item != 0, nucleus, e.release.duration) ||
        !load(incoming, withIncoming, carried, withIncoming ? p->transitionDuration : 64) ||
        !load(outgoing, withOutgoing, nucleus, e.transition.duration))
        return 0;
    // A release never exceeds the note itself.
    release.length = std::min(release.length, syl.length);
    return 1;
}

CDBEntryRef& CNoteTransitionSegment::Ending()
{
    return outgoing.length > 0.0 && release.length == 0.0 ? outgoing : release;
}

void CNoteTransitionSegment::PlaceAfterSilence()
{
    const CNoteSyllable& syl = *m_syllable;
    double leadSum = 0.0;
    const CPhoneticUnit* anchor = nullptr;
    // The anchor is the unit whose successor is unflagged on both sides or is a flagged nucleus;
    // the totals of units before it add up to leadSum.
    for (const CPhoneticUnit* u = m_timeline->Units()->First(); u != nullptr; u = u->Next()) {
        const CPhoneticUnit* w = u->Next();
        if (w == nullptr)
            break;
        const bool bothUnflagged = w->firstUnflagged == 1 && w->secondUnflagged == 1;
        const bool flaggedNucleus = w->firstUnflagged == 0 && w->secondUnflagged == 0 && w->kind == kUnitNucleus;
        if (bothUnflagged || flaggedNucleus) {
            anchor = u;
            break;
        }
        leadSum += u->total;
    }
    // With no anchor, every member keeps its loaded value.
    if (anchor == nullptr)
        return;
    double uF = 0.0, uS = 0.0, uT = 0.0;
    anchor->GetSpan(&uF, &uS, &uT);
    const CNotePlan* p = syl.previous;
    previousOffset = (p != nullptr ? p->trailingExtension : 0.0) + syl.gap;
    // For example, leadSum 0.1, previous offset 0.02 and uF 0.05 give a lead gap of 0.17.
    leadGap.length = leadSum + previousOffset + uF;
    const bool fromUnits = syl.timingFromUnits == 1;
    if (anchor->kind == kUnitIntoNucleus) {
        attack.start = fromUnits ? syl.start : leadSum + uF + syl.start;
    } else {
        double passed = 0.0;
        const CPhoneticUnit* w = anchor->Next();
        // Sums the units between the anchor and the next unit into the nucleus; when none follows,
        // attack.start stays as it was.
        for (; w != nullptr && w->kind != kUnitIntoNucleus; w = w->Next())
            passed += w->total;
        if (w != nullptr) {
            double wF = 0.0, wS = 0.0, wT = 0.0;
            w->GetSpan(&wF, &wS, &wT);
            attack.start = fromUnits ? syl.start - (passed + uS + wF) : leadSum + uF + syl.start;
        }
    }
    body.length = syl.span - (release.length + attack.length + leadGap.length);
}

bool CNoteTransitionSegment::PlaceLegato()
{
    const CNotePlan* p = m_syllable->previous;
    if (p == nullptr || p->nucleusSpan < 0.0)
        return false;
    // The incoming transition straddles the note boundary: half is taken from the previous note's
    // nucleus, half from this body. For example, nucleus 0.4 and incoming 0.2 leave a tail of 0.3.
    previousTail.length = p->nucleusSpan - incoming.length / 2.0;
    body.length = m_syllable->span - (release.length + incoming.length / 2.0);
    return true;
}

double CNoteTransitionSegment::ScanLength() const
{
    // Skips units flagged on both sides; the first other unit must be unflagged on its second
    // side, or there is no room at all.
    const CPhoneticUnit* u = m_timeline->Units()->First();
    while (u != nullptr && u->firstUnflagged == 0 && u->secondUnflagged == 0)
        u = u->Next();
    if (u == nullptr || u->secondUnflagged != 1)
        return 0.0;
    double length = u->firstUnflagged == 1 ? u->total : u->second;
    for (u = u->Next(); u != nullptr; u = u->Next()) {
        // The unit into the last counts only its first part, ending the scan.
        if (u->kind == kUnitIntoLast)
            return length + u->first;
        length += u->total;
    }
    return length;
}

bool CNoteTransitionSegment::Absorb(CDBEntryRef& x, CDBEntryRef& y)
{
    const double step = m_syllable->stepDuration;
    double& b = body.length;
    // A body of zero, or at least one step long either way, is left alone.
    if (b == 0.0 || b >= step || b <= -step)
        return true;
    // A small positive body needs a member longer than itself; a small negative one a member
    // more than a tenth of it long.
    const double need = b > 0.0 ? b : -0.1 * b;
    CDBEntryRef* taker = x.length > 0.0 && x.length > need ? &x : y.length > 0.0 && y.length > need ? &y : nullptr;
    if (taker == nullptr)
        return false;
    // For example, step 0.005 and body -0.002 need a member longer than 0.0002; an attack of 0.1
    // becomes 0.098 and the body 0.
    taker->length += b;
    b = 0.0;
    return true;
}

bool CNoteTransitionSegment::Squeeze()
{
    const CNoteSyllable& syl = *m_syllable;
    double& a = attack.length;
    double& r = release.length;
    double& i = incoming.length;
    double& o = outgoing.length;
    // Negative members, or a note ending with both a release and a transition, cannot be squeezed.
    if (r < 0.0 || o < 0.0 || a < 0.0 || i < 0.0 || (r > 0.0 && o > 0.0))
        return false;
    const bool endsWithTransition = o > 0.0 && r == 0.0;
    CDBEntryRef* x = nullptr;
    if (syl.state == CNoteSyllable::kAfterSilence) {
        const double l = ScanLength();
        if (a == 0.0) {
            if (endsWithTransition) {
                // Only half of the outgoing transition lies inside the note, so twice the room
                // fills it.
                o = 2.0 * l;
                body.length = syl.span - leadGap.length;
            } else {
                if (r != 0.0)
                    r = l;
                body.length = syl.span - (r + leadGap.length);
            }
            x = &leadGap;
        } else {
            const double s = endsWithTransition ? o / 2.0 + a : r + a;
            if (s == 0.0)
                return false;
            // Attack and ending are scaled so that together they fill l: a=0.2, r=0.1, l=0.15
            // gives s=0.3, a=0.1, r=0.05.
            a = a * l / s;
            if (endsWithTransition) {
                o = o * l / s;
                body.length = syl.span - (leadGap.length + a);
            } else {
                r = r * l / s;
                body.length = syl.span - (leadGap.length + a + r);
            }
            x = &attack;
        }
    } else {
        const double l = syl.length;
        const double s = endsWithTransition ? (i + o) / 2.0 : r + i / 2.0;
        if (s == 0.0 || syl.previous == nullptr)
            return false;
        // Connected notes scale the incoming half and the ending to the note's length instead,
        // then recompute the previous tail.
        i = i * l / s;
        if (endsWithTransition) {
            o = o * l / s;
            body.length = syl.span - i / 2.0;
        } else {
            r = r * l / s;
            body.length = syl.span - (i / 2.0 + r);
        }
        previousTail.length = syl.previous->nucleusSpan - i / 2.0;
        x = &incoming;
    }
    if (!Absorb(*x, endsWithTransition ? outgoing : release))
        return false;
    // A body between zero and one step remains unusable.
    return !(body.length < 0.0 || (body.length > 0.0 && body.length < syl.stepDuration));
}

bool CNoteTransitionSegment::FitIncoming()
{
    const CNoteSyllable& syl = *m_syllable;
    const CNotePlan* p = syl.previous;
    if (p == nullptr)
        return false;
    const double t = p->nucleusSpan;
    double& i = incoming.length;
    if (!syl.phraseEndPending) {
        // A nonzero incoming transition grows to twice the previous nucleus, so that the tail
        // becomes exactly 0.
        i = i == 0.0 ? 0.0 : 2.0 * t;
        previousTail.length = t - i / 2.0;
    } else {
        const double room = std::min(p->end - syl.clock, t);
        // With a phrase end pending, half the transition may use only the room left: t=0.1, i=0.4,
        // room 0.1 gives i=0.2 and a tail of 0.
        if (room < i / 2.0) {
            i = i * room / (i / 2.0);
            previousTail.length = t - room;
        }
    }
    const bool endsWithTransition = outgoing.length > 0.0 && release.length == 0.0;
    body.length = endsWithTransition ? syl.span - i / 2.0 : syl.span - (i / 2.0 + release.length);
    // A tail short by less than one step is rounded to zero rather than failing.
    if (previousTail.length < 0.0 && previousTail.length > -syl.stepDuration)
        previousTail.length = 0.0;
    return previousTail.length >= 0.0;
}

int CNoteTransitionSegment::Plan()
{
    if (!LoadLengths())
        return 0;
    CNoteSyllable& syl = *m_syllable;
    const bool afterSilence = syl.state == CNoteSyllable::kAfterSilence;
    if (afterSilence)
        PlaceAfterSilence();
    else if (!PlaceLegato())
        return 0;
    // For example, a note of 0.4 s gives a limit of 0.2.
    const double limit = std::min(syl.length / 2.0, kLongestOverhang);
    if (afterSilence) {
        const double d = attack.start + attack.length - syl.start;
        if (d > limit) {
            attack.length -= d - limit;
            body.length += d - limit;
        }
    } else if (incoming.length / 2.0 > limit) {
        // Incoming 0.6 with limit 0.2 loses 0.2: incoming becomes 0.4, and body and tail gain 0.1
        // each.
        const double lost = incoming.length - 2.0 * limit;
        incoming.length = 2.0 * limit;
        body.length += lost / 2.0;
        previousTail.length += lost / 2.0;
    }
    // Squeeze and FitIncoming run only when a length has gone negative.
    if (body.length < 0.0 && !Squeeze())
        return 0;
    if (previousTail.length < 0.0 && !FitIncoming())
        return 0;
    if (!syl.phraseEndPending) {
        if (previousTail.length < 0.0 && !FitIncoming())
            return 0;
    } else if (syl.previous != nullptr) {
        // The incoming transition must also fit the room the previous note still has before its
        // end.
        const double room = std::min(syl.previous->end - syl.clock, syl.previous->nucleusSpan);
        if (room < incoming.length / 2.0 && !FitIncoming())
            return 0;
        if (previousTail.length < 0.0)
            return 0;
    }
    return 1;
}

int CNoteTransitionSegment::BuildRecords()
{
    using R = CSegmentRecordSet;
    // Clears the records of an earlier call, so that none of them remain.
    m_records.ResetAll();
    const CNoteSyllable& syl = *m_syllable;
    // timesA holds the end, the start and again the end of the record.
    auto fill = [](CSegmentRecord& record, const CDBEntryRef& member, double start) {
        record.length = member.length;
        record.start = start;
        record.key1 = member.key1;
        record.key2 = member.key2;
        record.timesA[0] = start + member.length;
        record.timesA[1] = start;
        record.timesA[2] = start + member.length;
    };
    const bool afterSilence = syl.state == CNoteSyllable::kAfterSilence;
    if (afterSilence) {
        fill(m_records[R::kAttack], attack, attack.start);
        CSegmentRecord& lead = m_records[R::kLeadGap];
        lead.length = leadGap.length;
        lead.timesA[0] = attack.start;
        lead.start = attack.start - leadGap.length;
    } else {
        CSegmentRecord& in = m_records[R::kNoteToNote];
        // The note-to-note record is centred on the note's start; the previous tail ends where it
        // begins.
        fill(in, incoming, syl.start - incoming.length / 2.0);
        CSegmentRecord& tail = m_records[R::kPreviousTail];
        tail.length = previousTail.length;
        tail.timesA[0] = in.start;
        tail.start = in.start - previousTail.length;
        tail.key1 = tail.key2 = syl.previous != nullptr ? syl.previous->pitch : CDBEntryRef::kNoKey;
    }
    // Release and body records are written only before silence; a note linked to the next one
    // leaves them unset here.
    const bool silenceFollows = syl.linkToNext == CNoteSyllable::kSeparate;
    if (silenceFollows) {
        CSegmentRecord& rel = m_records[R::kRelease];
        fill(rel, release, syl.end - release.length);
        rel.timesA[0] = syl.end;
        rel.timesA[2] = syl.end;
        CSegmentRecord& b = m_records[R::kBody];
        b.length = body.length;
        b.timesA[0] = rel.start;
        b.start = rel.start - body.length;
        b.key1 = b.key2 = syl.pitch;
    }
    // A nonzero result from the queue fails the build.
    if (m_records.QueueRecords(afterSilence, silenceFollows, m_queue, 1) != 0)
        return 0;
    return 1;
}

}  // namespace cx
