/*
 * Lays out one syllable's phonetic units in time and turns them into segment records. Schedule
 * drives the layout: BuildUnits rebuilds the phoneme items, with a lead silence or the previous
 * note's carried items in front and a trailing silence, into stationary and articulation units.
 * ScaleConsonants, SetStationaryLengths, ShrinkForNucleus, FitLead and FitOnset then fit their
 * durations to the note length and to the space before it. When CheckShortParts finds a part that
 * is too short, the syllable is retimed and Schedule runs again. BuildRecords and FillParamWindow
 * place records and parameter windows from the unit spans around the note start; they read the
 * bound CNoteSyllable and the unit list that BuildUnits left in m_units.
 */
#include "engine/plan/PhoneticTimeline.h"

#include "engine/db/PhonemeGroup.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/ParamWindow.h"
#include "engine/plan/PhonemeLookup.h"
#include "engine/plan/PhonemeTiming.h"
#include "engine/plan/SynthEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace cx {

namespace {

// Cap in seconds on the summed onset in FitOnset, which uses the smaller of this and half the note
// length.
constexpr double kLongestOnset = 0.3;
// The longest phoneme name a dictionary holds: a longer pair of names is no syllable.
constexpr size_t kLongestPhonemeName = PhonemeRecord::kNameBytes - 1;

struct Span {
    double first = 0.0, second = 0.0, total = 0.0;
};

Span SpanOf(const CPhoneticUnit& u)
{
    Span s;
    u.GetSpan(&s.first, &s.second, &s.total);
    return s;
}

// The three kinds BuildUnits gives to units that join a previous phoneme to the next one, as
// opposed to stationary units that hold one phoneme.
bool IsArticulation(int32_t kind)
{
    return kind == kUnitArticulation || kind == kUnitIntoNucleus || kind == kUnitIntoLast;
}

// Splits a held duration into equal halves: a total of 0.3 gives 0.15 and 0.15. A total of zero or
// below is still stored, but the unit is marked inactive.
void SetStationaryTotal(CPhoneticUnit& u, double total)
{
    u.total = total;
    u.first = total * 0.5;
    u.second = total - total * 0.5;
    u.active = total > 0.0 ? 1 : 0;
}

// Any role other than nucleus, previous nucleus or consonant, silence included, becomes a silence
// unit.
int32_t KindOfRole(uint32_t role)
{
    switch (role) {
    case CPhonemeItem::kNucleus:
        return kUnitNucleus;
    case CPhonemeItem::kPreviousNucleus:
        return kUnitPreviousNucleus;
    case CPhonemeItem::kConsonant:
        return kUnitConsonant;
    default:
        return kUnitSilence;
    }
}

}  // namespace

// Notes above 72 get an offset of -0.6 per note number; note 77 gives -3.0, which ScaleConsonants
// truncates to an integer and adds to the consonant advancement.
double AdvancementOffset(int note)
{
    return note <= 72 ? 0.0 : -0.6 * (note - 72);
}

// Maps 0..127 piecewise-linearly onto a stretch factor: 0 gives 0.5, 32 gives 0.75, 64 gives 1.0,
// 96 gives 1.507937 after rounding to six decimals, and 127 gives 2.0. Values outside the range
// are clamped first.
double AdvancementFactor(int v)
{
    v = std::clamp(v, 0, 127);
    const double f = v <= 64 ? 0.5 + v / 128.0 : 1.0 + (v - 64) / 63.0;
    return std::round(f * 1e6) / 1e6;
}

double CPhoneticTimeline::Step() const
{
    return m_syllable->stepDuration;
}

int32_t CPhoneticTimeline::LeadKind() const
{
    // After silence the lead unit is the silence; otherwise it is the nucleus carried over from
    // the previous note.
    return m_syllable->state == CNoteSyllable::kAfterSilence ? kUnitSilence : kUnitPreviousNucleus;
}

const char* CPhoneticTimeline::SilenceName() const
{
    // Language 1 picks the second silence name and every other language the first; SilenceName is
    // used for both the leading and the trailing silence item.
    return kSilenceNames[m_syllable->language == 1 ? 1 : 0];
}

bool CPhoneticTimeline::AppendStationary(const CPhonemeItem& item)
{
    // An item whose name the dictionary lacks fails the build.
    const int32_t index = SmallPhonemeIndex(m_syllable->dictionary, item.Name());
    if (index < 0)
        return false;
    CPhoneticUnit unit(m_syllable->dictionary, m_syllable->voiceDb);
    // A held unit names the same phoneme on both sides.
    unit.firstPhoneme = unit.secondPhoneme = uint8_t(index);
    unit.firstUnflagged = unit.secondUnflagged = UnflaggedPhoneme(m_syllable->dictionary, index);
    unit.consonantAdvancement = item.consonantAdvancement;
    unit.noteNumber = m_syllable->event->noteNumber;
    unit.kind = KindOfRole(item.role);
    unit.language = m_syllable->language;
    unit.program = m_syllable->program;
    // True only when the unit list accepts the unit with result 0.
    return m_units->InsertCopy(&unit) == 0;
}

bool CPhoneticTimeline::LoadArticulation(CPhoneticUnit& unit, const CPhonemeItem& first, const char* secondName)
{
    unit.language = m_syllable->language;
    unit.program = m_syllable->program;
    // Across a change of voice the previous nucleus has no articulation in this voice.
    if (first.role == CPhonemeItem::kPreviousNucleus && m_syllable->voiceChanged == 1) {
        // No voice data is loaded here: only the two phoneme indices are set, and the spans stay
        // as the unit was constructed.
        unit.firstPhoneme = uint8_t(SmallPhonemeIndex(m_syllable->dictionary, first.Name()));
        unit.secondPhoneme = uint8_t(SmallPhonemeIndex(m_syllable->dictionary, secondName));
        return true;
    }
    // Loads the pair's articulation from the voice at the syllable's pitch; a nonzero result fails
    // the build.
    return unit.LoadFromDb(first.Name(), secondName, m_syllable->pitch) == 0;
}

int CPhoneticTimeline::BuildUnits()
{
    // The old unit list is dropped first, so when the inputs are missing the timeline is left
    // without units and returns 0, which Schedule treats as failure.
    m_units.reset();
    CNoteSyllable& syl = *m_syllable;
    if (syl.dictionary == nullptr || syl.voiceDb == nullptr || syl.Parser() == nullptr || syl.event == nullptr)
        return 0;
    m_units = std::make_unique<CPhoneticUnitList>(syl.dictionary, syl.voiceDb);
    CPhonemeItemList& items = syl.Parser()->Items();
    // Silence and carried-nucleus items left by an earlier build are removed first, so a rebuild
    // on a later Schedule pass does not stack them.
    for (CPhonemeItem* item = items.First(); item != nullptr;) {
        CPhonemeItem* next = item->Next();
        if (item->role == CPhonemeItem::kSilence || item->role == CPhonemeItem::kPreviousNucleus)
            items.Remove(item);
        item = next;
    }
    // After silence a silence item goes first. When connected, the previous note's items are
    // copied in front of the list from its last item back, each inserted before the current first
    // item, so they keep their order.
    if (syl.state == CNoteSyllable::kAfterSilence) {
        items.Add(SilenceName(), items.First());
        items.GetCurrent()->role = CPhonemeItem::kSilence;
        items.GetCurrent()->consonantAdvancement = 0;
    } else if (syl.previous != nullptr && syl.previous->PhonemeItems() != nullptr) {
        for (CPhonemeItem* carried = syl.previous->PhonemeItems()->Last(); carried != nullptr;
             carried = carried->Previous()) {
            // Marking the source item ownNote 0 before copying means the copy counts as the
            // previous note's item when ClusterOnset counts own-note consonants.
            carried->ownNote = 0;
            items.InsertCopy(carried, items.First());
        }
    }
    // A trailing silence always closes the list, so the final articulation leads into silence.
    items.Add(SilenceName());
    items.GetCurrent()->role = CPhonemeItem::kSilence;
    items.GetCurrent()->consonantAdvancement = 0;

    const CPhonemeGroup* groups = syl.dictionary->Groups();
    // merged is the next item already covered by a syllable articulation; on its turn only its
    // stationary unit is appended.
    const CPhonemeItem* merged = nullptr;
    bool nucleusReached = false;
    int nuclei = 0, carried = 0;
    for (const CPhonemeItem* item = items.First(); item != nullptr; item = item->Next()) {
        nuclei += item->role == CPhonemeItem::kNucleus ? 1 : 0;
        carried += item->role == CPhonemeItem::kPreviousNucleus ? 1 : 0;
        // A second nucleus or a second carried nucleus fails the build.
        if (nuclei > 1 || carried > 1)
            return 0;
        const CPhonemeItem* previous = item->Previous();
        // The first item has no predecessor to join from, so it only gets a stationary unit.
        if (previous == nullptr || item == merged) {
            merged = nullptr;
            if (!AppendStationary(*item))
                return 0;
            continue;
        }
        CPhoneticUnit syllableUnit(syl.dictionary, syl.voiceDb);
        CPhoneticUnit plainUnit(syl.dictionary, syl.voiceDb);
        CPhoneticUnit* chosen = &plainUnit;
        const CPhonemeItem* target = item;
        // When this item's name joined to the next item's name is a name the "Syllables" group
        // holds, one articulation from the previous item into that joined name replaces the two
        // separate articulations.
        if (const CPhonemeItem* next = item->Next(); next != nullptr && groups != nullptr) {
            const std::string name = std::string(item->Name()) + next->Name();
            if (name.size() <= kLongestPhonemeName && groups->ContainsName(name.c_str(), "Syllables")) {
                if (!LoadArticulation(syllableUnit, *previous, name.c_str()))
                    return 0;
                // A syllable articulation with no duration is dropped, and the plain articulation
                // into this item is loaded below instead.
                if (syllableUnit.total > 0.0) {
                    chosen = &syllableUnit;
                    target = next;
                    merged = next;
                    syllableUnit.syllable = 1;
                    // The timing table's seconds for the phoneme pair become the shift, 0.0 for a
                    // pair without an entry; savedShift keeps the same value.
                    if (syl.timingTable != nullptr)
                        syllableUnit.shift =
                            syl.timingTable->GetSeconds(syllableUnit.firstPhoneme, syllableUnit.secondPhoneme);
                    syllableUnit.savedShift = syllableUnit.shift;
                }
            }
        }
        if (chosen == &plainUnit && !LoadArticulation(plainUnit, *previous, item->Name()))
            return 0;
        CPhoneticUnit& unit = *chosen;
        // The kind follows position: into the trailing silence, the first articulation whose
        // target (the item, or the next item for a syllable) is the nucleus, or a plain
        // articulation.
        if (item->Next() == nullptr) {
            unit.kind = kUnitIntoLast;
        } else if (!nucleusReached && target->role == CPhonemeItem::kNucleus) {
            unit.kind = kUnitIntoNucleus;
            nucleusReached = true;
        } else {
            unit.kind = kUnitArticulation;
        }
        // The articulation goes in before the item's stationary unit, so each item's unit is
        // preceded by the articulation into it.
        if (m_units->InsertCopy(&unit) != 0 || !AppendStationary(*item))
            return 0;
    }
    return 1;
}

int CPhoneticTimeline::ScaleConsonants()
{
    // For each consonant unit, v is the truncated note offset plus the consonant advancement; for
    // example, note 60 with advancement 32 gives v 32 and f 0.75.
    const double twoSteps = 2.0 * Step();
    for (CPhoneticUnit* u = m_units->First(); u != nullptr; u = u->Next()) {
        if (u->kind != kUnitConsonant)
            continue;
        CPhoneticUnit* w = u->Next();
        CPhoneticUnit* before = u->Previous();
        // A consonant unit needs units on both sides; a consonant at either end of the list ends
        // the pass with 0.
        if (w == nullptr || before == nullptr)
            return 0;
        const int v = int(std::trunc(AdvancementOffset(int(u->noteNumber)))) + int(u->consonantAdvancement);
        const double f = AdvancementFactor(v);
        // When the unit after the consonant is not an articulation, only the unit before it is
        // scaled.
        if (!IsArticulation(w->kind)) {
            before->Scale(f);
            continue;
        }
        // Lengthening example: halves of 0.04 and 0.06 around the consonant with f 1.5 give the
        // consonant 0.05, unless two steps is longer. A voice without a held "normal" entry
        // instead stretches both neighbours.
        if (f > 1.0) {
            DbEntryPick pick;
            if (m_syllable->voiceDb->FetchStationary("normal", u->firstPhoneme, m_syllable->pitch, pick) == 0 &&
                pick.a != nullptr) {
                // A consonant the voice can hold is lengthened itself.
                SetStationaryTotal(*u, std::max((SpanOf(*before).second + SpanOf(*w).first) * (f - 1.0), twoSteps));
            } else {
                before->Scale(f);
                w->Scale(f);
            }
        } else if (f < 1.0) {
            // Shortening: a neighbour is scaled by f when both of its scaled halves keep at least
            // two steps. Otherwise its shorter half is brought down to exactly two steps, and a
            // shorter half already at or under two steps is left alone. Example: twoSteps 0.01, f
            // 0.4, halves 0.02 and 0.05 give a scale of 0.5.
            for (CPhoneticUnit* n : {before, w}) {
                const double a = f * n->first, b = f * n->second;
                if (a >= twoSteps && b >= twoSteps) {
                    n->Scale(f);
                } else {
                    const double part = a >= b ? n->second : n->first;
                    const double g = part > 0.0 ? twoSteps / part : 1.0;
                    if (g < 1.0)
                        n->Scale(g);
                }
            }
        }
    }
    return 1;
}

bool CPhoneticTimeline::SpaceBefore(double lead, double& space) const
{
    const CNotePlan* p = m_syllable->previous;
    // Space runs from the previous note's end plus its trailing extension plus the lead, or from
    // the lead alone without a previous note, up to this syllable's start. A shortfall within
    // kTimeTolerance counts as zero; a larger one returns false.
    space = m_syllable->start - (p != nullptr ? p->end + p->trailingExtension + lead : lead);
    if (space < 0.0 && space > -kTimeTolerance)
        space = 0.0;
    return space >= 0.0;
}

int CPhoneticTimeline::SetStationaryLengths()
{
    CNoteSyllable& syl = *m_syllable;
    const int32_t s = LeadKind();
    double space = 0.0;
    // After silence, the lead space is what SpaceBefore leaves after the gap. When connected,
    // exactly one carried nucleus must be present, and the space is the previous note's nucleus
    // span.
    if (syl.state == CNoteSyllable::kAfterSilence) {
        if (!SpaceBefore(syl.gap, space))
            return 0;
    } else {
        int carried = 0;
        for (const CPhoneticUnit* u = m_units->First(); u != nullptr; u = u->Next())
            carried += u->kind == kUnitPreviousNucleus ? 1 : 0;
        if (carried != 1 || syl.previous == nullptr)
            return 0;
        space = syl.previous->nucleusSpan;
    }
    const double available = syl.length;
    CPhoneticUnit* into = m_units->FindFirstByKind(kUnitIntoNucleus);
    CPhoneticUnit* last = m_units->FindFirstByKind(kUnitIntoLast);
    // Without both the into-nucleus and the into-last articulation nothing is set, and the step
    // still succeeds.
    if (into == nullptr || last == nullptr)
        return 1;
    int leads = 0, nuclei = 0;
    double sumBefore = 0.0, sumAfter = 0.0;
    // With timing from units, the into-nucleus articulation is split at the note start: its first
    // part counts before and its second part after. The nuclei share the note length minus what
    // follows, and the leads share the space minus what precedes. Example: length 0.5 and an
    // after-sum of 0.2 give a single nucleus 0.3.
    if (syl.timingFromUnits == 1) {
        CPhoneticUnit* u = m_units->First();
        for (; u != into; u = u->Next()) {
            if (u->kind == s)
                ++leads;
            else
                sumBefore += u->total;
        }
        const Span intoSpan = SpanOf(*into);
        sumBefore += intoSpan.first;
        sumAfter += intoSpan.second;
        for (u = into->Next(); u != last; u = u->Next()) {
            if (u->kind == kUnitNucleus)
                ++nuclei;
            else
                sumAfter += u->total;
        }
        sumAfter += SpanOf(*last).first;
        for (u = into; u != last; u = u->Next())
            if (u->kind == kUnitNucleus)
                SetStationaryTotal(*u, (available - sumAfter) / nuclei);
        for (u = m_units->First(); u != into; u = u->Next())
            if (u->kind == s)
                SetStationaryTotal(*u, (space - sumBefore) / leads);
        return 1;
    }
    // Otherwise every unit up to the into-last except leads and nuclei counts after the start, and
    // the leads share the whole space. At most one lead and one nucleus are allowed, and a nucleus
    // before the into-nucleus articulation fails.
    bool intoSeen = false;
    for (CPhoneticUnit* u = m_units->First(); u != last; u = u->Next()) {
        if (u->kind == s) {
            if (++leads > 1)
                return 0;
        } else if (u->kind == kUnitNucleus) {
            if (!intoSeen || ++nuclei > 1)
                return 0;
        } else {
            if (u == into)
                intoSeen = true;
            sumAfter += u->total;
        }
    }
    sumAfter += SpanOf(*last).first;
    // A connected syllable needs its carried nucleus before the into-last articulation.
    if (syl.state == CNoteSyllable::kConnected && leads == 0)
        return 0;
    for (CPhoneticUnit* u = into; u != last; u = u->Next())
        if (u->kind == kUnitNucleus)
            SetStationaryTotal(*u, (available - sumAfter) / nuclei);
    for (CPhoneticUnit* u = m_units->First(); u != into && leads > 0; u = u->Next())
        if (u->kind == s)
            SetStationaryTotal(*u, space / leads);
    return 1;
}

void CPhoneticTimeline::ScaleWhole(CPhoneticUnit& unit, double ratio)
{
    unit.total *= ratio;
    unit.Fit(1);
}

bool CPhoneticTimeline::ScaleOnset(CPhoneticUnit* from, double ratio)
{
    // The walk stops at the first nucleus. With timing from units only the second part of the
    // into-nucleus articulation is scaled, and the shift it loses moves to the list's first unit:
    // ratio 0.5 and shift 0.04 move 0.02. Any kind other than an articulation or consonant returns
    // false.
    for (CPhoneticUnit* u = from; u != nullptr && u->kind != kUnitNucleus; u = u->Next()) {
        if (u->kind == kUnitIntoNucleus && m_syllable->timingFromUnits == 1) {
            const double lost = (1.0 - ratio) * u->shift;
            u->second *= ratio;
            u->Fit(3);
            if (m_units->First() != nullptr)
                m_units->First()->total += lost;
        } else if (u->kind == kUnitIntoNucleus || u->kind == kUnitArticulation || u->kind == kUnitConsonant) {
            ScaleWhole(*u, ratio);
        } else {
            return false;
        }
    }
    return true;
}

int CPhoneticTimeline::ShrinkForNucleus()
{
    const CNoteSyllable& syl = *m_syllable;
    int nuclei = 0;
    for (const CPhoneticUnit* u = m_units->First(); u != nullptr; u = u->Next())
        nuclei += u->kind == kUnitNucleus ? 1 : 0;
    CPhoneticUnit* into = m_units->FindFirstByKind(kUnitIntoNucleus);
    CPhoneticUnit* last = m_units->FindFirstByKind(kUnitIntoLast);
    CPhoneticUnit* lead = m_units->FindFirstByKind(LeadKind());
    if (nuclei != 1 || into == nullptr || last == nullptr)
        return 0;
    const double twoSteps = 2.0 * Step();
    // The nucleus gets m, a tenth of the note length but at least two steps, or 0 for notes under
    // two steps. The units from the first onset unit up to the into-last's first part are scaled
    // to fill the rest. Example: length 0.4 and twoSteps 0.02 give m 0.04 and room 0.36, and a sum
    // of 0.45 gives r 0.8.
    const double m = syl.length >= twoSteps ? std::max(syl.length * 0.1, twoSteps) : 0.0;
    const double room = syl.length - m;
    const bool fromUnits = syl.timingFromUnits == 1;
    // With timing from units the scaled stretch starts at the into-nucleus articulation, counting
    // only its second part; otherwise it starts at the unit after the lead.
    CPhoneticUnit* first = fromUnits ? into : (lead != nullptr ? lead->Next() : nullptr);
    if (first == nullptr)
        return 0;
    double sum = 0.0;
    for (CPhoneticUnit* u = first; u != nullptr; u = u->Next()) {
        if (u == last) {
            sum += SpanOf(*u).first;
            break;
        }
        if (u->kind == kUnitNucleus)
            continue;
        sum += u == into && fromUnits ? SpanOf(*u).second : u->total;
    }
    if (sum <= 0.0)
        return 0;
    const double r = room / sum;
    CPhoneticUnit* nucleus = nullptr;
    for (CPhoneticUnit* u = first; u != nullptr; u = u->Next()) {
        if (u == last) {
            u->first *= r;
            u->Fit(2);
            break;
        }
        if (u->kind == kUnitNucleus) {
            nucleus = u;
        } else if (u == into && fromUnits) {
            const double lost = (1.0 - r) * u->shift;
            u->second *= r;
            u->Fit(3);
            // The shift lost from the into-nucleus articulation is added to the total of the
            // list's first unit.
            m_units->First()->total += lost;
        } else if (u->kind == kUnitIntoNucleus || u->kind == kUnitArticulation || u->kind == kUnitConsonant) {
            ScaleWhole(*u, r);
        } else {
            return 0;
        }
    }
    if (nucleus == nullptr)
        return 0;
    SetStationaryTotal(*nucleus, m);
    return 1;
}

int CPhoneticTimeline::FitLead()
{
    const CNoteSyllable& syl = *m_syllable;
    const int32_t s = LeadKind();
    CPhoneticUnit* into = m_units->FindFirstByKind(kUnitIntoNucleus);
    CPhoneticUnit* nucleus = m_units->FindFirstByKind(kUnitNucleus);
    if (into == nullptr || nucleus == nullptr)
        return 0;
    int leads = 0;
    CPhoneticUnit* firstLead = nullptr;
    for (CPhoneticUnit* u = m_units->First(); u != into; u = u->Next())
        if (u->kind == s && leads++ == 0)
            firstLead = u;
    // Exactly one lead unit must stand before the into-nucleus articulation.
    if (leads != 1)
        return 0;
    const double twoSteps = 2.0 * Step();
    double lead = 0.0, space = 0.0;
    // After silence the lead is the gap, plus two steps when breath is set. When connected it is a
    // tenth of the previous nucleus span (at least two steps, or 0 for spans under two steps),
    // raised to reach the clock when a phrase end is pending.
    if (syl.state == CNoteSyllable::kAfterSilence) {
        lead = syl.gap + (breath ? twoSteps : 0.0);
        if (!SpaceBefore(lead, space))
            return 0;
    } else {
        const CNotePlan* p = syl.previous;
        if (p == nullptr)
            return 0;
        lead = p->nucleusSpan < twoSteps ? 0.0 : std::max(p->nucleusSpan * 0.1, twoSteps);
        if (syl.phraseEndPending)
            lead = std::max(lead, syl.clock - (p->start + p->onsetLength));
        space = p->nucleusSpan - lead;
        if (space < 0.0 && space > -kTimeTolerance)
            space = 0.0;
        if (space < 0.0)
            return 0;
    }
    double sum = 0.0;
    for (CPhoneticUnit* u = firstLead; u != into; u = u->Next())
        if (u->kind != s)
            sum += u->total;
    sum += SpanOf(*into).first;
    if (sum <= 0.0)
        return 0;
    // Ratio that fits the units between the lead and the nucleus into the space left; for example,
    // a space of 0.12 against a sum of 0.15 gives 0.8.
    const double r = space / sum;
    for (CPhoneticUnit* u = firstLead; u != nullptr; u = u->Next()) {
        if (u->kind == s) {
            // A silence lead takes the lead minus the gap, which is two steps with breath and 0
            // without; a carried nucleus takes the whole lead.
            SetStationaryTotal(*u, (u->kind == kUnitSilence ? lead - syl.gap : lead) / leads);
        } else if (u->kind == kUnitConsonant || u->kind == kUnitArticulation) {
            ScaleWhole(*u, r);
        } else if (u == into) {
            // The time the into-nucleus articulation loses from its second part is added to the
            // nucleus total, and the walk ends there.
            const double lost = (1.0 - r) * u->second;
            ScaleWhole(*u, r);
            nucleus->total += lost;
            break;
        }
    }
    return 1;
}

int CPhoneticTimeline::FitOnset()
{
    const CNoteSyllable& syl = *m_syllable;
    CPhoneticUnit* into = m_units->FindFirstByKind(kUnitIntoNucleus);
    CPhoneticUnit* last = m_units->FindFirstByKind(kUnitIntoLast);
    CPhoneticUnit* lead = m_units->FindFirstByKind(LeadKind());
    if (into == nullptr || last == nullptr)
        return 0;
    const bool fromUnits = syl.timingFromUnits == 1;
    CPhoneticUnit* first = fromUnits ? into : (lead != nullptr ? lead->Next() : nullptr);
    if (first == nullptr)
        return 0;
    // The onset is the into-nucleus second part with timing from units, otherwise the totals of
    // the units before the nucleus; the tail is what follows the nucleus.
    double onset = fromUnits ? SpanOf(*into).second : 0.0;
    double tail = 0.0;
    int nuclei = 0;
    bool afterNucleus = false, seenInto = false;
    for (CPhoneticUnit* u = first; u != last && u != nullptr; u = u->Next()) {
        if (u->kind == kUnitNucleus) {
            if (++nuclei > 1)
                return 0;
            afterNucleus = true;
        } else if (afterNucleus) {
            tail += u->total;
        } else {
            if (u == into)
                seenInto = true;
            // Between the articulation into the nucleus and the nucleus at most one unit stands.
            else if (seenInto && (u->Next() == nullptr || u->Next()->kind != kUnitNucleus))
                return 0;
            if (!fromUnits)
                onset += u->total;
        }
    }
    const double limit = std::min(syl.length / 2.0, kLongestOnset);
    // Nothing is refitted when the onset is within the limit or no nucleus was met.
    if (onset <= limit || nuclei == 0)
        return 1;
    // The nuclei take the length minus the tail, the into-last's first part and the limit, and the
    // onset is then scaled by limit over onset; for example, length 1.0 and onset 0.4 give a limit
    // of 0.3 and a ratio of 0.75.
    const double nucleusTotal = (syl.length - (tail + SpanOf(*last).first + limit)) / nuclei;
    for (CPhoneticUnit* u = first; u != last; u = u->Next())
        if (u->kind == kUnitNucleus)
            SetStationaryTotal(*u, nucleusTotal);
    return ScaleOnset(first, limit / onset) ? 1 : 0;
}

int CPhoneticTimeline::CheckShortParts()
{
    const double step = Step();
    // Units without a positive total are skipped. An articulation with both halves under one step,
    // a short into-last, a short into-nucleus with timing from units, or a consonant under one
    // step gives kTooShort. A single short half of another articulation is passed to FixShortPart.
    for (CPhoneticUnit* u = m_units->First(); u != nullptr; u = u->Next()) {
        if (!(u->total > 0.0))
            continue;
        if (IsArticulation(u->kind)) {
            const Span s = SpanOf(*u);
            const bool firstShort = s.first < step, secondShort = s.second < step;
            if (firstShort && secondShort)
                return kTooShort;
            if (!firstShort && !secondShort)
                continue;
            if (u->kind == kUnitIntoLast || (u->kind == kUnitIntoNucleus && m_syllable->timingFromUnits == 1))
                return kTooShort;
            const int r = FixShortPart(*u);
            if (r != 0)
                return r;
        } else if (u->kind == kUnitConsonant && u->total < step) {
            return kTooShort;
        }
    }
    return 0;
}

int CPhoneticTimeline::FixShortPart(CPhoneticUnit& unit)
{
    const double step = Step();
    // A unit under two steps cannot give both halves a full step, so it gives kTooShort.
    if (unit.total < 2.0 * step)
        return kTooShort;
    const Span s = SpanOf(unit);
    double first = s.first, second = s.second;
    // Time moves from the longer half to the shorter one until the shorter reaches exactly one
    // step, keeping the total; step 0.01 with halves 0.004 and 0.03 gives 0.01 and 0.024.
    if (first < second) {
        second -= step - first;
        first = step;
    } else {
        first -= step - second;
        second = step;
    }
    // Restore runs before the new halves are written, the shift is cleared, and the result of Fit
    // with mode 4 decides whether the fix succeeded.
    unit.Restore();
    unit.first = first;
    unit.second = second;
    unit.shift = unit.savedShift = 0.0;
    return unit.Fit(4) == 0 ? 0 : 1;
}

int CPhoneticTimeline::Retime()
{
    CNoteSyllable& syl = *m_syllable;
    // A fail maps to kFailed and a wait to kNotYet; -1 tells Schedule to build again. The state is
    // read before each check, so a check that changes the state changes which checks follow.
    auto outcome = [](int r) { return r == CNoteSyllable::kFail ? kFailed : r == CNoteSyllable::kWait ? kNotYet : -1; };
    if (const int o = outcome(syl.Retime()); o >= 0)
        return o;
    if (syl.state == CNoteSyllable::kConnected)
        if (const int o = outcome(syl.CheckVoiceChange()); o >= 0)
            return o;
    if (syl.state == CNoteSyllable::kConnected)
        if (const int o = outcome(syl.CheckBreath()); o >= 0)
            return o;
    // A wait from the overlap check is passed over.
    if (syl.state == CNoteSyllable::kConnected && syl.CheckOverlap() == CNoteSyllable::kFail)
        return kFailed;
    if (syl.state == CNoteSyllable::kAfterSilence)
        if (const int o = outcome(syl.AlignToPrevious()); o >= 0)
            return o;
    return -1;
}

int CPhoneticTimeline::Schedule()
{
    // attempts counts every pass, recursive ones included; once it exceeds kMaxPasses the pass
    // answers kNotYet before the short-part check, which bounds the recursion.
    ++attempts;
    if (m_syllable == nullptr || !BuildUnits() || !ScaleConsonants() || !SetStationaryLengths())
        return kFailed;
    CNoteSyllable& syl = *m_syllable;
    const double twoSteps = 2.0 * Step();
    CPhoneticUnit* nucleus = m_units->FindFirstByKind(kUnitNucleus);
    if (nucleus == nullptr)
        return kFailed;
    // The nucleus is checked against the note length: 2 waits, and 1 shrinks the onset through
    // ShrinkForNucleus, after which the nucleus is looked up again.
    switch (nucleus->CheckFit(syl.length, twoSteps)) {
    case 2:
        return kNotYet;
    case 1:
        if (!ShrinkForNucleus())
            return kFailed;
        nucleus = m_units->FindFirstByKind(kUnitNucleus);
        if (nucleus == nullptr)
            return kFailed;
        break;
    default:
        break;
    }
    const bool fromUnits = syl.timingFromUnits == 1;
    if (syl.state == CNoteSyllable::kAfterSilence) {
        if (fromUnits) {
            const int breathIndex = SmallPhonemeIndex(syl.dictionary, kBreathNames[syl.language == 1 ? 1 : 0]);
            // A breath nucleus under two steps sets breath, which makes FitLead add two steps to
            // the lead before the gap.
            if (breathIndex >= 0 && nucleus->firstPhoneme == breathIndex && nucleus->total < twoSteps) {
                breath = 1;
                if (!FitLead())
                    return kFailed;
            }
            const CPhoneticUnit* silence = m_units->FindFirstByKind(kUnitSilence);
            if (silence == nullptr)
                return kFailed;
            // A silence left with a negative total, because the units before the start exceeded
            // the space, is refitted by FitLead.
            if (silence->total < 0.0 && !FitLead())
                return kFailed;
        }
    } else if (syl.state == CNoteSyllable::kConnected) {
        if (fromUnits && syl.previous != nullptr) {
            const CPhoneticUnit* carried = m_units->FindFirstByKind(kUnitPreviousNucleus);
            if (carried == nullptr)
                return kFailed;
            // The carried nucleus is checked the same way, against the previous note's nucleus
            // span.
            const int fit = carried->CheckFit(syl.previous->nucleusSpan, twoSteps);
            if (fit == 2)
                return kNotYet;
            if (fit == 1 && !FitLead())
                return kFailed;
            const double e = syl.previous->start + syl.previous->onsetLength;
            carried = m_units->FindFirstByKind(kUnitPreviousNucleus);
            // With a phrase end pending, a carried nucleus shorter than the time from the previous
            // onset's end to the clock is refitted.
            if (syl.phraseEndPending && e < syl.clock && carried->total < syl.clock - e && !FitLead())
                return kFailed;
        }
    } else {
        return kFailed;
    }
    // A note longer than two steps whose nucleus is still under two steps fails.
    if (syl.length > twoSteps && nucleus->total < twoSteps)
        return kFailed;
    if (syl.state == CNoteSyllable::kConnected && fromUnits && syl.previous != nullptr) {
        const CPhoneticUnit* carried = m_units->FindFirstByKind(kUnitPreviousNucleus);
        if (carried == nullptr || carried->total < twoSteps)
            return kFailed;
    }
    if (!FitOnset())
        return kFailed;
    if (attempts > kMaxPasses)
        return kNotYet;
    switch (CheckShortParts()) {
    case 0:
        return kScheduled;
    case kTooShort:
        break;
    default:
        return kFailed;
    }
    // After a too-short part the syllable is retimed and scheduling starts again from BuildUnits;
    // a nested result other than failure or wait counts as scheduled.
    if (const int r = Retime(); r >= 0)
        return r;
    const int again = Schedule();
    return again == kFailed || again == kNotYet ? again : kScheduled;
}

}  // namespace cx

namespace cx {

namespace {

// Longest time in seconds that window 5 reaches back into the lead unit.
constexpr double kWindowLead = 0.08;
// Multiplied by the step to give the ten-step threshold in ClusterOnset.
constexpr double kTenSteps = 10.0;

// A unit's consonant class: a stationary consonant whose two unflagged bytes agree.
enum class Consonant { kNone, kUnflagged, kFlagged, kMixed };

Consonant ClassOf(const CPhoneticUnit& u)
{
    // A consonant whose two unflagged bytes disagree is kMixed, which makes both record walks
    // fail.
    if (u.kind != kUnitConsonant)
        return Consonant::kNone;
    if (u.firstUnflagged == 1 && u.secondUnflagged == 1)
        return Consonant::kUnflagged;
    if (u.firstUnflagged == 0 && u.secondUnflagged == 0)
        return Consonant::kFlagged;
    return Consonant::kMixed;
}

// Totals of the units from `from` up to the first unit of kind 6 (excluded); null when none.
const CPhoneticUnit* SumToIntoNucleus(const CPhoneticUnit* from, double& sum)
{
    sum = 0.0;
    for (const CPhoneticUnit* u = from; u != nullptr; u = u->Next()) {
        if (u->kind == kUnitIntoNucleus)
            return u;
        sum += u->total;
    }
    return nullptr;
}

}  // namespace

// What the legato walk has gathered before the nucleus or a consonant cluster.
struct LegatoWalk {
    // Totals of the units passed before the first flagged consonant; it becomes the previous-tail
    // length.
    double lead = 0.0;     // L
    // Totals of the units in front of flagged consonants after the first one.
    double cluster = 0.0;  // C
    Span y;                // the spans of the unit before the first flagged consonant
    bool flagged = false;
    // The first flagged consonant met, or else the unflagged consonant that ClusterOnset starts
    // from.
    const CPhoneticUnit* firstConsonant = nullptr;
    // Absolute bounds in seconds of the note-to-note record.
    double start = 0.0, end = 0.0;
    // Set by ClusterOnset once it has placed the onset; while it is false, LegatoRecords places
    // nothing.
    bool placed = false;
};

int CPhoneticTimeline::BuildRecords()
{
    // All records are reset first. The attack records are built after silence and the note-to-note
    // records otherwise, release and body are added when a silence follows, and 1 is returned only
    // when queuing produced a queue.
    m_records.ResetAll();
    const CNoteSyllable& syl = *m_syllable;
    if (m_units == nullptr)
        return 0;
    const bool afterSilence = syl.state == CNoteSyllable::kAfterSilence;
    if (!(afterSilence ? OnsetRecords() : LegatoRecords()))
        return 0;
    const bool silenceFollows = syl.linkToNext == CNoteSyllable::kSeparate;
    if (silenceFollows && !ReleaseRecords())
        return 0;
    if (m_records.QueueRecords(afterSilence, silenceFollows, m_queue, 2) != 0)
        return 0;
    return m_queue != nullptr ? 1 : 0;
}

bool CPhoneticTimeline::OnsetRecords()
{
    const CNoteSyllable& syl = *m_syllable;
    const double t0 = syl.start;
    double lead = 0.0;
    CPhoneticUnit* u = m_units->First();
    if (u == nullptr)
        return true;
    CPhoneticUnit* w = nullptr;
    // Walks the pairs (u, w) from the list head until w is an unflagged consonant or the nucleus,
    // adding the totals of the units passed to lead. A mixed consonant fails, and running off the
    // end places nothing but succeeds.
    for (;; u = w) {
        w = u->Next();
        if (w == nullptr)
            return true;
        const Consonant c = ClassOf(*w);
        if (c == Consonant::kMixed)
            return false;
        if (c == Consonant::kUnflagged || w->kind == kUnitNucleus)
            break;
        lead += u->total;
    }
    const Span us = SpanOf(*u);
    double start = 0.0, end = 0.0;
    CSegmentRecord& onset = m_records[CSegmentRecordSet::kAttack];
    // A syllable articulation into the nucleus that is followed by something other than the
    // nucleus is placed as if the nucleus followed, but only when that following unit has no
    // duration.
    const bool syllableAhead = w->kind != kUnitNucleus && u->syllable && u->kind == kUnitIntoNucleus;
    if (syllableAhead && w->total > 0.0)
        return false;
    if (w->kind == kUnitNucleus || syllableAhead) {
        // With timing from units, the onset is placed at the start itself: t0 1.0 with halves 0.03
        // and 0.05 starts it at 1.0, ends it at 1.05, and sets timesB[3] to 0.97.
        if (syl.timingFromUnits == 1) {
            start = t0;
            end = t0 + us.second;
            onset.timesB[3] = t0 - us.first;
            onset.timesB[4] = t0;
        } else {
            start = lead + us.first + t0;
            end = lead + us.total + t0;
            onset.timesB[3] = lead + t0;
            onset.timesB[4] = start;
        }
    } else {
        // Before an unflagged consonant the onset runs on to the into-nucleus articulation v, with
        // m the totals in between; without such an articulation nothing is placed.
        double m = 0.0;
        const CPhoneticUnit* v = SumToIntoNucleus(w, m);
        if (v == nullptr)
            return true;
        const Span vs = SpanOf(*v);
        if (syl.timingFromUnits == 1) {
            start = t0 - (m + us.second + vs.first);
            end = t0 + vs.second;
            onset.timesB[3] = t0 - (m + us.total + vs.first);
        } else {
            start = lead + us.first + t0;
            end = m + us.total + lead + vs.total + t0;
            onset.timesB[3] = lead + t0;
        }
        onset.timesB[4] = start;
    }
    CSegmentRecord& leadRecord = m_records[CSegmentRecordSet::kLeadGap];
    // The lead-gap record covers the gap, the lead and u's first part, and it ends where the onset
    // starts.
    leadRecord.length = syl.gap + lead + us.first;
    leadRecord.timesA[0] = start;
    leadRecord.start = start - leadRecord.length;
    onset.start = start;
    onset.length = end - start;
    onset.timesA[0] = end;
    onset.key2 = syl.pitch;
    onset.timesB[1] = t0;
    return true;
}

bool CPhoneticTimeline::LegatoRecords()
{
    const CNoteSyllable& syl = *m_syllable;
    const double t0 = syl.start;
    CSegmentRecord& onset = m_records[CSegmentRecordSet::kNoteToNote];
    LegatoWalk walk;
    CPhoneticUnit* u = m_units->First();
    if (u == nullptr)
        return true;
    // Units before the first flagged consonant add to lead, the first flagged consonant records
    // the spans of the unit before it, and later flagged ones add to cluster; an unflagged
    // consonant hands placement to ClusterOnset.
    for (;; u = u->Next()) {
        CPhoneticUnit* w = u->Next();
        if (w == nullptr)
            return true;
        const Consonant c = ClassOf(*w);
        if (c == Consonant::kMixed)
            return false;
        if (w->kind == kUnitNucleus)
            break;
        if (c == Consonant::kUnflagged) {
            const bool syllableAhead = u->syllable && u->kind == kUnitIntoNucleus;
            if (syllableAhead && w->total > 0.0)
                return false;
            if (syllableAhead)
                break;
            if (!ClusterOnset(*u, *w, walk))
                return false;
            if (!walk.placed)
                return true;
            // u is cleared so that the nucleus-based placement below is skipped, since
            // ClusterOnset already set the bounds.
            u = nullptr;
            break;
        }
        if (c == Consonant::kFlagged) {
            if (!walk.flagged) {
                walk.flagged = true;
                walk.y = SpanOf(*u);
                walk.firstConsonant = w;
            } else {
                walk.cluster += u->total;
            }
        } else {
            walk.lead += u->total;
        }
    }
    if (u != nullptr) {
        // The unit before the nucleus (or the syllable articulation) carries the onset.
        const Span x = SpanOf(*u);
        const Span& y = walk.y;
        const double cl = walk.cluster;
        onset.timesA[4] = walk.flagged ? y.first : x.first;
        // With timing from units the onset ends x's second part after t0; for example, t0 2.0,
        // cluster 0, y total 0.05 and x halves 0.02 and 0.04 give start 1.93 and end 2.04.
        if (syl.timingFromUnits == 1) {
            walk.start = t0 - (cl + y.total + x.first);
            walk.end = t0 + x.second;
            onset.timesA[2] = t0;
            onset.timesB[2] = t0;
            if (walk.flagged)
                onset.timesA[1] = t0 - (cl + y.second + x.first);
        } else {
            walk.start = t0;
            walk.end = cl + y.total + x.total + t0;
            onset.timesA[2] = cl + y.total + x.first + t0;
            if (walk.flagged) {
                onset.timesB[2] = walk.firstConsonant->first + y.total + t0;
                onset.timesA[1] = t0 + y.first;
            } else {
                onset.timesB[2] = cl + y.total + x.first + t0;
            }
        }
        onset.timesA[3] = x.second;
    }
    // Without a previous note, key1 takes kNoKey in both the onset and the tail.
    const float previousPitch = syl.previous != nullptr ? syl.previous->pitch : CDBEntryRef::kNoKey;
    onset.start = walk.start;
    onset.length = walk.end - walk.start;
    onset.timesA[0] = walk.end;
    onset.key1 = previousPitch;
    onset.key2 = syl.pitch;
    onset.timesB[1] = t0;
    CSegmentRecord& tail = m_records[CSegmentRecordSet::kPreviousTail];
    tail.length = walk.lead;
    tail.timesA[0] = walk.start;
    // The previous-tail record lasts lead seconds and ends where the onset starts.
    tail.start = walk.start - walk.lead;
    tail.key1 = tail.key2 = previousPitch;
    return true;
}

bool CPhoneticTimeline::ClusterOnset(const CPhoneticUnit& u, const CPhoneticUnit& w, LegatoWalk& walk)
{
    const CNoteSyllable& syl = *m_syllable;
    const double t0 = syl.start;
    if (!walk.flagged)
        walk.firstConsonant = &w;
    // c is w or, when a second consonant follows w, that second consonant. It is split into halves
    // h1 and h2, and k is the into-nucleus articulation after it, with m the totals in between.
    const CPhoneticUnit& c = w.Next() != nullptr && w.Next()->kind == kUnitConsonant ? *w.Next() : w;
    const double h1 = 0.5 * c.total, h2 = c.total - h1, ht = c.total;
    double m = 0.0;
    const CPhoneticUnit* k = SumToIntoNucleus(c.Next(), m);
    if (k == nullptr)
        return true;
    // p counts the consonants among the note's own items (0 when there are none). q0 and q1 count
    // the own-note consonants before the nucleus without and with the unflagged mark.
    int p = 0, q0 = 0, q1 = 0;
    if (const CPhonemeItemList* own = syl.OwnItems())
        for (const CPhonemeItem* item = own->First(); item != nullptr; item = item->Next())
            p += item->role == CPhonemeItem::kConsonant ? 1 : 0;
    for (const CPhonemeItem* item = syl.Parser() != nullptr ? syl.Parser()->Items().First() : nullptr;
         item != nullptr && item->role != CPhonemeItem::kNucleus; item = item->Next()) {
        if (item->role == CPhonemeItem::kConsonant && item->ownNote == 1)
            ++(item->unflaggedMark != 0 ? q1 : q0);
    }
    const Span x = SpanOf(u);
    const Span ks = SpanOf(*k);
    const Span& y = walk.y;
    const double cl = walk.cluster;
    const double r = m + cl + y.total + x.total + ht + ks.first;
    const double tenSteps = kTenSteps * Step();
    const bool fromUnits = syl.timingFromUnits == 1;
    CSegmentRecord& onset = m_records[CSegmentRecordSet::kNoteToNote];
    // With no own consonant and both kinds of marked consonant, the onset spans all of r; for
    // example, x total 0.04, c total 0.06 and k first 0.02, with m, cl and y at zero, give r 0.12.
    if (p == 0 && q0 >= 1 && q1 >= 1) {
        if (fromUnits) {
            walk.start = t0 - r;
            walk.end = t0 + ks.second;
            onset.timesA[2] = t0;
            onset.timesB[2] = t0 - (m + h2 + ks.first);
        } else {
            walk.start = t0;
            walk.end = m + cl + y.total + x.total + ht + ks.total + t0;
            onset.timesA[2] = r + t0;
            onset.timesB[2] = cl + y.total + x.total + h1 + t0;
        }
        onset.timesA[1] = walk.start;
        const CPhoneticUnit* before = walk.firstConsonant->Previous();
        onset.timesA[4] = before != nullptr ? before->first : 0.0;
    } else {
        const bool bothUnflagged = u.firstUnflagged == 1 && u.secondUnflagged == 1;
        // Otherwise u must be unflagged in both bytes, or unflagged only in its second byte; any
        // other pattern fails.
        if (!bothUnflagged && !(u.firstUnflagged == 0 && u.secondUnflagged == 1))
            return false;
        // Only u's unflagged part counts: its whole total, or just its second part.
        const double xu = bothUnflagged ? x.total : x.second;
        if (fromUnits) {
            walk.start = t0 - (m + xu + ht + ks.first);
            walk.end = t0 + ks.second;
            onset.timesA[2] = t0;
            onset.timesB[2] = t0 - (m + h2 + ks.first);
            onset.timesA[4] = m + xu + ht + ks.first;
            // timesA[1] is set only when the span before k exceeds ten steps.
            if (ks.first > tenSteps)
                onset.timesA[1] = t0 - ks.first;
        } else {
            walk.end = m + cl + y.total + x.total + ht + ks.total + t0;
            onset.timesA[2] = r + t0;
            onset.timesB[2] = cl + y.total + x.total + h1 + t0;
            const double held = bothUnflagged ? x.total : x.second;
            walk.start = cl + y.total + (bothUnflagged ? 0.0 : x.first) + t0;
            onset.timesA[4] = bothUnflagged ? x.first : x.second;
            if (m + ht + held + ks.first > tenSteps)
                onset.timesA[1] = cl + y.total + (bothUnflagged ? x.first : x.total) + t0;
        }
    }
    onset.timesA[3] = ks.second;
    walk.placed = true;
    return true;
}

bool CPhoneticTimeline::ReleaseRecords()
{
    const CNoteSyllable& syl = *m_syllable;
    const CPhoneticUnit* nucleus = m_units->FindFirstByKind(kUnitNucleus);
    if (nucleus == nullptr)
        return true;
    // n sums the units after the nucleus up to the into-last plus its first part, and the release
    // starts n before the note end: end 3.0 with n 0.08 starts it at 2.92. Without a nucleus or an
    // into-last nothing is placed, yet the call succeeds.
    double n = 0.0;
    const CPhoneticUnit* last = nucleus->Next();
    for (; last != nullptr && last->kind != kUnitIntoLast; last = last->Next())
        n += last->total;
    if (last == nullptr)
        return true;
    const Span ls = SpanOf(*last);
    n += ls.first;
    CSegmentRecord& release = m_records[CSegmentRecordSet::kRelease];
    release.start = syl.end - n;
    release.timesA[0] = syl.end;
    release.length = syl.end - release.start;
    release.timesA[1] = release.start;
    release.timesA[2] = syl.end;
    release.timesB[4] = syl.end + ls.second;
    release.key1 = syl.pitch;
    const CSegmentRecord& onset = m_records[syl.state == CNoteSyllable::kAfterSilence ? CSegmentRecordSet::kAttack
                                                                                      : CSegmentRecordSet::kNoteToNote];
    CSegmentRecord& body = m_records[CSegmentRecordSet::kBody];
    // The body runs from the end of the onset record to the release start.
    body.start = onset.start + onset.length;
    body.timesA[0] = release.start;
    body.length = body.timesA[0] - body.start;
    body.key1 = body.key2 = syl.pitch;
    body.timesB[1] = syl.start;
    return true;
}

int CPhoneticTimeline::FillParamWindow(CParamWindow& window)
{
    const CNoteSyllable& syl = *m_syllable;
    if (m_units == nullptr)
        return 1;
    const int32_t k = LeadKind();
    const double t0 = syl.start;
    double lead = 0.0;
    const CPhoneticUnit* firstLead = nullptr;
    const CPhoneticUnit* into = m_units->First();
    // Sums the totals before the into-nucleus articulation, leaving out one lead unit. A second
    // lead returns 1, and a list without an into-nucleus articulation returns 0 with the window
    // untouched.
    for (; into != nullptr && into->kind != kUnitIntoNucleus; into = into->Next()) {
        if (into->kind != k) {
            lead += into->total;
        } else if (firstLead == nullptr) {
            firstLead = into;
        } else {
            return 1;
        }
    }
    if (into == nullptr)
        return 0;
    const Span s6 = SpanOf(*into);
    // Only windows 5, 6 and 7 are filled; any other id returns 1.
    if (window.id != 5 && window.id != 6 && window.id != 7)
        return 1;
    if (syl.timingFromUnits != 1) {
        // Without timing from units, the window runs from t0 through the into-nucleus articulation
        // and is anchored at that articulation's boundary.
        window.start = t0;
        window.anchor = lead + s6.first + t0;
        window.end = lead + s6.total + t0;
        return 0;
    }
    window.anchor = t0;
    if (window.id == 5) {
        // Window 5 reaches back half the lead unit, capped at kWindowLead, and forward 0.4 of the
        // note length; a lead of 0.1 and a length of 0.5 give t0 - 0.05 to t0 + 0.2.
        window.start = t0 - (firstLead != nullptr ? std::min(kWindowLead, firstLead->total / 2.0) : 0.0);
        window.end = t0 + 0.4 * syl.length;
    } else {
        const CPhoneticUnit* after = firstLead != nullptr ? firstLead->Next() : nullptr;
        window.start = t0 - (lead - (after != nullptr ? after->first : 0.0) + s6.first);
        window.end = t0 + s6.second;
    }
    return 0;
}

}  // namespace cx
