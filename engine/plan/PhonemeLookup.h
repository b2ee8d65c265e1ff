// Phoneme look-ups that the planner shares: indices into a voice database's phoneme dictionary
// are signed bytes there, so a phoneme at index 128 or beyond counts as missing. Pure functions
// of a borrowed dictionary; any thread that may read it. Missing things answer -1 or 1.
#pragma once

#include "engine/db/PhonemeDictionary.h"

#include <cstdint>

namespace cx {

// The silence and breath phonemes of each language (0 Japanese, 1 English).
inline constexpr const char* kSilenceNames[] = {"SILENCE", "Sil"};
inline constexpr const char* kBreathNames[] = {"*in", "Asp"};

// The first index named `name` when it is below 128; -1 without dictionary, name or match.
inline int32_t SmallPhonemeIndex(const CPhonemeDictionary* dictionary, const char* name)
{
    if (dictionary == nullptr || name == nullptr)
        return -1;
    const int index = dictionary->IndexOfName(name);
    return index >= 0 && index < 128 ? index : -1;
}

// 1 when the phoneme is missing or its 8-bit attribute is 0 (an unflagged phoneme), else 0.
inline uint8_t UnflaggedPhoneme(const CPhonemeDictionary* dictionary, int32_t index)
{
    return index < 0 || dictionary->ClassByte(index) == 0 ? 1 : 0;
}

inline uint8_t UnflaggedMark(const CPhonemeDictionary* dictionary, const char* name)
{
    return UnflaggedPhoneme(dictionary, SmallPhonemeIndex(dictionary, name));
}

}  // namespace cx
