// Small helpers of frame composition: phoneme classes in a voice's dictionary, the excitation
// values of a frame's set 0, and guarded ratios. Header-only; any thread; nothing fails.
#pragma once

#include "engine/db/PhonemeDictionary.h"
#include "engine/db/PhonemeGroup.h"
#include "engine/db/SmsFrame.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/synth/UnitPlayer.h"

#include <cmath>
#include <cstdint>

namespace cx::compose {

inline bool Present(float v) { return v != kAbsentValue; }

// Membership of "Vowels" or "Nasals": a syllable phoneme is tested on its part (0 consonant,
// 1 vowel).
inline bool InGroupPart(const CVoiceDbFile* voice, int phoneme, const char* group, int part)
{
    const CPhonemeDictionary* d = voice ? voice->Dictionary() : nullptr;
    return d && d->Groups() && d->Groups()->ContainsOrSyllablePart(phoneme, group, part) == 1;
}
inline bool IsVowel(const CVoiceDbFile* voice, int phoneme, int part) { return InGroupPart(voice, phoneme, "Vowels", part); }
inline bool IsNasal(const CVoiceDbFile* voice, int phoneme, int part) { return InGroupPart(voice, phoneme, "Nasals", part); }

// The vowel part of a syllable phoneme; the phoneme itself otherwise.
inline int VowelPart(const CVoiceDbFile* voice, int phoneme)
{
    const CPhonemeDictionary* d = voice ? voice->Dictionary() : nullptr;
    if (!d || !d->Groups() || phoneme < INT8_MIN || phoneme > INT8_MAX || !d->Groups()->Contains(phoneme, "Syllables"))
        return phoneme;
    const int part = d->GetSyllablePart(int8_t(phoneme), 1);
    return part >= 0 ? part : phoneme;
}

// Voiced: class byte 0 (an index outside the dictionary counts as voiced).
inline bool IsVoiced(const CVoiceDbFile* voice, int phoneme) { return ClassByte(voice, phoneme) == 0; }

inline float& Gain(CSmsFrame& f) { return f.resonanceSets[0].gain; }
inline float& Slope(CSmsFrame& f) { return f.resonanceSets[0].slope; }
inline float& Depth(CSmsFrame& f) { return f.resonanceSets[0].slopeDepth; }
inline float Gain(const CSmsFrame& f) { return f.resonanceSets[0].gain; }
inline float Slope(const CSmsFrame& f) { return f.resonanceSets[0].slope; }
inline float Depth(const CSmsFrame& f) { return f.resonanceSets[0].slopeDepth; }

// The frame's set-0 peak level (dB).
inline float Peak(const CSmsFrame& f)
{
    float level = 0.0f;
    f.PeakWaveLevel(&level, 0);
    return level;
}

// a / b, or `otherwise` when b is 0, either is absent, or the quotient is not finite.
inline double SlopeRatio(double a, double b, double otherwise)
{
    if (b == 0.0 || !Present(float(a)) || !Present(float(b)))
        return otherwise;
    const double r = a / b;
    return std::isfinite(r) ? r : otherwise;
}

inline bool HasResonances(const CSmsFrame& f)
{
    return (f.contentFlags & FRM_RESONANCES_0) && f.resonanceSets[0].resonanceCount > 0;
}
inline bool HasPoints(const CSmsFrame& f)
{
    return (f.contentFlags & FRM_EXCITATION_0) && f.resonanceSets[0].excitationResonanceCount > 0;
}

// A unit's frame slot, created empty when absent.
inline CSmsFrame& Ensure(std::unique_ptr<CSmsFrame>& slot)
{
    if (!slot)
        slot = std::make_unique<CSmsFrame>();
    return *slot;
}

}  // namespace cx::compose
