/*
 * Implements the held-unit slot and the helpers that unit players share. CHeldUnit takes one side
 * of a database pick together with its two default regions. The region helpers read frames through
 * the unit's stream and give nothing without one. CUnitValues reads or blends the pitch and set-0
 * excitation of frames. CUnitPlayer keeps two slots and retakes each only when needed.
 */
#include "engine/synth/UnitPlayer.h"

#include "engine/db/DbChunks.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"

#include <cmath>

namespace cx {

CHeldUnit::CHeldUnit() = default;
CHeldUnit::~CHeldUnit() = default;
CHeldUnit::CHeldUnit(CHeldUnit&&) noexcept = default;
CHeldUnit& CHeldUnit::operator=(CHeldUnit&&) noexcept = default;

void CHeldUnit::Clear()
{
    // Regions may read through the entry's stream: they go first.
    epr.reset();
    res.reset();
    // The owned entry goes after its regions. Entry is cleared last, so Stream gives null
    // afterwards.
    owned.reset();
    entry = nullptr;
}

// Clearing first means an empty side leaves the slot empty. Ownership moves only when the pick's
// owned pointer is the very entry taken; otherwise the entry stays the database's.
void CHeldUnit::Take(DbEntryPick& pick, bool second, uint32_t contentMask)
{
    Clear();
    entry = second ? pick.b : pick.a;
    std::unique_ptr<CDbEntryChunk>& handed = second ? pick.ownedB : pick.ownedA;
    if (handed && handed.get() == entry)
        owned = std::move(handed);
    if (entry) {
        epr = entry->ReadEpRRegion(contentMask);
        res = entry->ReadResRegion(contentMask);
    }
}

CChunkStream* CHeldUnit::Stream() const { return entry ? entry->dbStream : nullptr; }

CUnitValues CUnitValues::Of(const CSmsFrame& f)
{
    const CSmsResonanceSet& s = f.resonanceSets[0];
    return {f.pitch, s.gain, s.slope, s.slopeDepth};
}

CUnitValues CUnitValues::Blend(const CSmsFrame& a, const CSmsFrame& b, double w)
{
    const CUnitValues x = Of(a), y = Of(b);
    return {x.pitch + (y.pitch - x.pitch) * w, x.gain + (y.gain - x.gain) * w, x.slope + (y.slope - x.slope) * w,
            x.depth + (y.depth - x.depth) * w};
}

// A weight of exactly 0.5 picks a.
CUnitValues CUnitValues::Nearer(const CSmsFrame& a, const CSmsFrame& b, double w) { return Of(w > 0.5 ? b : a); }

CRegionFrames RegionFramesAt(const CHeldUnit& unit, CSmsRegion* region, double time, uint32_t mask)
{
    CRegionFrames f;
    CChunkStream* stream = unit.Stream();
    if (region && stream)
        region->GetFramesAt(*stream, time, &f.a, &f.b, &f.w, mask);
    return f;
}

CSmsFrame* RegionFrame(const CHeldUnit& unit, CSmsRegion* region, int32_t index, uint32_t mask)
{
    CChunkStream* stream = unit.Stream();
    return region && stream ? region->GetFrame(*stream, index, mask) : nullptr;
}

double RegionLength(const CSmsRegion* region) { return region ? region->Length() : 0.0; }

bool InGroup(const CVoiceDbFile* voice, int phoneme, const char* group)
{
    const CPhonemeDictionary* d = voice ? voice->Dictionary() : nullptr;
    return d && d->Groups() && d->Groups()->Contains(phoneme, group);
}

int ClassByte(const CVoiceDbFile* voice, int phoneme)
{
    const CPhonemeDictionary* d = voice ? voice->Dictionary() : nullptr;
    return d ? d->ClassByte(phoneme) : 0;
}

int SilencePhoneme(const CVoiceDbFile* voice)
{
    const CPhonemeDictionary* d = voice ? voice->Dictionary() : nullptr;
    if (!d || (voice->languageCode != 0 && voice->languageCode != 1))
        return -1;
    return d->IndexOfName(voice->languageCode == 0 ? "Sil" : "SILENCE");
}

// Example: d = 1 and tau = 3.4 give k = 1 and u = 1.4. That is past d, so u becomes 0.6 and
// backward is set. A zero or NaN length, or a time of 0 or less, gives 0.
double LoopTime(double tau, double d, bool& backward)
{
    backward = false;
    if (!(d > 0.0) || tau <= 0.0)
        return 0.0;
    const double k = std::trunc(tau / (2.0 * d));
    double u = tau - k * 2.0 * d;
    // A time within tolerance below d already counts as backward.
    if (u >= d - kKeyTolerance) {
        u = 2.0 * d - u;
        backward = true;
    }
    return u;
}

CUnitPlayer::CUnitPlayer() = default;

CUnitPlayer::~CUnitPlayer()
{
    unit2.Clear();
    unit1.Clear();
}

// A null side is always retaken, which clears that slot. An unchanged non-null entry keeps its
// regions and their frame caches.
void CUnitPlayer::HoldPick(DbEntryPick& pick)
{
    if (pick.a != unit1.entry || !pick.a)
        unit1.Take(pick, false);
    if (pick.b != unit2.entry || !pick.b)
        unit2.Take(pick, true);
}

}  // namespace cx
