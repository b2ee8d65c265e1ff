// The score builder's per-note upkeep of its three segment lists: the provisional tail that a
// note after silence cuts, the parts of the previous note that a legato note re-times, and the
// fixed marks of the unit segments up to the horizon.
#include "engine/plan/NoteTransitionSegment.h"
#include "engine/plan/PhoneticTimeline.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/TrackScoreBuilder.h"
#include "engine/plan/VibratoSegment.h"

#include <algorithm>

namespace cx {

namespace {

const char* StyleOf(const CDBEntryRef& ref)
{
    return ref.StyleName() ? ref.StyleName()->c_str() : nullptr;
}

int32_t PartKind(const CSegmentNode* segment)
{
    return static_cast<const CEntrySegment*>(segment)->partKind;
}

}  // namespace

// Marks every unit segment from the one at the horizon back to the head as fixed. When no segment
// is found there, the tail stands in only if it ends at or before the horizon. A tail that runs
// past the horizon without being found fails.
int CTrackScoreBuilder::Step()
{
    CSegmentNode* s = units.FindAt(horizon);
    if (s == nullptr) {
        CSegmentNode* tail = units.Tail();
        if (tail == nullptr || tail->End() > horizon)
            return kFail;
        s = tail;
    }
    const CSegmentNode* tail = units.Tail();
    // Two kinds of segment stay unfixed: the provisional tail, and a nucleus that has a
    // predecessor, because a legato successor may still re-time it through DropOpenUnits and
    // TakeOverTail. A nucleus at the head has no predecessor and is fixed.
    for (; s != nullptr; s = s->Previous()) {
        const bool openTail = s == tail && (s->flags & kProvisional) != 0;
        const bool carried = (s->flags & kNucleus) != 0 && s->Previous() != nullptr;
        if (!openTail && !carried)
            s->fixed = 1;
    }
    return kDone;
}

int CTrackScoreBuilder::BuildTimeline(int32_t& previousSlot)
{
    // Each call replaces the previous note's timeline, so the transition and vibrato plans made
    // afterwards read this note's timeline.
    m_timeline = std::make_unique<CPhoneticTimeline>(&syllable);
    const int scheduled = m_timeline->Schedule();
    // Schedule reporting not-yet becomes kWait, so the caller can retry the note later instead of
    // treating it as a failure.
    if (scheduled == CPhoneticTimeline::kNotYet)
        return kWait;
    if (scheduled != CPhoneticTimeline::kScheduled || m_timeline->BuildRecords() == 0 || FillNoteWindows() != kDone)
        return kFail;
    if (readyCount < 0)
        return kFail;
    // The ring slot of the note planned last: readyCount 5 gives (5-1)%4 = 0, and readyCount 0
    // gives -1, meaning no previous plan.
    previousSlot = readyCount > 0 ? (readyCount - 1) % kPlanRing : -1;
    return kDone;
}

int CTrackScoreBuilder::FillNoteWindows()
{
    // Only the three note parameter windows are refilled per note. Each window is reset to its
    // slot first, and any nonzero result from the timeline fails the note.
    for (int32_t slot : {kSlotNoteLevel, kSlotNoteNoise, kSlotNoteBrightness}) {
        CParamWindow& window = windows[size_t(slot)];
        window.Reset(slot);
        if (m_timeline->FillParamWindow(window) != 0)
            return kFail;
    }
    return kDone;
}

int CTrackScoreBuilder::IsTailProvisional(const CSegmentList& list)
{
    return list.Tail() != nullptr && (list.Tail()->flags & kProvisional) != 0 ? 1 : 0;
}

CSegmentNode* CTrackScoreBuilder::DropOpenUnits()
{
    // Find the carried nucleus first, so that a list without one keeps its segments.
    CSegmentNode* nucleus = units.Tail();
    while (nucleus != nullptr && (nucleus->flags & kNucleus) == 0)
        nucleus = nucleus->Previous();
    if (nucleus == nullptr)
        return nullptr;
    while (units.Tail() != nucleus)
        units.Remove(units.Tail(), false);
    return nucleus;
}

int CTrackScoreBuilder::CollectNoteItems()
{
    // The fresh item list replaces the syllable's old one before the parser check, so even a
    // failed call leaves the syllable with an empty list.
    CPhonemeItemList* own = syllable.NewItemList();
    own->SetDictionary(syllable.dictionary);
    if (syllable.Parser() == nullptr)
        return kFail;
    bool seenNucleus = false;
    // Consonants ahead of the first nucleus are skipped. Every nucleus is copied with its role
    // turned into previous-nucleus, and so is each consonant that follows a nucleus, so the next
    // note can treat them as carried over.
    for (const CPhonemeItem* item = syllable.Parser()->Items().First(); item != nullptr; item = item->Next()) {
        if (item->role == CPhonemeItem::kNucleus) {
            seenNucleus = true;
            if (own->InsertCopy(item) != 0)
                return kFail;
            own->Last()->role = CPhonemeItem::kPreviousNucleus;
        } else if (seenNucleus && item->role == CPhonemeItem::kConsonant) {
            if (own->InsertCopy(item) != 0)
                return kFail;
        }
    }
    return kDone;
}

int CTrackScoreBuilder::UpdateUnitList()
{
    int32_t previousSlot = -1;
    const int built = BuildTimeline(previousSlot);
    if (built != kDone)
        return built;
    int provisional = 0;
    CSegmentNode* carried = nullptr;
    // A connected note first trims the unit list back to the carried nucleus. After silence, the
    // provisional flag must be read now, before any appending changes the tail.
    const bool connected = syllable.state == CNoteSyllable::kConnected;
    if (connected) {
        if (previousSlot < 0)
            return kFail;
        carried = DropOpenUnits();
    } else {
        provisional = IsTailProvisional(units);
    }
    if (CollectNoteItems() != kDone)
        return kFail;
    if (connected) {
        // A legato note needs a previously planned note and a carried nucleus. Without them the
        // item list just collected is discarded again.
        if (readyCount == 0 || carried == nullptr) {
            syllable.NewItemList();
            return kFail;
        }
        if (AppendUnitsConnected() != kDone)
            return kFail;
    } else if (AppendUnitsAfterSilence(provisional) != kDone) {
        return kFail;
    }
    // CommitTime sets the horizon that Step then fixes up to, so the two must run in this order.
    if (CommitTime() != kDone)
        return kFail;
    return Step();
}

int CTrackScoreBuilder::AppendUnit(CPhoneticUnit* unit)
{
    // A nucleus of zero length is an error. Any other zero-length unit is skipped with success,
    // and a negative length fails.
    if (unit == nullptr || (unit->kind == kUnitNucleus && unit->total == 0.0))
        return kFail;
    if (unit->total < 0.0 || unit->first < 0.0 || unit->second < 0.0)
        return kFail;
    if (unit->total == 0.0)
        return kDone;
    unit->language = syllable.language;
    unit->program = syllable.program;
    bool failed = false;
    CSegmentNode* segment = AppendUnitSegment(*unit, 0, failed);
    if (failed || segment == nullptr)
        return kFail;
    // The nucleus flag is set only after the segment is appended; it is what DropOpenUnits,
    // TakeOverTail and Step look for.
    if (unit->kind == kUnitNucleus)
        segment->SetFlags(kNucleus);
    return kDone;
}

CSegmentNode* CTrackScoreBuilder::FindOpenRun(CSegmentList& list)
{
    CSegmentNode* first = nullptr;
    // Walks back from the tail while segments are provisional, keeping the earliest one. A tail
    // without the flag gives null.
    for (CSegmentNode* s = list.Tail(); s != nullptr && (s->flags & kProvisional) != 0; s = s->Previous())
        first = s;
    return first;
}

CSegmentNode* CTrackScoreBuilder::LocateInRun(CSegmentList& list, double x, double& before)
{
    before = 0.0;
    for (CSegmentNode* s = FindOpenRun(list); s != nullptr; s = s->Next()) {
        if ((s->flags & kProvisional) == 0)
            return nullptr;
        // The bound is inclusive. For a run of lengths 0.2 and 86400, x = 0.2 falls in the first
        // segment with before = 0, and x = 0.3 falls in the second with before = 0.2.
        if (x <= before + s->length)
            return s;
        before += s->length;
    }
    // The run ends with the phrase-end silence: an offset past it is a broken score.
    return nullptr;
}

int CTrackScoreBuilder::CutRun(CSegmentList& list, double x)
{
    double before = 0.0;
    CSegmentNode* at = LocateInRun(list, x, before);
    if (at == nullptr)
        return kFail;
    // Segments before the cut keep their lengths but lose the provisional flag. The cut segment
    // keeps only the part up to x, and everything after it is emptied, marked cut away and then
    // removed. For the run 0.2, 86400 cut at x = 0.5, the run becomes 0.2 and 0.3.
    for (CSegmentNode* s = FindOpenRun(list); s != at; s = s->Next())
        s->SetFlags(0);
    at->SetLength(x - before);
    at->SetFlags(0);
    for (CSegmentNode* s = at->Next(); s != nullptr; s = s->Next()) {
        s->SetLength(0.0);
        s->SetFlags(kCutAway);
    }
    RemoveEmptySegments(list);
    return kDone;
}

void CTrackScoreBuilder::RemoveEmptySegments(CSegmentList& list)
{
    for (CSegmentNode* s = list.Head(); s != nullptr;) {
        // Next is read before the removal so the walk never steps from a removed node.
        CSegmentNode* next = s->Next();
        if (s->length <= 0.0)
            list.Remove(s, true);
        s = next;
    }
}

int CTrackScoreBuilder::AppendOnsetUnit(CPhoneticUnit* unit, int provisional)
{
    // The silence before the onset lasts the syllable's gap plus the silence unit. A provisional
    // tail is cut to exactly that length; otherwise a silence of that length, copied from the
    // unit, is appended.
    const double x = syllable.gap + unit->total;
    if (provisional != 0) {
        if (CutRun(units, x) != kDone)
            return kFail;
    } else if (x > 0.0) {
        CPhoneticUnit silence;
        if (unit->CopyTo(&silence) != 0)
            return kFail;
        silence.total = x;
        silence.language = syllable.language;
        silence.program = syllable.program;
        bool failed = false;
        // A null result without failure only means the silence had no length, which is not an
        // error.
        AppendUnitSegment(silence, 0, failed);
        if (failed)
            return kFail;
    }
    RemoveEmptySegments(units);
    return kDone;
}

int CTrackScoreBuilder::AppendUnitsAfterSilence(int provisional)
{
    int silences = 0;
    for (CPhoneticUnit* u = m_timeline->Units()->First(); u != nullptr; u = u->Next()) {
        int r = kDone;
        if (u->kind == kUnitSilence)
            r = ++silences > 1 ? kFail : AppendOnsetUnit(u, provisional);
        else
            r = AppendUnit(u);
        if (r != kDone)
            return kFail;
        if (u->kind == kUnitIntoLast)
            break;
    }
    return kDone;
}

int CTrackScoreBuilder::TakeOverTail(CPhoneticUnit* unit)
{
    CSegmentNode* tail = units.Tail();
    // The negated comparison also rejects a NaN length. The carried nucleus takes the length the
    // new timeline gives it, and clearing its flags lets the next Step fix it.
    if (!(unit->total > 0.0) || tail == nullptr || (tail->flags & kNucleus) == 0)
        return kFail;
    tail->SetLength(unit->total);
    tail->SetFlags(0);
    return kDone;
}

int CTrackScoreBuilder::AppendUnitsConnected()
{
    int carried = 0;
    for (CPhoneticUnit* u = m_timeline->Units()->First(); u != nullptr; u = u->Next()) {
        int r = kDone;
        if (u->kind == kUnitPreviousNucleus)
            r = ++carried > 1 ? kFail : TakeOverTail(u);
        else
            r = AppendUnit(u);
        if (r != kDone)
            return kFail;
        if (u->kind == kUnitIntoLast)
            break;
    }
    return kDone;
}

int CTrackScoreBuilder::CommitTime()
{
    int leads = 0;
    double sum = 0.0;
    const CPhoneticUnit* into = m_timeline->Units()->First();
    // Sums the lengths of the units ahead of the into-nucleus unit, skipping one lead unit (a
    // silence or a carried nucleus). A second lead fails, and a timeline with no into-nucleus unit
    // leaves all three times unchanged.
    for (; into != nullptr && into->kind != kUnitIntoNucleus; into = into->Next()) {
        if (into->kind == kUnitSilence || into->kind == kUnitPreviousNucleus) {
            if (++leads > 1)
                return kFail;
            continue;
        }
        sum += into->total;
    }
    if (into == nullptr)
        return kDone;
    double first = 0.0, second = 0.0, total = 0.0;
    if (into->GetSpan(&first, &second, &total) != 0)
        return kFail;
    // For example, with start 1.0, one consonant of 0.1 and an into-nucleus of 0.15, the commit
    // time is 1.0 + 0.1 + 0.15 = 1.25. When timingFromUnits is 1, it is instead the start plus the
    // span's second value.
    const double t = syllable.timingFromUnits == 1 ? syllable.start + second : syllable.start + sum + into->total;
    // The horizon, committed time and phrase end all move to the same time.
    horizon = committed = phraseEnd = t;
    return kDone;
}

bool CTrackScoreBuilder::DropProvisionalTail(CSegmentList& list)
{
    while (list.Tail() != nullptr && (list.Tail()->flags & kProvisional) != 0)
        list.Remove(list.Tail(), true);
    // Only a list with segments left is usable: the legato paths re-time those remaining segments.
    return list.Tail() != nullptr;
}

int CTrackScoreBuilder::AlignRun(CSegmentList& list, const CDBEntryRef& gap, int provisional, bool vibrato)
{
    // The gap length plays the role the onset silence plays for units: it cuts the provisional
    // run, or becomes a plain gap segment when there is no run. The bool chooses which segment
    // maker appends it.
    const double g = gap.length;
    if (provisional != 0) {
        if (CutRun(list, g) != kDone)
            return kFail;
    } else if (g > 0.0) {
        bool failed = false;
        if (vibrato)
            AppendVibratoSegment(MakeVibratoRef(g, 0, nullptr, -1, -1, 0), 0, failed);
        else
            AppendExpressionSegment(MakeExpressionRef(g, 0, nullptr, -1, -1, 0), 0, failed);
        if (failed)
            return kFail;
    }
    RemoveEmptySegments(list);
    return kDone;
}

int CTrackScoreBuilder::AlignExpressionRun(const CDBEntryRef& gap, int provisional)
{
    return AlignRun(expressions, gap, provisional, false);
}

int CTrackScoreBuilder::UpdateExpressionList()
{
    if (m_timeline == nullptr)
        return kFail;
    // The transition plan is rebuilt from this note's syllable and timeline, so UpdateUnitList
    // must have built the timeline first.
    m_transition = std::make_unique<CNoteTransitionSegment>(&syllable, m_timeline.get());
    if (m_transition->Plan() != 1 || m_transition->BuildRecords() != 1)
        return kFail;
    const CNoteTransitionSegment& plan = *m_transition;
    bool failed = false;
    if (syllable.state != CNoteSyllable::kConnected) {
        if (expressions.Tail() == nullptr)
            return kFail;
        return AppendExpressionsAfterSilence(IsTailProvisional(expressions));
    }
    if (!DropProvisionalTail(expressions))
        return kFail;
    CSegmentNode* tail = expressions.Tail();
    // Only a release that the previous note marked as removable is dropped.
    if (PartKind(tail) == CDBEntryRef::kKindRelease && (tail->flags & kRelease) != 0) {
        expressions.Remove(tail, true);
        tail = expressions.Tail();
    }
    // The previous note's body runs up to where the incoming transition starts, half of it
    // before the note start, so that the list keeps time with the notes. (The plan's previous
    // tail counts from the previous nucleus, which starts after the body: taken as the body's
    // length it would pull the list back by the previous onset at every legato note.)
    const double incomingStart = syllable.start - plan.incoming.length / 2.0;
    // The previous note's body gap is stretched or shrunk to end at the incoming start, clamped at
    // 0. For start 2.0 and an incoming transition of 0.1, a body starting at 1.4 becomes 1.95 -
    // 1.4 = 0.55 long. Without a body gap, a plain gap bridges the tail's end to that start; it is
    // not appended when that span is not positive.
    if (tail != nullptr && PartKind(tail) == 0 && (tail->flags & kBodyGap) != 0) {
        tail->SetLength(std::max(0.0, incomingStart - tail->start));
        tail->SetFlags(0);
    } else if (tail != nullptr) {
        AppendExpressionSegment(MakeExpressionRef(incomingStart - tail->End(), 0, nullptr, -1, -1, 0), 0, failed);
        if (failed)
            return kFail;
    }
    RemoveEmptySegments(expressions);
    return AppendNoteExpressions();
}

int CTrackScoreBuilder::AppendExpressionsAfterSilence(int provisional)
{
    // After silence, the lead gap first cuts the provisional run or is appended, then the attack
    // follows, and then the same three parts a legato note gets.
    if (AlignExpressionRun(m_transition->leadGap, provisional) != kDone)
        return kFail;
    const CDBEntryRef& attack = m_transition->attack;
    bool failed = false;
    AppendExpressionSegment(MakeExpressionRef(attack.length, CDBEntryRef::kKindAttack, StyleOf(attack),
                                              attack.bankSelect, attack.programChange, attack.itemNumber),
                            0, failed);
    return failed ? kFail : AppendNoteExpressions();
}

int CTrackScoreBuilder::AppendNoteExpressions()
{
    const CNoteTransitionSegment& plan = *m_transition;
    bool failed = false;
    const CDBEntryRef& in = plan.incoming;
    AppendExpressionSegment(MakeExpressionRef(in.length, CDBEntryRef::kKindNoteToNote, StyleOf(in), in.bankSelect,
                                              in.programChange, in.itemNumber),
                            0, failed);
    if (failed)
        return kFail;
    // The kBodyGap and kRelease flags mark the parts that a following legato note re-times or
    // removes in UpdateExpressionList.
    AppendExpressionSegment(MakeExpressionRef(plan.body.length, 0, nullptr, -1, -1, 0), kBodyGap, failed);
    if (failed)
        return kFail;
    const CDBEntryRef& out = plan.release;
    AppendExpressionSegment(MakeExpressionRef(out.length, CDBEntryRef::kKindRelease, StyleOf(out), out.bankSelect,
                                              out.programChange, out.itemNumber),
                            kRelease, failed);
    return failed ? kFail : kDone;
}

int CTrackScoreBuilder::AlignVibratoRun(const CDBEntryRef& gap, int provisional)
{
    return AlignRun(vibratos, gap, provisional, true);
}

int CTrackScoreBuilder::UpdateVibratoList()
{
    if (m_timeline == nullptr)
        return kFail;
    // The vibrato plan reads the units of the timeline built by UpdateUnitList.
    m_vibrato = std::make_unique<CVibratoSegment>(&syllable, m_timeline->Units());
    if (m_vibrato->Plan() != 1)
        return kFail;
    if (syllable.state != CNoteSyllable::kConnected)
        return AppendVibratosAfterSilence(IsTailProvisional(vibratos));
    if (!DropProvisionalTail(vibratos))
        return kFail;

    // The parts the previous note left at its end, in their order.
    CSegmentNode* after = nullptr;
    CSegmentNode* body = nullptr;
    CSegmentNode* before = nullptr;
    CSegmentNode* s = vibratos.Tail();
    // Reads back from the tail the after part, body and before part that AppendNoteVibratos
    // flagged. Each is taken only if the flags match in this order, so a part missing because it
    // had no length stops the search at that point.
    if (s != nullptr && (s->flags & kAfterPart) != 0) {
        after = s;
        s = s->Previous();
    }
    if (s != nullptr && (s->flags & kVibratoBody) != 0) {
        body = s;
        s = s->Previous();
    }
    if (s != nullptr && (s->flags & kBeforePart) != 0)
        before = s;

    const CVibratoSegment& plan = *m_vibrato;
    // Found parts get the lengths the new plan gives the previous note and lose their markers. The
    // body keeps only whether its vibrato continues, so a later note will not re-time these parts
    // again.
    const uint32_t bodyFlag = plan.previousContinues == 1 ? kVibratoGoesOn : kVibratoEnds;
    if (after != nullptr) {
        after->SetLength(plan.previousAfter.length);
        after->SetFlags(0);
    }
    if (body != nullptr) {
        body->SetLength(plan.previousBody.length);
        body->SetFlags(0);
        body->SetFlags(bodyFlag);
    }
    if (before != nullptr) {
        before->SetLength(plan.previousBefore.length);
        before->SetFlags(0);
    }
    bool failed = false;
    // Parts not found are appended with the previous-note lengths. An appended body carries no
    // kVibratoBody, so it is never picked up again.
    if (before == nullptr) {
        AppendVibratoSegment(MakeVibratoRef(plan.previousBefore.length, 3, nullptr, -1, -1, 0), 0, failed);
        if (failed)
            return kFail;
    }
    if (body == nullptr) {
        const CDBEntryRef& b = plan.previousBody;
        AppendVibratoSegment(MakeVibratoRef(b.length, CDBEntryRef::kSubKindVibrato, StyleOf(b), b.bankSelect,
                                            b.programChange, b.itemNumber),
                             bodyFlag, failed);
        if (failed)
            return kFail;
    }
    if (after == nullptr) {
        AppendVibratoSegment(MakeVibratoRef(plan.previousAfter.length, 2, nullptr, -1, -1, 0), 0, failed);
        if (failed)
            return kFail;
    }
    RemoveEmptySegments(vibratos);
    return AppendNoteVibratos();
}

int CTrackScoreBuilder::AppendVibratosAfterSilence(int provisional)
{
    if (AlignVibratoRun(m_vibrato->gap, provisional) != kDone)
        return kFail;
    return AppendNoteVibratos();
}

int CTrackScoreBuilder::AppendNoteVibratos()
{
    const CVibratoSegment& plan = *m_vibrato;
    bool failed = false;
    // Parts 3, body and 2 carry kBeforePart, kVibratoBody and kAfterPart so the next legato note
    // can find them. Zero-length parts are not appended and will be missing from that search.
    AppendVibratoSegment(MakeVibratoRef(plan.before.length, 3, nullptr, -1, -1, 0), kBeforePart, failed);
    if (failed)
        return kFail;
    const CDBEntryRef& b = plan.body;
    // The body's flag also records whether the plan says the vibrato continues past the note or
    // ends with it.
    const uint32_t bodyFlag = kVibratoBody | (plan.continues == 1 ? kVibratoGoesOn : kVibratoEnds);
    AppendVibratoSegment(MakeVibratoRef(b.length, CDBEntryRef::kSubKindVibrato, StyleOf(b), b.bankSelect,
                                        b.programChange, b.itemNumber),
                         bodyFlag, failed);
    if (failed)
        return kFail;
    AppendVibratoSegment(MakeVibratoRef(plan.after.length, 2, nullptr, -1, -1, 0), kAfterPart, failed);
    return failed ? kFail : kDone;
}

}  // namespace cx
