#include "engine/plan/PhoneticTimeline.h"

#include "engine/db/PhonemeGroup.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/PhonemeLookup.h"
#include "engine/plan/PhonemeTiming.h"
#include "engine/plan/SynthEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace cx {

namespace {

constexpr double kTimeTolerance = 1e-8;
constexpr double kLongestOnset = 0.3;
constexpr const char* kSilenceNames[] = {"SILENCE", "Sil"};
constexpr const char* kBreathNames[] = {"*in", "Asp"};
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

bool IsArticulation(int32_t kind)
{
    return kind == kUnitArticulation || kind == kUnitIntoNucleus || kind == kUnitIntoLast;
}

void SetStationaryTotal(CPhoneticUnit& u, double total)
{
    u.total = total;
    u.first = total * 0.5;
    u.second = total - total * 0.5;
    u.active = total > 0.0 ? 1 : 0;
}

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

double AdvancementOffset(int note)
{
    return note <= 72 ? 0.0 : -0.6 * (note - 72);
}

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
    return m_syllable->state == CNoteSyllable::kAfterSilence ? kUnitSilence : kUnitPreviousNucleus;
}

const char* CPhoneticTimeline::SilenceName() const
{
    return kSilenceNames[m_syllable->language == 1 ? 1 : 0];
}

bool CPhoneticTimeline::AppendStationary(const CPhonemeItem& item)
{
    const int32_t index = SmallPhonemeIndex(m_syllable->dictionary, item.Name());
    if (index < 0)
        return false;
    CPhoneticUnit unit(m_syllable->dictionary, m_syllable->voiceDb);
    unit.firstPhoneme = unit.secondPhoneme = uint8_t(index);
    unit.firstUnflagged = unit.secondUnflagged = UnflaggedPhoneme(m_syllable->dictionary, index);
    unit.consonantAdvancement = item.consonantAdvancement;
    unit.noteNumber = m_syllable->event->noteNumber;
    unit.kind = KindOfRole(item.role);
    unit.language = m_syllable->language;
    unit.program = m_syllable->program;
    return m_units->InsertCopy(&unit) == 0;
}

bool CPhoneticTimeline::LoadArticulation(CPhoneticUnit& unit, const CPhonemeItem& first, const char* secondName)
{
    unit.language = m_syllable->language;
    unit.program = m_syllable->program;
    // Across a change of voice the previous nucleus has no articulation in this voice.
    if (first.role == CPhonemeItem::kPreviousNucleus && m_syllable->voiceChanged == 1) {
        unit.firstPhoneme = uint8_t(SmallPhonemeIndex(m_syllable->dictionary, first.Name()));
        unit.secondPhoneme = uint8_t(SmallPhonemeIndex(m_syllable->dictionary, secondName));
        return true;
    }
    return unit.LoadFromDb(first.Name(), secondName, m_syllable->pitch) == 0;
}

int CPhoneticTimeline::BuildUnits()
{
    m_units.reset();
    CNoteSyllable& syl = *m_syllable;
    if (syl.dictionary == nullptr || syl.voiceDb == nullptr || syl.Parser() == nullptr || syl.event == nullptr)
        return 0;
    m_units = std::make_unique<CPhoneticUnitList>(syl.dictionary, syl.voiceDb);
    CPhonemeItemList& items = syl.Parser()->Items();
    for (CPhonemeItem* item = items.First(); item != nullptr;) {
        CPhonemeItem* next = item->Next();
        if (item->role == CPhonemeItem::kSilence || item->role == CPhonemeItem::kPreviousNucleus)
            items.Remove(item);
        item = next;
    }
    if (syl.state == CNoteSyllable::kAfterSilence) {
        items.Add(SilenceName(), items.First());
        items.GetCurrent()->role = CPhonemeItem::kSilence;
        items.GetCurrent()->consonantAdvancement = 0;
    } else if (syl.previous != nullptr && syl.previous->PhonemeItems() != nullptr) {
        for (CPhonemeItem* carried = syl.previous->PhonemeItems()->Last(); carried != nullptr;
             carried = carried->Previous()) {
            carried->ownNote = 0;
            items.InsertCopy(carried, items.First());
        }
    }
    items.Add(SilenceName());
    items.GetCurrent()->role = CPhonemeItem::kSilence;
    items.GetCurrent()->consonantAdvancement = 0;

    const CPhonemeGroup* groups = syl.dictionary->Groups();
    const CPhonemeItem* merged = nullptr;
    bool nucleusReached = false;
    int nuclei = 0, carried = 0;
    for (const CPhonemeItem* item = items.First(); item != nullptr; item = item->Next()) {
        nuclei += item->role == CPhonemeItem::kNucleus ? 1 : 0;
        carried += item->role == CPhonemeItem::kPreviousNucleus ? 1 : 0;
        if (nuclei > 1 || carried > 1)
            return 0;
        const CPhonemeItem* previous = item->Previous();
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
        if (const CPhonemeItem* next = item->Next(); next != nullptr && groups != nullptr) {
            const std::string name = std::string(item->Name()) + next->Name();
            if (name.size() <= kLongestPhonemeName && groups->ContainsName(name.c_str(), "Syllables")) {
                if (!LoadArticulation(syllableUnit, *previous, name.c_str()))
                    return 0;
                if (syllableUnit.total > 0.0) {
                    chosen = &syllableUnit;
                    target = next;
                    merged = next;
                    syllableUnit.syllable = 1;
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
        if (item->Next() == nullptr) {
            unit.kind = kUnitIntoLast;
        } else if (!nucleusReached && target->role == CPhonemeItem::kNucleus) {
            unit.kind = kUnitIntoNucleus;
            nucleusReached = true;
        } else {
            unit.kind = kUnitArticulation;
        }
        if (m_units->InsertCopy(&unit) != 0 || !AppendStationary(*item))
            return 0;
    }
    return 1;
}

int CPhoneticTimeline::ScaleConsonants()
{
    const double twoSteps = 2.0 * Step();
    for (CPhoneticUnit* u = m_units->First(); u != nullptr; u = u->Next()) {
        if (u->kind != kUnitConsonant)
            continue;
        CPhoneticUnit* w = u->Next();
        CPhoneticUnit* before = u->Previous();
        if (w == nullptr || before == nullptr)
            return 0;
        const int v = int(std::trunc(AdvancementOffset(int(u->noteNumber)))) + int(u->consonantAdvancement);
        const double f = AdvancementFactor(v);
        if (!IsArticulation(w->kind)) {
            before->Scale(f);
            continue;
        }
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
    if (into == nullptr || last == nullptr)
        return 1;
    int leads = 0, nuclei = 0;
    double sumBefore = 0.0, sumAfter = 0.0;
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
    const double m = syl.length >= twoSteps ? std::max(syl.length * 0.1, twoSteps) : 0.0;
    const double room = syl.length - m;
    const bool fromUnits = syl.timingFromUnits == 1;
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
    if (leads != 1)
        return 0;
    const double twoSteps = 2.0 * Step();
    double lead = 0.0, space = 0.0;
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
    const double r = space / sum;
    for (CPhoneticUnit* u = firstLead; u != nullptr; u = u->Next()) {
        if (u->kind == s) {
            SetStationaryTotal(*u, (u->kind == kUnitSilence ? lead - syl.gap : lead) / leads);
        } else if (u->kind == kUnitConsonant || u->kind == kUnitArticulation) {
            ScaleWhole(*u, r);
        } else if (u == into) {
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
    if (onset <= limit || nuclei == 0)
        return 1;
    const double nucleusTotal = (syl.length - (tail + SpanOf(*last).first + limit)) / nuclei;
    for (CPhoneticUnit* u = first; u != last; u = u->Next())
        if (u->kind == kUnitNucleus)
            SetStationaryTotal(*u, nucleusTotal);
    return ScaleOnset(first, limit / onset) ? 1 : 0;
}

int CPhoneticTimeline::CheckShortParts()
{
    const double step = Step();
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
    if (unit.total < 2.0 * step)
        return kTooShort;
    const Span s = SpanOf(unit);
    double first = s.first, second = s.second;
    if (first < second) {
        second -= step - first;
        first = step;
    } else {
        first -= step - second;
        second = step;
    }
    unit.Restore();
    unit.first = first;
    unit.second = second;
    unit.shift = unit.savedShift = 0.0;
    return unit.Fit(4) == 0 ? 0 : 1;
}

int CPhoneticTimeline::Retime()
{
    CNoteSyllable& syl = *m_syllable;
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
    ++attempts;
    if (m_syllable == nullptr || !BuildUnits() || !ScaleConsonants() || !SetStationaryLengths())
        return kFailed;
    CNoteSyllable& syl = *m_syllable;
    const double twoSteps = 2.0 * Step();
    CPhoneticUnit* nucleus = m_units->FindFirstByKind(kUnitNucleus);
    if (nucleus == nullptr)
        return kFailed;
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
            if (breathIndex >= 0 && nucleus->firstPhoneme == breathIndex && nucleus->total < twoSteps) {
                breath = 1;
                if (!FitLead())
                    return kFailed;
            }
            const CPhoneticUnit* silence = m_units->FindFirstByKind(kUnitSilence);
            if (silence == nullptr)
                return kFailed;
            if (silence->total < 0.0 && !FitLead())
                return kFailed;
        }
    } else if (syl.state == CNoteSyllable::kConnected) {
        if (fromUnits && syl.previous != nullptr) {
            const CPhoneticUnit* carried = m_units->FindFirstByKind(kUnitPreviousNucleus);
            if (carried == nullptr)
                return kFailed;
            const int fit = carried->CheckFit(syl.previous->nucleusSpan, twoSteps);
            if (fit == 2)
                return kNotYet;
            if (fit == 1 && !FitLead())
                return kFailed;
            const double e = syl.previous->start + syl.previous->onsetLength;
            carried = m_units->FindFirstByKind(kUnitPreviousNucleus);
            if (syl.phraseEndPending && e < syl.clock && carried->total < syl.clock - e && !FitLead())
                return kFailed;
        }
    } else {
        return kFailed;
    }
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
    if (const int r = Retime(); r >= 0)
        return r;
    const int again = Schedule();
    return again == kFailed || again == kNotYet ? again : kScheduled;
}

}  // namespace cx
