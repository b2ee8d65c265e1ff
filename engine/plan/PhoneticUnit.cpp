/*
 * Loads a phonetic unit's part lengths from the voice database articulation entries, completes a
 * missing part from the total, and keeps saved copies of the lengths so that later Scale and Fit
 * calls can be undone by Restore or measured against them. LoadFromDb must run first, because it
 * fills the phoneme fields and the saved lengths that Fit and Restore read. CopyTo copies every
 * field, including the borrowed dictionary and database pointers. The unit list inserts such
 * copies and looks up units by kind.
 */
#include "engine/plan/PhoneticUnit.h"

#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/PhonemeLookup.h"

#include <algorithm>
#include <memory>

namespace cx {

namespace {

// EntryLengths fills total as first + second, so the three never disagree here.
struct PartLengths {
    double total = 0.0;
    double first = 0.0;
    double second = 0.0;
};

// Reads the region from track 0; when nothing can be read, the length is 0 rather than a failure.
double RegionLength(CDbEntryChunk& entry, int region)
{
    const std::unique_ptr<CSmsRegion> r = entry.ReadTrackRegion(0, region, 0);
    return r != nullptr ? r->Length() : 0.0;
}

// The entry's default region is its first part, the region after it its second part.
PartLengths EntryLengths(CDbEntryChunk& entry, bool withSecond)
{
    PartLengths p;
    p.first = RegionLength(entry, -1);
    // Without a default region index, second stays 0 and total equals first.
    if (withSecond && entry.defaultRegion >= 0)
        p.second = RegionLength(entry, entry.defaultRegion + 1);
    p.total = p.first + p.second;
    return p;
}

}  // namespace

// Answers 1 when either name is missing from the dictionary or SettleParts rejects the lengths,
// else 0. When both names are the same phoneme, or there is no database, nothing is fetched and
// the unit keeps its current lengths; active then follows whether total is positive.
int CPhoneticUnit::LoadFromDb(const char* firstName, const char* secondName, float keyValue)
{
    const int32_t a = SmallPhonemeIndex(m_dictionary, firstName);
    const int32_t b = SmallPhonemeIndex(m_dictionary, secondName);
    if (a < 0 || b < 0)
        return 1;
    firstPhoneme = uint8_t(a);
    secondPhoneme = uint8_t(b);
    firstUnflagged = UnflaggedPhoneme(m_dictionary, a);
    secondUnflagged = UnflaggedPhoneme(m_dictionary, b);
    if (a != b && m_db != nullptr) {
        DbEntryPick pick;
        // No blending of entries: a weight of 0.5 or more takes the second entry's lengths whole,
        // otherwise the first entry's stay.
        if (m_db->FetchArticulation(a, uint32_t(b), keyValue, pick) == 0 && pick.a != nullptr) {
            PartLengths chosen = EntryLengths(*pick.a, true);
            if (pick.b != nullptr) {
                // The second entry's trailing part counts only where the phonemes differ in kind
                // or are both unflagged.
                const bool withSecond = firstUnflagged != secondUnflagged || (firstUnflagged && secondUnflagged);
                const PartLengths lengthsB = EntryLengths(*pick.b, withSecond);
                if (pick.weight >= 0.5f)
                    chosen = lengthsB;
            }
            total = chosen.total;
            first = chosen.first;
            second = chosen.second;
        }
    }
    // The saved copies are taken after settling, so Restore returns to the settled parts, not the
    // raw ones.
    if (SettleParts() != 0)
        return 1;
    active = total > 0.0 ? 1 : 0;
    savedTotal = total;
    savedFirst = first;
    savedSecond = second;
    savedShift = shift;
    return 0;
}

// Fills a missing part from total. For example, with total 10: first 4 and second 0 gives second
// 6; first 10 gives halves of 5 and 5; first 12 answers 1. Both parts zero also gives halves. A
// zero total leaves everything untouched.
int CPhoneticUnit::SettleParts()
{
    if ((first != 0.0 && second != 0.0) || total == 0.0)
        return 0;
    auto halves = [this] {
        first = total * 0.5;
        second = total - total * 0.5;
    };
    if (first == 0.0 && second == 0.0) {
        halves();
        return 0;
    }
    double& lone = first != 0.0 ? first : second;
    double& other = first != 0.0 ? second : first;
    if (lone > total)
        return 1;
    if (lone < total)
        other = total - lone;
    else
        halves();
    return 0;
}

int CPhoneticUnit::CopyTo(CPhoneticUnit* target) const
{
    if (target == nullptr)
        return 1;
    target->active = active;
    target->firstScaled = firstScaled;
    target->secondScaled = secondScaled;
    target->firstUnflagged = firstUnflagged;
    target->secondUnflagged = secondUnflagged;
    target->syllable = syllable;
    target->total = total;
    target->first = first;
    target->second = second;
    target->shift = shift;
    target->savedTotal = savedTotal;
    target->savedFirst = savedFirst;
    target->savedSecond = savedSecond;
    target->savedShift = savedShift;
    target->firstScale = firstScale;
    target->secondScale = secondScale;
    target->firstPhoneme = firstPhoneme;
    target->secondPhoneme = secondPhoneme;
    target->consonantAdvancement = consonantAdvancement;
    target->noteNumber = noteNumber;
    target->thirdValue = thirdValue;
    target->language = language;
    target->program = program;
    target->kind = kind;
    target->m_dictionary = m_dictionary;
    target->m_db = m_db;
    return 0;
}

// The shift moves the boundary between the parts without changing total. For example, first 3,
// second 7 and shift 1 give 4 and 6. The shift is ignored when total is not positive.
int CPhoneticUnit::GetSpan(double* firstOut, double* secondOut, double* totalOut) const
{
    if (firstOut == nullptr || secondOut == nullptr || totalOut == nullptr)
        return 1;
    *totalOut = total;
    const double s = total > 0.0 ? shift : 0.0;
    *firstOut = first + s;
    *secondOut = second - s;
    return 0;
}

// Answers 2 when the space is below the minimum, else 0 when total reaches max(10% of available,
// minimum), else 1. For example, available 50 and minimum 3 need a total of 5.
int CPhoneticUnit::CheckFit(double available, double minimum) const
{
    if (available < minimum)
        return 2;
    return total >= std::max(available * 0.1, minimum) ? 0 : 1;
}

// Saved lengths are untouched, so Restore undoes any scaling.
int CPhoneticUnit::Scale(double factor)
{
    total *= factor;
    first *= factor;
    second *= factor;
    shift *= factor;
    return 0;
}

void CPhoneticUnit::Restore()
{
    total = savedTotal;
    first = savedFirst;
    second = savedSecond;
    shift = savedShift;
    firstScale = secondScale = 1.0;
    firstScaled = secondScaled = 0;
}

// Inactive units are left alone. Mode 1 rescales both parts to sum to total while keeping their
// ratio: first 2, second 6 and total 4 give 1 and 3 with a scale of 0.5. The other modes recompute
// total from the parts and record each part's ratio to its saved length, where a zero saved length
// gives a ratio of 0.
int CPhoneticUnit::Fit(int mode)
{
    if (!active)
        return 0;
    auto firstRatio = [this] { return savedFirst != 0.0 ? first / savedFirst : 0.0; };
    auto secondRatio = [this] { return savedSecond != 0.0 ? second / savedSecond : 0.0; };
    switch (mode) {
    case 1:
        if (first != 0.0 && second != 0.0) {
            const double newFirst = first * total / (first + second);
            const double scale = newFirst / first;
            firstScale = secondScale = scale;
            first = newFirst;
            second = total - newFirst;
            shift *= scale;
            firstScaled = secondScaled = 1;
        }
        return 0;
    case 2:
        total = first + second;
        firstScale = firstRatio();
        firstScaled = 1;
        // Mode 2 leaves the shift unscaled and reports a negative one as 1.
        return shift < 0.0 ? 1 : 0;
    case 3:
        total = first + second;
        secondScale = secondRatio();
        secondScaled = 1;
        if (shift != 0.0)
            shift *= secondScale;
        return 0;
    default:
        total = first + second;
        firstScale = firstRatio();
        secondScale = secondRatio();
        firstScaled = secondScaled = 1;
        if (shift != 0.0)
            shift *= secondScale;
        return 0;
    }
}

// The list owns the new copy; the source unit stays where it is.
int CPhoneticUnitList::InsertCopy(const CPhoneticUnit* unit, CPhoneticUnit* before)
{
    if (unit == nullptr)
        return 1;
    auto copy = std::make_unique<CPhoneticUnit>();
    if (unit->CopyTo(copy.get()) != 0)
        return 1;
    m_units.InsertBefore(std::move(copy), before);
    return 0;
}

CPhoneticUnit* CPhoneticUnitList::FindFirstByKind(int32_t kind) const
{
    for (CPhoneticUnit* u = First(); u != nullptr; u = u->Next())
        if (u->kind == kind)
            return u;
    return nullptr;
}

// Answers 1 without a dictionary or when more than one unit has the kind. When none has it, the
// answer is 0 and phoneme is left unchanged.
int CPhoneticUnitList::GetSinglePhoneme(int32_t kind, uint8_t& phoneme) const
{
    if (m_dictionary == nullptr)
        return 1;
    const CPhoneticUnit* found = nullptr;
    for (const CPhoneticUnit* u = First(); u != nullptr; u = u->Next()) {
        if (u->kind != kind)
            continue;
        if (found != nullptr)
            return 1;
        found = u;
    }
    if (found != nullptr)
        phoneme = found->firstPhoneme;
    return 0;
}

}  // namespace cx
