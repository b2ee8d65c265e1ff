// CNoteSyllable: the working state of the note the score builder is planning: its times in
// seconds (clipped against the horizon and the previous note), its voice, the parse of its
// phoneme string, and the rules that decide whether it is sung connected to the previous note
// (state 2) or after silence (state 1), when it must wait for more input, and whether the next
// note begins on the vowel this one ends on. It owns its parser and its own item list; the
// dictionary, maps, lists, event, curve set, previous plan and timing set are borrowed from the
// builder. One thread (the engine instance's). Results: 0 go on, 1 failure, 6 and 7 wait for more
// input, 8 (breath tests) the breath phoneme was found.
#pragma once

#include "engine/plan/PhonemeItemList.h"
#include "engine/plan/PhonemeStringParser.h"

#include <cstdint>
#include <memory>

namespace cx {

class CControlCurveSet;
class CNoteEvent;
class CNotePlan;
class CPhonemeDictionary;
class CPhonemeTimingSet;
class CPhonemeTimingTable;
class CVoiceDbFile;
class CVoiceInfoList;
class CVoiceProgramMap;

// Times of the planner (ms) closer than this count as equal.
inline constexpr double kTimeTolerance = 1e-8;

// Cents of a note number relative to note 69.
float NoteCents(int note);

// The syllable's values and borrowed references, with their defaults.
struct CNoteSyllableValues {
    static constexpr int kGoOn = 0;
    static constexpr int kFail = 1;
    static constexpr int kWaitEarly = 6;
    static constexpr int kWait = 7;
    static constexpr int kBreathFound = 8;
    static constexpr uint8_t kAfterSilence = 1;
    static constexpr uint8_t kConnected = 2;
    static constexpr uint8_t kSeparate = 1;
    // Notes closer than this to the previous note's end are sung legato.
    static constexpr double kLegatoGap = 0.03;

    uint8_t timingFromUnits = 1;
    uint8_t phraseEndPending = 0;
    uint32_t sameFirstPhoneme = 0;
    uint8_t voiceChanged = 0;
    uint8_t program = 0;
    uint8_t language = 0;
    int8_t parsedLanguage = -1;
    uint32_t velocity = 0;
    float pitch = 0.0f;
    float followingPitch = 0.0f;
    uint8_t state = kAfterSilence;
    uint8_t linkToNext = kSeparate;
    double stepDuration = 0.0;
    double start = 0.0;
    double givenStart = 0.0;
    double length = 0.0;
    double end = 0.0;
    double span = 0.0;
    double horizon = 0.0;
    double horizonAtSetup = 0.0;
    double clock = 0.0;
    double gap = 0.0;

    CControlCurveSet* curveSet = nullptr;
    CNoteEvent* event = nullptr;
    const CPhonemeDictionary* dictionary = nullptr;
    CVoiceDbFile* voiceDb = nullptr;
    const CVoiceProgramMap* expressionMap = nullptr;
    const CVoiceProgramMap* voiceMap = nullptr;
    const CVoiceInfoList* expressionInfo = nullptr;
    CNotePlan* previous = nullptr;
    const CPhonemeTimingTable* timingTable = nullptr;
    const CPhonemeTimingSet* timingSet = nullptr;
};

class CNoteSyllable : public CNoteSyllableValues {
public:
    CNoteSyllable() = default;
    virtual ~CNoteSyllable() = default;
    CNoteSyllable(const CNoteSyllable&) = delete;
    CNoteSyllable& operator=(const CNoteSyllable&) = delete;

    void Reset();
    int Setup(const CPhonemeDictionary* dictionary, CVoiceDbFile* db, const CVoiceProgramMap* voiceMap,
              const CVoiceInfoList* expressionInfo, const CVoiceProgramMap* expressionMap, CNoteEvent* event,
              CControlCurveSet* curves, const CPhonemeTimingSet* timingSet, float stepSeconds);

    int Check();
    int CheckTimes();
    int CheckVoice();
    int Parse();
    int AttachPrevious(CNotePlan* previous);
    int Settle();
    int Retime();
    int CheckVoiceChange();
    int CheckBreath();
    int CheckOverlap();
    int AlignToPrevious();
    int HasBreath() const;
    int PrevEndsWithBreath() const;
    int BreakFromPrevious();
    int ComputeGap();
    int HoldPreviousPitch();
    int JoinPreviousRelease();
    int LookAhead();
    // A fresh, empty own item list.
    CPhonemeItemList* NewItemList();

    // The previous note's release end: its end plus what sounds after it.
    double PreviousReleaseEnd() const;
    CPhonemeStringParser* Parser() const { return m_parser.get(); }
    CPhonemeItemList* OwnItems() const { return m_ownItems.get(); }

private:
    // Moves the start to t (length = end - t) and checks the note again.
    int MoveStartTo(double t);
    // Joins the note to the previous one at its end: state 2, timing from the units.
    int JoinAtPreviousEnd();
    // The shared steps of AlignToPrevious and BreakFromPrevious.
    int Release(bool always);
    int LengthResult() const { return length <= 0.0 ? kWait : kGoOn; }
    // Voice (language, program) in force at a time, from slots 13 and 12.
    bool VoiceAt(double t, int& bank, int& prog) const;
    // The breath phoneme's index in the dictionary for a language; -1 when missing.
    int BreathIndex(int lang) const;

    std::unique_ptr<CPhonemeStringParser> m_parser;
    std::unique_ptr<CPhonemeItemList> m_ownItems;
};

}  // namespace cx
