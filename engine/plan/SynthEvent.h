// The event records into which the message interpreter turns internal messages: CSynthEvent (the
// common times), CControlEvent and CNoteEvent with its phoneme items and expression settings.
// Plain in-memory records owned by whoever made them; used by the thread that drives the engine
// slot. Failures are result codes (1 for a refused phoneme).
#pragma once

#include <array>
#include <cstdint>

namespace cx {

class CSynthEvent
{
public:
    static constexpr uint32_t kNote = 1;
    static constexpr uint32_t kControl = 2;

    CSynthEvent() = default;
    virtual ~CSynthEvent() = default;
    void Init(uint32_t eventKind, double eventOnset);

    uint32_t kind = 0;
    double onset = 0.0;        // ms on the message clock: message time + delay
    double messageTime = 0.0;  // ms on the message clock at which the message was decoded
    double delay = 0.0;        // ms
};

// Categories of a control event.
inline constexpr int32_t kCategoryControlChange = 1;
inline constexpr int32_t kCategoryProgramChange = 3;
inline constexpr int32_t kCategoryPitchBend = 4;
inline constexpr int32_t kCategoryVoiceControl = 5;

class CControlEvent : public CSynthEvent
{
public:
    CControlEvent() { Init(0.0); }
    void Init(double eventOnset);

    int32_t category = -1;
    int32_t controlId = -1;
    uint32_t value = 0;
    uint8_t valueMsb = 0;
    uint8_t valueLsb = 0;
    std::array<uint32_t, 2> reserved{};
};

struct CNotePhonemeItem
{
    static constexpr int kSymbolBytes = 16;  // 1 to 15 characters and a terminating zero
    uint32_t advance = 64;                   // consonant advancement
    std::array<char, kSymbolBytes> symbol{};
};

struct CNoteVibratoSetting
{
    int32_t item = 0, length = 0, start = 0, expressionMsb = -1, expressionLsb = -1;
};

struct CNoteAttackSetting
{
    int32_t item = 0, depth = 64, duration = 64, expressionMsb = -1, expressionLsb = -1;
};

struct CNoteReleaseSetting
{
    int32_t item = 0, depth = 64, duration = 64, expressionMsb = -1, expressionLsb = -1;
};

struct CNoteTransitionSetting
{
    int32_t item = 0, duration = 64, expressionMsb = -1, expressionLsb = -1;
};

struct CNoteFlag
{
    uint32_t value = 0;
};

class CNoteEvent : public CSynthEvent
{
public:
    static constexpr int kPhonemeItems = 128;

    CNoteEvent() { Init(0.0); }
    void Init(double eventOnset);

    // 1 for an index outside 0..127 or a symbol of 0 or 16+ characters (the item is left empty);
    // a null symbol empties the item and returns 0.
    int SetPhoneme(int index, const char* newSymbol, uint32_t value);
    // Copies everything but the next-note reference; phonemes up to the first empty one.
    // 1 when the target refuses a phoneme, else 0.
    int CopyTo(CNoteEvent* target) const;
    int CopyFrom(const CNoteEvent* source);

    uint8_t noteNumber = 0;
    uint8_t bankSelect = 0;
    uint8_t programChange = 0;
    double end = 0.0;       // onset + duration, ms
    double duration = 0.0;  // ms
    uint32_t velocity = 72;
    uint32_t location = 0;
    std::array<CNotePhonemeItem, kPhonemeItems> phonemes{};
    CNoteVibratoSetting vibrato;
    CNoteAttackSetting attack;
    CNoteReleaseSetting release;
    CNoteTransitionSetting transition;
    CNoteTransitionSetting secondTransition;
    CNoteFlag flag;
    CNoteEvent* nextNote = nullptr;  // not owned
};

}  // namespace cx
