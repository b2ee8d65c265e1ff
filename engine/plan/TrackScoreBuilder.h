// CTrackScoreBuilder: the planner of one track. It takes a track's note and control events in
// time order and keeps the planned score in a form the synthesis samples at any time: 34
// parameter curves, three time-ordered segment lists (phonetic units, expressions, vibrato
// parts) that always end with a provisional phrase-end silence, and a ring of four note plans.
// For each note it schedules the phonetic timeline, the transition and vibrato plans, and brings
// the lists up to date; the note planner draws the pitch line and moves onsets. It owns its
// lists, curves, plans, style preset, control curve set and the current note's timeline and
// plans; the dictionary, program maps and information lists are borrowed from the engine's
// database loader. One thread (the engine instance's). Results: 1 success, 0 failure, 2 the
// note cannot be planned yet.
#pragma once

#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/ChannelState.h"
#include "engine/plan/ControlCurveSet.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/ParamWindow.h"
#include "engine/plan/PhonemeTiming.h"
#include "engine/plan/SegmentList.h"

#include <array>
#include <cstdint>
#include <memory>

namespace cx {

class CControlEvent;
class CDBEntryRef;
class CNoteEvent;
class CNoteParams;
class CNoteTransitionSegment;
class CPhonemeDictionary;
class CPhoneticTimeline;
class CPhoneticUnit;
class CStylePreset;
class CSynthEvent;
class CVibratoSegment;
class CVoiceInfoList;
class CVoiceProgramMap;

// What Start hands the builder: the references it plans with and the times it starts at.
struct CScoreStartRecord {
    const CPhonemeDictionary* dictionary = nullptr;
    // Required, not used further.
    const CVoiceInfoList* voiceInfo = nullptr;
    const CVoiceProgramMap* voiceMap = nullptr;
    const CVoiceInfoList* expressionInfo = nullptr;
    const CVoiceProgramMap* expressionMap = nullptr;
    double stepDuration = 0.0;
    double startTime = 0.0;
    double clock = 0.0;
};

// The pitch shape the note planner keeps of a recently planned note (seconds, cents).
struct CNoteShape {
    double firstStart = 0.0;
    double start = 0.0;
    double length = 0.0;
    float pitch = 0.0f;
    double attack = 0.0;
    double decay = 0.0;
    double sustain = 0.0;
    double transition = 0.0;
    double attackOffset = 0.0;
    double decayOffset = 0.0;
    double sustainOffset = 0.0;
    double decayDip = 0.0;
    CNoteEvent* event = nullptr;
};

class CTrackScoreBuilder {
public:
    static constexpr int kFail = 0;
    static constexpr int kDone = 1;
    static constexpr int kWait = 2;

    static constexpr int32_t kPlanRing = 4;
    static constexpr int32_t kShapeRing = 3;
    // Length of the silence and gaps that end every phrase.
    static constexpr double kPhraseEndSilence = 86400.0;

    // Segment flags of the three lists.
    static constexpr uint32_t kProvisional = CSegmentNode::kProvisional;
    static constexpr uint32_t kNucleus = 2;        // unit list: lengthened by a legato successor
    static constexpr uint32_t kBodyGap = 2;        // expression list: re-timed by a legato successor
    static constexpr uint32_t kRelease = 4;        // expression list: removed by a legato successor
    static constexpr uint32_t kVibratoGoesOn = 2;  // vibrato body whose vibrato continues
    static constexpr uint32_t kVibratoEnds = 4;    // vibrato body whose vibrato ends with the note
    static constexpr uint32_t kAfterPart = 8;
    static constexpr uint32_t kVibratoBody = 16;
    static constexpr uint32_t kBeforePart = 32;
    static constexpr uint32_t kCutAway = CSegmentNode::kCutAway;

    CTrackScoreBuilder();
    virtual ~CTrackScoreBuilder();
    CTrackScoreBuilder(const CTrackScoreBuilder&) = delete;
    CTrackScoreBuilder& operator=(const CTrackScoreBuilder&) = delete;

    // Starting and driving the track.
    int Start(const CScoreStartRecord* record);
    int Stop();
    void SetHorizon(double seconds);
    void SetClock(double seconds);
    void SetPhraseEndPending(uint8_t pending);
    int ProcessEvent(CSynthEvent* event);
    int EndPhrase();
    // Marks the unit segments up to the horizon as fixed.
    int Step();
    int FillParamsAt(double seconds, CNoteParams& params);
    // The synthesis has finished with a segment of one of the lists.
    int TrimBefore(CSegmentNode* segment);

    // The note planner.
    float Jitter(float base, float amplitude);
    int PlanNote(CSynthEvent* event);

    // The note pipeline.
    int InsertSilence(int32_t phoneme, const double* offsets);
    int SplitSilence(const CControlEvent& event);
    int ProcessNote(CNoteEvent* event);
    int FinishNote(CNoteEvent* event);
    // Next id of a counter; -1 when the counter has gone negative.
    static int32_t NextSegmentId(int32_t& counter);
    bool IsSilencePhoneme(int32_t phoneme) const;

    // Per-note upkeep of the three lists.
    int UpdateUnitList();
    int UpdateExpressionList();
    int UpdateVibratoList();
    int BuildTimeline(int32_t& previousSlot);
    int FillNoteWindows();
    // 1 when the list's tail carries the provisional flag.
    static int IsTailProvisional(const CSegmentList& list);
    // Removes unit segments from the tail until one carries the nucleus flag (null when none).
    CSegmentNode* DropOpenUnits();
    int CollectNoteItems();
    int AppendUnit(CPhoneticUnit* unit);
    int AppendOnsetUnit(CPhoneticUnit* unit, int provisional);
    int AppendUnitsAfterSilence(int provisional);
    int TakeOverTail(CPhoneticUnit* unit);
    int AppendUnitsConnected();
    // The first segment of the list's provisional run (null when its tail is not provisional).
    static CSegmentNode* FindOpenRun(CSegmentList& list);
    // The run's segment in which offset x falls and the run's length before it; null when the
    // run is empty, ends before x or holds a segment that is not provisional.
    static CSegmentNode* LocateInRun(CSegmentList& list, double x, double& before);
    static int CutRun(CSegmentList& list, double x);
    static void RemoveEmptySegments(CSegmentList& list);
    int CommitTime();
    int AlignExpressionRun(const CDBEntryRef& gap, int provisional);
    int AppendExpressionsAfterSilence(int provisional);
    int AlignVibratoRun(const CDBEntryRef& gap, int provisional);
    int AppendVibratosAfterSilence(int provisional);

    // Segment makers: a segment is appended only when its length is above 0 (null then, and for
    // a failure; `failed` tells which).
    CSegmentNode* AppendUnitSegment(const CPhoneticUnit& unit, uint32_t flags, bool& failed);
    static CDBEntryRef MakeExpressionRef(double length, int32_t kind, const char* style, int32_t bank, int32_t program,
                                         int32_t item);
    CSegmentNode* AppendExpressionSegment(const CDBEntryRef& ref, uint32_t flags, bool& failed);
    static CDBEntryRef MakeVibratoRef(double length, int32_t subKind, const char* style, int32_t bank,
                                      int32_t program, int32_t item);
    CSegmentNode* AppendVibratoSegment(const CDBEntryRef& ref, uint32_t flags, bool& failed);

    // The plan in the ring slot of the last planned note; null before the first.
    CNotePlan* LastPlan();
    CStylePreset* Preset() const { return m_preset.get(); }
    CControlCurveSet* CurveSet() const { return m_curveSet.get(); }
    CPhoneticTimeline* Timeline() const { return m_timeline.get(); }
    CNoteTransitionSegment* TransitionPlan() const { return m_transition.get(); }
    CVibratoSegment* VibratoPlan() const { return m_vibrato.get(); }

    // Note planner: jitter table and shape ring.
    uint8_t jitterTableMode = 1;
    uint32_t jitterCounter = 0;
    std::array<CNoteShape, kShapeRing> shapes{};
    int32_t shapeIndex = 0;
    uint8_t shapesEmpty = 1;
    double lastShapedStart = 0.0;

    CSegmentList units;
    int32_t unitIdCounter = 0;
    int32_t expressionIdCounter = 0;
    // How many times Start has run: the ids begin again at each start, so a segment is known by
    // its id together with this count.
    uint32_t starts = 0;
    CSegmentList expressions;
    CSegmentList vibratos;

    std::array<CBreakpointCurve, kParamSlots> curves;
    CChannelState channel;
    std::array<CNotePlan, kPlanRing> plans;
    std::array<CParamWindow, kParamSlots> windows;

    uint8_t started = 0;
    double horizon = -1.0;
    double committed = -1.0;
    double phraseEnd = -1.0;
    double clock = -1.0;
    float stepDuration = 0.0f;
    int32_t readyCount = 0;
    CNoteSyllable syllable;

    double consumed = 0.0;
    double unitsConsumed = 0.0;
    double expressionsConsumed = 0.0;
    double vibratosConsumed = 0.0;

    CPhonemeTimingSet timing;

    const CPhonemeDictionary* dictionary = nullptr;
    const CVoiceInfoList* voiceInfo = nullptr;
    const CVoiceProgramMap* voiceMap = nullptr;
    const CVoiceInfoList* expressionInfo = nullptr;
    const CVoiceProgramMap* expressionMap = nullptr;

private:
    // The control step of a control event.
    int ControlStep(const CControlEvent& event);
    // The silence phoneme of a language in a dictionary; -1 for a missing phoneme or a language
    // without a silence name.
    static int32_t SilencePhoneme(const CPhonemeDictionary* dict, int32_t language);
    // Language and program: the truncated last points of slots 13 and 12.
    void CurrentVoice(int32_t& language, int32_t& program) const;
    // Removes the trailing provisional segments, closing their gaps; false for an empty list.
    static bool DropProvisionalTail(CSegmentList& list);
    // Cuts a gap of the list at t, the new gap taking the old one's flags.
    int SplitGapAt(CSegmentList& list, double t, bool vibrato);
    // Appends a segment with a length to the list (before `before` when given), its id from the
    // counter when one is given; `failed` tells a failure from a segment without length.
    CSegmentNode* AppendTo(CSegmentList& list, std::unique_ptr<CSegmentNode> segment, int32_t* counter,
                           uint32_t flags, bool& failed, CSegmentNode* before = nullptr);
    static CDBEntryRef MakeEntryRef(double length, const char* style, int32_t bank, int32_t program, int32_t item);
    // Cuts the list's provisional run at the gap's length, or appends the gap.
    int AlignRun(CSegmentList& list, const CDBEntryRef& gap, int provisional, bool vibrato);
    // The note's own incoming transition, body gap and release; its vibrato parts.
    int AppendNoteExpressions();
    int AppendNoteVibratos();

    std::unique_ptr<CStylePreset> m_preset;
    std::unique_ptr<CControlCurveSet> m_curveSet;
    std::unique_ptr<CPhoneticTimeline> m_timeline;
    std::unique_ptr<CNoteTransitionSegment> m_transition;
    std::unique_ptr<CVibratoSegment> m_vibrato;
};

// The silence phoneme's name of a language (0 Japanese, 1 English); null for any other.
const char* SilenceName(int32_t language);

}  // namespace cx
