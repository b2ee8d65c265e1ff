// CMessageInterpreter: an engine instance's reader of its step messages. Once per synthesis step
// it turns the step's internal messages into note and control events, admits them against what
// is already planned (rejecting, moving, shortening or replacing notes), keeps the newest note
// pending until its successor or a deadline comes, hands events in time order to the track score
// builder it embeds, ends phrases, selects each voice's singing style, and lets the synthesis
// read note parameter records at its clock, keeping copies of the current run of records. It owns
// the builder, its 64 note slots, its control event and its list of record copies; the
// dictionary, program maps, information lists, database loader and manager bridge are the
// engine instance's. One thread (the one that drives the engine instance). Failures are result
// codes: -1 inside, -2 from the calls the engine makes per step; nothing throws.
#pragma once

#include "engine/plan/SynthEvent.h"
#include "engine/plan/TrackScoreBuilder.h"

#include <array>
#include <cstdint>
#include <memory>

struct QPLParameterTable;

namespace cx {

class CDbLoader;
class CNoteParams;
class CPhonemeDictionary;
class CQplBridge;
class CSegmentNode;
class CStepMessageArray;
class CSysExMessage;
class CVoiceInfoList;
class CVoiceProgramMap;

// The "singing style" of a virtual voice's parameter rows (the name without regard to case; the
// value's leading sign and digits); 0 without such a row.
int SingingStyleOf(const ::QPLParameterTable* table);

// What Configure takes, built by the engine's static setting from its database loader.
struct CInterpreterSettings {
    CDbLoader* loader = nullptr;  // not read by Configure
    const CPhonemeDictionary* dictionary = nullptr;
    const CVoiceInfoList* voiceInfo = nullptr;
    const CVoiceProgramMap* voiceMap = nullptr;
    const CVoiceInfoList* expressionInfo = nullptr;
    const CVoiceProgramMap* expressionMap = nullptr;
    double stepLength = 0.0;  // seconds
};

class CMessageInterpreter {
public:
    static constexpr uint32_t kNoteSlots = 64;
    static constexpr uint32_t kActive = 0;
    static constexpr uint32_t kIdle = 4;
    // Notes are to arrive at least this long before their onset (ms).
    static constexpr double kLead = 500.0;

    // Bits of the step flag word.
    enum StepFlag : uint32_t {
        kStartSeen = 0x01,
        kStopSeen = 0x02,
        kIdleState = 0x04,
        kNotPlanned = 0x08,
        kRefused = 0x10,
        kEarlierShortened = 0x20,
        kClipped = 0x40,
        kPendingShortened = 0x80,
        kReplaced = 0x100,
        kRejected = 0x200,
        kControlDropped = 0x400,
    };

    // A slot's status.
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kPending = 1;

    // Times of the notes around the pending one (ms).
    struct NoteTimes {
        double previousOnset = 0.0;
        double previousEnd = 0.0;
        double pendingOnset = 0.0;
        double pendingEnd = 0.0;
        double pendingDuration = 0.0;
        double pendingDelay = 0.0;
    };

    // The transition setting handed over with a note.
    struct Transition {
        int32_t msb = -1;
        int32_t lsb = -1;
        int32_t item = 0;
        int32_t duration = 64;
    };

    CMessageInterpreter();
    virtual ~CMessageInterpreter();
    CMessageInterpreter(const CMessageInterpreter&) = delete;
    CMessageInterpreter& operator=(const CMessageInterpreter&) = delete;

    // Called by the engine instance.
    int Configure(const CInterpreterSettings& settings);
    int Start();
    int Stop();
    int ProcessStepMessages(CStepMessageArray* array, uint8_t& reset);
    int NextFrameParams(CNoteParams& record);
    int ParamsAtChecked(const CSegmentNode* segment, CNoteParams& record);
    int CopyNoteParamsByKey(const CSegmentNode* key, CNoteParams& record) const;
    void SetBridge(CQplBridge* bridge) { m_bridge = bridge; }
    void SetLoader(CDbLoader* loader) { m_loader = loader; }
    void SetDictionary(const CPhonemeDictionary* dictionary) { m_dictionary = dictionary; }

    // The step and its messages.
    int ReadStepMessages(CStepMessageArray* array);
    int NextStepParams(CNoteParams& record);
    int ParamsAt(const CSegmentNode* segment, CNoteParams& record);
    int TrimSegments1(CSegmentNode* segment);
    int TrimSegments2(CSegmentNode* segment);
    int TrimSegments3(CSegmentNode* segment);
    int InitBuilder();
    int RestartTrack();
    int ResetTrack();
    int DispatchMessage(const CSysExMessage& message);
    // Resets the track when the message is older than the last one; -1 when that fails.
    int CheckMessageOrder(double messageTime, double onset);
    int UpdateState(int kind);
    int HandleNote(const CSysExMessage& message);
    int HandleControl(const CSysExMessage& message);
    int HandleVoiceControl(const CSysExMessage& message, int kind);
    int HandleControlChange(const CSysExMessage& message, int kind);
    int HandleProgramChange(const CSysExMessage& message);
    int HandlePitchBend(const CSysExMessage& message);
    bool AdmitControl();
    int RecordEventTimes(const CSynthEvent& event);
    bool IsUsableSymbol(const char* symbol, double onset) const;
    bool HasVoice(int32_t bank, int32_t program) const;
    int GetSingingStyle(int32_t bank, int32_t program) const;
    void AppendNoteParams(const CNoteParams& record);
    void ClearNoteList();

    // Admission, hand-over and phrase flushing.
    bool AdmitNote(CNoteEvent& note);
    int UndoLastNote();
    int RestoreLastNote();
    int DropHandedNote();
    int HandToBuilder(CNoteEvent& note);
    int HandToBuilder(CControlEvent& control);
    int CheckHandOver();
    int FlushPending();
    int FlushConnected();
    int CheckFlush() const;
    int CheckLateFlush() const;
    int CheckResume() const;
    void RememberTransition(const Transition& setting, const CNoteEvent& handed);

    // State, readable by the engine's tests and tools.
    CTrackScoreBuilder& Builder() { return m_builder; }
    const CTrackScoreBuilder& Builder() const { return m_builder; }
    uint32_t NoteCount() const { return m_noteCount; }
    uint32_t ControlCount() const { return m_controlCount; }
    uint32_t State() const { return m_state; }
    // The outcome bits of the last note or control admission.
    uint32_t Admission() const { return m_admission; }
    bool Running() const { return m_running; }
    bool Flushed() const { return m_flushed; }
    double Clock() const { return m_clock; }
    double SynthesisClock() const { return m_synthesisClock; }
    double Committed() const { return m_committed; }
    double PhraseEnd() const { return m_phraseEnd; }
    double StepMs() const { return m_stepMs; }
    uint32_t MessageClock() const { return m_messageClock; }
    CNoteEvent& Slot(uint32_t index) { return m_slots[index % kNoteSlots]; }
    uint32_t SlotStatus(uint32_t index) const { return m_status[index % kNoteSlots]; }
    // The pending note (null when the newest note has been handed over).
    CNoteEvent* Pending();
    const CNoteEvent* Pending() const { return const_cast<CMessageInterpreter*>(this)->Pending(); }
    const CControlEvent& Control() const { return m_control; }
    const NoteTimes& Times() const { return m_times; }
    const Transition& LastTransition() const { return m_lastTransition; }
    float LastHandedOnset() const { return m_lastHandedOnset; }
    float LastHandedEnd() const { return m_lastHandedEnd; }
    uint8_t BankByte() const { return m_msbByte; }
    const CNoteParams* NoteListHead() const { return m_listHead; }
    const CNoteParams* NoteListTail() const { return m_listTail; }
    const CPhonemeDictionary* Dictionary() const { return m_dictionary; }

    // Tests set the times the deadline rules read.
    void SetTimesForTest(double clock, double committed, uint32_t messageClock)
    {
        m_clock = clock;
        m_committed = committed;
        m_messageClock = messageClock;
    }

private:
    // Clears the events, counts, flags and recorded times of a (re)started track.
    void ClearTrack();
    int StartBuilder();
    uint32_t TakeStepFlags();
    void SetStepFlags(uint32_t bits) { m_stepFlags |= bits; }
    // Message time and onset (ms) of a message of the current step.
    double MessageTime(const CSysExMessage& message) const;
    // The voice of the builder's bank and program curves at a time (ms).
    void VoiceAt(double onset, int32_t& bank, int32_t& program) const;
    // Reads the phoneme text into the note: 1 stored, 0 the note is to be ignored, -1 refused.
    int ReadPhonemeText(const CSysExMessage& message, CNoteEvent& note) const;
    void SelectStyle(int32_t bank, int32_t program);
    // Fills the control event and hands it to the builder.
    int EmitControl(int32_t category, int32_t id, uint32_t value, uint8_t msb, uint8_t lsb);
    int TrimSegments(CSegmentNode* segment, int32_t kind);
    int ParamsAtTime(double t, CNoteParams& record, bool advance);
    // The builder's times in milliseconds.
    double BuilderHorizon() const { return m_builder.horizon * 1000.0; }
    double BuilderCommitted() const { return m_builder.committed * 1000.0; }
    double BuilderPreviousCommitted() const { return m_builder.phraseEnd * 1000.0; }
    // The builder's horizon at the committed time and its clock at ours.
    void SetBuilderTimes();

    // Counters and state.
    uint32_t m_noteCount = 0;
    uint32_t m_controlCount = 0;
    uint32_t m_state = kIdle;
    uint32_t m_messageClock = 0;

    // Flags.
    bool m_startSeen = false;
    bool m_stopSeen = false;
    bool m_notPlanned = false;
    bool m_noteSeen = false;
    bool m_controlSeen = false;
    bool m_flushed = false;
    bool m_configured = false;
    bool m_builderInitialised = false;
    bool m_running = false;
    // The last admission's outcome; the step flags collect them until a step reports them.
    uint32_t m_admission = 0;
    uint32_t m_stepFlags = 0;

    // Times (ms).
    double m_clock = 0.0;
    double m_synthesisClock = 0.0;
    double m_stepMs = 0.0;
    double m_committed = 0.0;
    double m_phraseEnd = -1.0;

    // Events.
    std::unique_ptr<std::array<CNoteEvent, kNoteSlots>> m_slotStorage;
    std::array<CNoteEvent, kNoteSlots>& m_slots;
    std::array<uint32_t, kNoteSlots> m_status{};
    CControlEvent m_control;
    std::unique_ptr<CNoteEvent> m_scratch;

    // Recorded times.
    NoteTimes m_times;
    NoteTimes m_savedBeforeRecord;
    NoteTimes m_savedBeforeUndo;
    double m_lastControlOnset = 0.0;
    double m_lastControlTime = 0.0;
    double m_lastControlDelay = 0.0;
    uint32_t m_lastControlClock = 0;
    double m_lastMessageTime = 0.0;
    double m_lastMessageOnset = 0.0;

    // Hand-over memory.
    Transition m_lastTransition;
    float m_lastHandedOnset = 0.0f;
    float m_lastHandedEnd = 0.0f;

    // Controller memory.
    uint8_t m_msbByte = 0;
    uint8_t m_lsbByte = 0;
    uint8_t m_rpnMsb = 0;
    uint8_t m_rpnLsb = 0;

    int32_t m_lastVoiceBank = -1;
    int32_t m_lastVoiceProgram = -1;

    CTrackScoreBuilder m_builder;
    CScoreStartRecord m_startRecord;

    CQplBridge* m_bridge = nullptr;
    CDbLoader* m_loader = nullptr;
    const CPhonemeDictionary* m_dictionary = nullptr;

    CNoteParams* m_listHead = nullptr;
    CNoteParams* m_listTail = nullptr;
};

}  // namespace cx
