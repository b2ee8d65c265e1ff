// CPhonemeItem: one phonetic symbol of a note as the phoneme parsers and the planner's item lists
// hold it: its name (at most 15 characters), consonant advancement, role (unclassified, nucleus,
// consonant) and the marks the timeline reads. A plain value; the list that links it owns it.
// One thread. SetName reports a name that does not fit with 1.
#pragma once

#include "engine/plan/LinkedChain.h"

#include <array>
#include <cstdint>

namespace cx {

class CPhonemeItem : public ChainLinks<CPhonemeItem> {
public:
    static constexpr size_t kNameBytes = 16;
    static constexpr uint32_t kUnclassified = 0;
    static constexpr uint32_t kNucleus = 1;
    static constexpr uint32_t kConsonant = 2;
    // The timeline's silence item before a note that follows silence.
    static constexpr uint32_t kSilence = 3;
    // The previous note's nucleus carried into a legato note.
    static constexpr uint32_t kPreviousNucleus = 4;

    CPhonemeItem() = default;
    virtual ~CPhonemeItem() = default;

    // Clears the name; no text gives 0 with the name empty, a text of 16 characters or more 1
    // (the name stays empty); otherwise the text is copied, 0.
    int SetName(const char* text);
    // Copies everything but the links; 1 without a target.
    int CopyTo(CPhonemeItem* target) const;
    const char* Name() const { return name.data(); }

    std::array<char, kNameBytes> name{};
    uint32_t consonantAdvancement = 64;
    uint32_t secondValue = 72;
    uint32_t thirdValue = 0;
    uint32_t role = kUnclassified;
    uint8_t unflaggedMark = 0;
    uint8_t ownNote = 1;
};

}  // namespace cx
