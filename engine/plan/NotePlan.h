// CNotePlan: what the score builder keeps of one planned note (times of its nucleus and tail,
// pitch, transition and vibrato settings, and a copy of its phoneme items) for the notes that
// follow and for the frame synthesis. The builder keeps a ring of four. The plan owns its item
// list. One thread. SetPhonemeItems answers 1 when the copy fails.
#pragma once

#include "engine/plan/PhonemeItemList.h"

#include <cstdint>
#include <memory>

namespace cx {

// The plan's values, with their defaults.
struct CNotePlanValues {
    double start = 0.0;
    double end = 0.0;
    double nucleusSpan = 0.0;
    double onsetLength = 0.0;
    double nucleusEnd = 0.0;
    double trailingExtension = 0.0;
    double onsetOffset = 0.0;
    float pitch = 0.0f;
    float followingPitch = 0.0f;
    int32_t transitionMsb = -1;
    int32_t transitionLsb = -1;
    int32_t transitionItem = 0;
    int32_t transitionDuration = 0;
    uint8_t state = 1;
    uint8_t linkToNext = 1;
    uint32_t sameFirstPhoneme = 0;
    uint32_t previousVibratoContinues = 0;
    uint32_t vibratoContinues = 0;
    double vibratoAfterPart = 0.0;
    int32_t vibratoBank = -1;
    int32_t vibratoProgram = -1;
    int32_t vibratoItem = 0;
    int32_t vibratoLength = 0;
    int32_t vibratoStart = 0;
    uint8_t program = 0;
    uint8_t language = 0;
};

class CNotePlan : public CNotePlanValues {
public:
    CNotePlan() = default;
    virtual ~CNotePlan() = default;
    CNotePlan(const CNotePlan&) = delete;
    CNotePlan& operator=(const CNotePlan&) = delete;

    // Every field back to its default, the item list deleted. 0.
    int Reset();
    // Drops the held list; with a list, holds a copy of it (1 when the copy fails, the new list
    // stays held). 0 otherwise.
    int SetPhonemeItems(const CPhonemeItemList* items);
    CPhonemeItemList* PhonemeItems() const { return m_items.get(); }

private:
    std::unique_ptr<CPhonemeItemList> m_items;
};

}  // namespace cx
