/*
 * Implements the vibrato player. SetUnit fetches one entry per part from the expression database
 * and reads the region named by each part's sample. It takes the reference pitch, level, slope and
 * depth from the onset part or, without one, from the sustain part. Render advances the onset by
 * rate times the frame period until that region is used up, then loops the sustain region forward
 * and back. It adds the blended frame's deviation from the reference values to the output, scaled
 * by depth or gainDepth. The done flags carry progress from Restart through the renders.
 */
#include "engine/synth/VibratoPlayer.h"

#include "engine/db/DbChunks.h"
#include "engine/db/DbLoader.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"

#include <bit>
#include <cmath>

namespace cx {

namespace {

// Content tag of vibrato frame reads.
constexpr uint32_t kVibratoMask = 0x20424956;
// Mask bits of a sample's words 3 and 4.
constexpr uint32_t kRegionWordBit = 0x80;
constexpr uint32_t kLevelWordBit = 0x100;

}  // namespace

VibratoRegionEntry VibratoRegionEntry::Of(const CVibratoSample& s, int part)
{
    VibratoRegionEntry e;
    e.pitch = s.value;
    const float region = std::bit_cast<float>(s.words[2]);
    // Word 3 names the region only when its mask bit is set and its float is finite and in
    // 0..32767; otherwise the part number is used.
    e.trackRegion = (s.mask & kRegionWordBit) && std::isfinite(region) && region >= 0.0f && region < 32768.0f
                        ? int32_t(region)
                        : part;
    if (s.mask & kLevelWordBit) {
        const float level = std::bit_cast<float>(s.words[3]);
        // A non-finite level reads as 0. Without its bit, the level stays 0.
        e.level = std::isfinite(level) ? level : 0.0f;
    }
    return e;
}

int CVibratoPlayer::SetUnit(int bank, int program, const char* styleName, int unitKey, float key1)
{
    const char* s = styleName ? styleName : "";
    CVoiceDbFile* db = loader ? loader->FindExpressionDb(bank, program) : nullptr;
    // A different database always forces a refetch. Otherwise the key is compared with
    // referencePitch, the reference part's pitch from the last selection, not with the key passed
    // last time.
    if (db && db != database)
        database = db;
    else if (style == s && key == unitKey && std::fabs(double(key1) - referencePitch) <= kKeyTolerance)
        return 0;
    style = s;
    key = unitKey;

    std::array<VibratoRegionEntry, 2> entries;
    for (int part = kOnset; part <= kSustain; ++part) {
        DbEntryPick pick;
        CHeldUnit& held = parts[size_t(part)];
        // Each slot and region index is cleared before its fetch, so a part that fails stays empty
        // with index -1.
        held.Clear();
        regionIndex[size_t(part)] = -1;
        if (!database || database->FetchVibrato(s, uint32_t(unitKey), key1, uint8_t(part), pick) != 0 || !pick.a)
            continue;
        const auto* entry = dynamic_cast<const CVibratoEntry*>(pick.a);
        const CVibratoSample* sample = entry ? entry->SampleAt(pick.sampleIndex) : nullptr;
        if (!sample)
            continue;
        entries[size_t(part)] = VibratoRegionEntry::Of(*sample, part);
        held.entry = pick.a;
        // The entry is owned only when the pick hands over that very entry.
        if (pick.ownedA.get() == pick.a)
            held.owned = std::move(pick.ownedA);
        held.epr = held.entry->ReadTrackRegion(0, entries[size_t(part)].trackRegion, 0);
        if (held.epr)
            regionIndex[size_t(part)] = entries[size_t(part)].trackRegion;
    }
    // The onset part stays held even when this fails.
    if (regionIndex[kSustain] < 0)
        return 1;
    const int reference = regionIndex[kOnset] >= 0 ? kOnset : kSustain;
    referencePitch = entries[size_t(reference)].pitch;
    referenceGain = entries[size_t(reference)].level;
    const CHeldUnit& r = parts[size_t(reference)];
    // firstSlope and firstDepth keep their previous values when the first frame cannot be read.
    if (const CSmsFrame* first = RegionFrame(r, r.epr.get(), 0, kVibratoMask)) {
        firstSlope = first->resonanceSets[0].slope;
        firstDepth = first->resonanceSets[0].slopeDepth;
    }
    return 0;
}

// The end part's flag follows regionIndex[2], which SetUnit never sets, so the end always starts
// done.
void CVibratoPlayer::Restart()
{
    for (size_t i = 0; i < done.size(); ++i)
        done[i] = regionIndex[i] == -1 ? 1 : 0;
    onsetEndTime = 0.0;
    onsetTime = 0.0;
    sustainTime = 0.0;
}

// Returns 0 while any part remains, even when no frame could be read or added.
int CVibratoPlayer::Render(int mode, double time, CSmsFrame& out, double noteLength, uint8_t* finished, float depth,
                           float rate, float gainDepth, float* pitchAccumulator)
{
    uint8_t localFinished = 0;
    uint8_t& fin = finished ? *finished : localFinished;
    if ((!parts[kOnset].entry && !parts[kSustain].entry) || (done[kOnset] && done[kSustain] && done[kEnd])) {
        fin = 1;
        return 1;
    }
    fin = 0;
    const double period = framePeriod;
    // Within two frame periods of the note's end, which with the default period is about 11.6 ms.
    const bool nearEnd = time >= noteLength - 2.0 * period;

    CRegionFrames f;
    const CSmsFrame* first = nullptr;
    if (!done[kOnset]) {
        const CHeldUnit& onset = parts[kOnset];
        CSmsRegion* region = onset.epr.get();
        // Time advances before the read, so the first render reads at rate × period rather than at
        // 0.
        onsetTime += double(rate) * period;
        f = RegionFramesAt(onset, region, onsetTime, kVibratoMask);
        first = RegionFrame(onset, region, 0, kVibratoMask);
        RegionFrame(onset, region, -2, kVibratoMask);
        // The onset ends one period before its region does. fin is set only when sustain and end
        // are also done, so the next render normally starts the sustain at time 0.
        if (onsetTime >= RegionLength(region) - period) {
            done[kOnset] = 1;
            onsetEndTime = time;
            fin = done[kSustain] && done[kEnd];
        } else if (nearEnd) {
            // A note that ends during the onset ends every part at once.
            done = {1, 1, 1};
            fin = 1;
        }
    } else if (!done[kSustain]) {
        const CHeldUnit& sustain = parts[kSustain];
        CSmsRegion* region = sustain.epr.get();
        sustainTime += double(rate) * period;
        bool backward = false;
        const double u = LoopTime(sustainTime, RegionLength(region), backward);
        f = RegionFramesAt(sustain, region, u, kVibratoMask);
        first = RegionFrame(sustain, region, 0, kVibratoMask);
        RegionFrame(sustain, region, -2, kVibratoMask);
        if (nearEnd) {
            done[kSustain] = done[kEnd] = 1;
            fin = 1;
        }
    }

    // The last fifth of the note fades the vibrato out.
    if (time >= 0.8 * noteLength) {
        // Example: with a 1 s note at 0.9 s, fade is 0.1 / 0.2 = 0.5, which halves both depths. A
        // note of length 0 gives a fade of 0.
        const double fade = noteLength > 0.0 ? (noteLength - time) / (0.2 * noteLength) : 0.0;
        depth = float(depth * fade);
        gainDepth = float(gainDepth * fade);
    }

    // Time and the done flags have already moved even when nothing is added.
    if (!f.Found() || !first)
        return 0;
    const CUnitValues v = CUnitValues::Blend(*f.a, *f.b, f.w);
    CSmsResonanceSet& o = out.resonanceSets[0];
    if (mode & kVibPitch) {
        // A frame without pitch starts from 0, so the vibrato alone becomes its pitch. The
        // accumulator receives the unscaled deviation.
        if (!(out.contentFlags & FRM_PITCH)) {
            out.pitch = 0.0f;
            out.contentFlags |= FRM_PITCH;
        }
        out.pitch = float(out.pitch + (v.pitch - referencePitch) * depth);
        if (pitchAccumulator)
            *pitchAccumulator += float(v.pitch - referencePitch);
    }
    if (mode & kVibGain)
        o.gain = float(o.gain + (v.gain - referenceGain) * gainDepth);
    // Slope and depth move against the current part's first frame, not firstSlope or firstDepth.
    // For example, a slope ratio of 1.2 with gainDepth 0.5 multiplies the slope by 1.1.
    if (mode & kVibSlope) {
        const CSmsResonanceSet& F = first->resonanceSets[0];
        // A first frame without a slope gives no slope movement.
        if (F.slope != 0.0f)
            o.slope = float(o.slope * ((v.slope / F.slope - 1.0) * gainDepth + 1.0));
        o.slopeDepth = float(o.slopeDepth + (v.depth - F.slopeDepth) * gainDepth);
    }
    return 0;
}

}  // namespace cx
