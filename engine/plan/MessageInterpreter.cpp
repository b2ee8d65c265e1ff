/*
 * Drives one track's planning one step at a time. ReadStepMessages advances the clock, resumes a
 * flushed phrase when needed, and sends each message through the order and state checks to the
 * note or control handlers. It then runs the flush checks and returns the step's flag word. Notes
 * fill a ring of slots indexed by the note count modulo the slot count. Configure must succeed
 * before Start, which builds a fresh track through InitBuilder. The synthesis side reads records
 * through ParamsAtTime, which fills them only up to the committed time, and keeps copies in a
 * linked list that NextFrameParams clears at vowel boundaries.
 */
#include "engine/plan/MessageInterpreter.h"

#include "engine/db/DbLoader.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/QplBridge.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/NoteParams.h"
#include "engine/plan/PhonemeStringParser.h"
#include "engine/plan/StepMessageArray.h"
#include "engine/plan/StylePreset.h"
#include "engine/plan/SysExMessage.h"
#include "engine/plan/VoiceProgramMap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace cx {

namespace {

// Byte that ends a note message's phoneme text; 0xF7 is the MIDI system-exclusive end byte.
constexpr uint8_t kEnd = 0xF7;
// Offset of the first phoneme item in a note message, just after the flag byte at 33 that
// HandleNote reads.
constexpr size_t kPhonemeText = 34;
// A symbol stops at this many characters even without a space; the byte after it then starts a new
// item, beginning with its value byte.
constexpr size_t kMaxSymbol = 15;
// At most this many items are read; any further items are left unread and the text still counts as
// stored.
constexpr int kMaxItems = 127;

// Message kinds.
constexpr int kNoteKind = 0;
// Classify results: a start restarts the track, a stop is only flagged, and DispatchMessage
// handles neither further.
constexpr int kStartKind = 13;
constexpr int kStopKind = 14;
// Message categories.
constexpr int kControlChange = 1;
constexpr int kProgramChangeCategory = 3;
constexpr int kPitchBendCategory = 4;
constexpr int kVoiceControlCategory = 5;
// Control ids the interpreter makes itself.
constexpr int32_t kSensitivityId = 42;
// Ids the interpreter gives controls it makes itself: a program change emits the voice change with
// the bank bytes, then the program.
constexpr int32_t kVoiceChangeId = 43;
constexpr int32_t kProgramId = 15;
constexpr int32_t kPitchBendId = 16;

int32_t Widen(uint8_t byte)
{
    return int32_t(byte);
}

// Compares without regard to case; equal only when both strings end together, so a prefix never
// matches.
bool SameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A leading sign and digits as a decimal number; 0 without digits.
int LeadingInteger(const char* text)
{
    // Null text counts as text without digits.
    if (text == nullptr)
        return 0;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    // Digits stop at the first non-digit, e.g. "-12x" gives -12 and "+" alone gives 0.
    for (; std::isdigit(static_cast<unsigned char>(*text)) != 0 && value < 1000000000; ++text)
        value = value * 10 + (*text - '0');
    return int(negative ? -value : value);
}

}  // namespace

// The slot array lives on the heap and m_slots is bound to it; m_slotStorage is declared first, so
// the reference binds to an already constructed array.
CMessageInterpreter::CMessageInterpreter()
    : m_slotStorage(std::make_unique<std::array<CNoteEvent, kNoteSlots>>()), m_slots(*m_slotStorage),
      m_scratch(std::make_unique<CNoteEvent>())
{
}

// Frees the list of record copies; the slots and the scratch event go with their unique_ptrs.
CMessageInterpreter::~CMessageInterpreter()
{
    ClearNoteList();
}

CNoteEvent* CMessageInterpreter::Pending()
{
    if (m_noteCount == 0)
        return nullptr;
    // The newest stored note sits at count minus one modulo the ring, e.g. after 65 notes it is
    // slot 0.
    const uint32_t slot = (m_noteCount - 1) % kNoteSlots;
    return m_status[slot] == kPending ? &m_slots[slot] : nullptr;
}

// ---- configuration and the track's (re)starts ----

int CMessageInterpreter::Configure(const CInterpreterSettings& settings)
{
    // Settings cannot change while running; Stop comes first.
    if (m_running)
        return -1;
    // A rejected call leaves the interpreter unconfigured, so Start refuses until a valid call
    // succeeds.
    m_configured = false;
    if (settings.dictionary == nullptr || settings.voiceInfo == nullptr || settings.voiceMap == nullptr ||
        settings.expressionInfo == nullptr || settings.expressionMap == nullptr || settings.stepLength < 0.0)
        return -1;
    // The step length is in seconds and the interpreter's times are milliseconds, e.g. 0.005 s
    // becomes 5 ms; the start record keeps seconds.
    m_stepMs = settings.stepLength * 1000.0;
    m_startRecord.dictionary = settings.dictionary;
    m_startRecord.voiceInfo = settings.voiceInfo;
    m_startRecord.voiceMap = settings.voiceMap;
    m_startRecord.expressionInfo = settings.expressionInfo;
    m_startRecord.expressionMap = settings.expressionMap;
    m_startRecord.stepDuration = settings.stepLength;
    m_configured = true;
    return 0;
}

int CMessageInterpreter::Start()
{
    // Start while running is a restart: Stop, then rebuild.
    if (m_running && Stop() != 0)
        return -1;
    if (!m_configured)
        return -1;
    // Stop clears m_builderInitialised, so a Start after a Stop always rebuilds the track.
    if (!m_builderInitialised && InitBuilder() != 0)
        return -1;
    m_running = true;
    return 0;
}

int CMessageInterpreter::Stop()
{
    // Cleared before the builder's own Stop, so even a failing Stop forces a rebuild on the next
    // Start.
    m_builderInitialised = false;
    m_running = false;
    // The builder reports success as 1.
    return m_builder.Stop() == 1 ? 0 : -1;
}

void CMessageInterpreter::ClearTrack()
{
    // Clocks, state and phrase end are left to the callers, which each set them differently.
    m_startSeen = m_notPlanned = m_noteSeen = m_controlSeen = m_flushed = false;
    m_noteCount = m_controlCount = 0;
    m_msbByte = m_lsbByte = m_rpnMsb = m_rpnLsb = 0;
    for (uint32_t i = 0; i < kNoteSlots; ++i) {
        m_slots[i].Init(0.0);
        m_status[i] = kFree;
    }
    m_control.Init(0.0);
    // Both saved copies are zeroed too, so nothing carries over from the previous track.
    m_times = m_savedBeforeRecord = m_savedBeforeUndo = NoteTimes{};
    m_lastControlOnset = m_lastControlTime = m_lastControlDelay = 0.0;
    m_lastControlClock = 0;
}

int CMessageInterpreter::StartBuilder()
{
    m_builderInitialised = false;
    // The builder works in seconds, e.g. 1500 ms committed becomes 1.5.
    m_startRecord.startTime = m_committed * 0.001;
    m_startRecord.clock = m_clock * 0.001;
    if (m_builder.Start(&m_startRecord) != 1)
        return -1;
    m_builderInitialised = true;
    return 0;
}

int CMessageInterpreter::InitBuilder()
{
    // A fresh track stays idle until a note or control arrives.
    m_state = kIdle;
    ClearTrack();
    m_stopSeen = false;
    m_lastTransition = Transition{};
    m_clock = m_synthesisClock = m_committed = 0.0;
    // -1 means no phrase end is recorded.
    m_phraseEnd = -1.0;
    m_messageClock = 0;
    m_lastHandedOnset = m_lastHandedEnd = 0.0f;
    // A run starts the planner's pitch jitter from the top of its table, so that a song sings
    // the same whatever the instance sang before.
    m_builder.jitterCounter = 0;
    if (StartBuilder() != 0)
        return -1;
    // Message order is checked against zero again, since the new track starts from an empty
    // message history.
    m_lastMessageTime = m_lastMessageOnset = 0.0;
    return 0;
}

int CMessageInterpreter::ResetTrack()
{
    // The new track begins at the current clock. Unlike RestartTrack, it leaves the state active
    // and clears the stop flag, because it runs in the middle of a message.
    m_committed = m_clock;
    m_phraseEnd = -1.0;
    m_state = kActive;
    ClearTrack();
    m_stopSeen = false;
    return StartBuilder();
}

// Used for a start message: the state becomes idle and the stop flag is kept.
int CMessageInterpreter::RestartTrack()
{
    m_committed = m_clock;
    m_phraseEnd = -1.0;
    m_state = kIdle;
    ClearTrack();
    return StartBuilder();
}

// ---- one step ----

int CMessageInterpreter::ProcessStepMessages(CStepMessageArray* array, uint8_t& reset)
{
    // A negative result becomes -2, the code the engine gets from its per-step calls.
    reset = 0;
    const int r = ReadStepMessages(array);
    if (r < 0)
        return -2;
    // A start message or a refused control makes the caller reset; the record copies belong to the
    // old plan, so they are dropped.
    if ((r & (kStartSeen | kRefused)) != 0) {
        reset = 1;
        ClearNoteList();
    }
    return 0;
}

void CMessageInterpreter::SetBuilderTimes()
{
    m_builder.SetHorizon(m_committed * 0.001);
    m_builder.SetClock(m_clock * 0.001);
}

int CMessageInterpreter::ReadStepMessages(CStepMessageArray* array)
{
    if (!m_running || array == nullptr)
        return -1;
    // The clock advances one step per call, whether or not messages arrive.
    m_clock += m_stepMs;
    // After a phrase flush, CheckResume decides where planning continues: 1 resumes at the
    // recorded phrase end, otherwise at the later of the committed time and the clock. The builder
    // then steps once.
    if (m_flushed) {
        const int r = CheckResume();
        if (r < 0)
            return -1;
        m_committed = r == 1 ? m_phraseEnd : std::max(m_committed, m_clock);
        if (BuilderHorizon() < m_committed)
            m_builder.SetHorizon(m_committed * 0.001);
        if (m_builder.Step() != 1)
            return -1;
    }
    // The committed time never trails the clock, and the builder's horizon only moves forward.
    m_committed = std::max(m_committed, m_clock);
    if (BuilderHorizon() < m_committed)
        m_builder.SetHorizon(m_committed * 0.001);

    // A missing, unused or failing message fails the whole step, and later messages stay unread.
    for (int32_t i = 0; i < array->GetCount(); ++i) {
        const CSysExMessage* message = array->GetMessage(i);
        if (message == nullptr || message->inUse == 0 || DispatchMessage(*message) != 0)
            return -1;
    }
    // A result of 1 flushes the pending note and 2 the connected phrase; the late check below may
    // flush the connected phrase again.
    switch (CheckFlush()) {
    case 1:
        if (FlushPending() != 0)
            return -1;
        break;
    case 2:
        if (FlushConnected() != 0)
            return -1;
        break;
    default:
        break;
    }
    const int late = CheckLateFlush();
    if (late < 0 || (late == 2 && FlushConnected() != 0))
        return -1;
    // Message times of the next step are offsets from this counter, which advances by the array's
    // step length.
    m_messageClock += uint32_t(array->GetStepLength());
    return int(TakeStepFlags());
}

uint32_t CMessageInterpreter::TakeStepFlags()
{
    // The state turns active only through a note or control of this step; every per-step flag is
    // reset once reported, e.g. idle with a start seen gives 0x05.
    if (m_state == kIdle && (m_noteSeen || m_controlSeen))
        m_state = kActive;
    m_noteSeen = m_controlSeen = false;
    uint32_t word = m_state | m_stepFlags;
    if (m_startSeen)
        word |= kStartSeen;
    if (m_stopSeen)
        word |= kStopSeen;
    m_startSeen = m_stopSeen = false;
    m_stepFlags = 0;
    return word;
}

double CMessageInterpreter::MessageTime(const CSysExMessage& message) const
{
    // E.g. message clock 480 and a message offset of 12 give 492.
    return double(m_messageClock) + double(message.time);
}

int CMessageInterpreter::CheckMessageOrder(double messageTime, double onset)
{
    // A message or onset earlier than the last one rebuilds the track from the current clock, so
    // events keep reaching the builder in time order.
    if (messageTime < m_lastMessageTime || onset < m_lastMessageOnset) {
        if (ResetTrack() != 0)
            return -1;
        m_state = kActive;
    }
    m_lastMessageTime = messageTime;
    m_lastMessageOnset = onset;
    return 0;
}

int CMessageInterpreter::UpdateState(int kind)
{
    // Any kind other than start or stop turns an idle track active through a reset.
    if (kind == kStartKind) {
        if (RestartTrack() != 0)
            return -1;
        m_state = kActive;
        m_startSeen = true;
    } else if (kind == kStopKind) {
        m_stopSeen = true;
    } else if (m_state == kIdle) {
        if (ResetTrack() != 0)
            return -1;
        m_state = kActive;
    }
    return 0;
}

int CMessageInterpreter::DispatchMessage(const CSysExMessage& message)
{
    // The onset is the message time plus the message's delay.
    const double time = MessageTime(message);
    if (CheckMessageOrder(time, time + message.ReadDelay()) != 0)
        return -1;
    const int kind = message.Classify();
    if (kind < 0 || UpdateState(kind) != 0)
        return -1;
    if (kind == kNoteKind)
        return HandleNote(message);
    if (kind == kStartKind || kind == kStopKind)
        return 0;
    return HandleControl(message);
}

// ---- notes ----

void CMessageInterpreter::VoiceAt(double onset, int32_t& bank, int32_t& program) const
{
    // The curves are sampled at the onset in seconds and truncated toward zero, e.g. 3.9 gives 3.
    auto& curves = const_cast<CTrackScoreBuilder&>(m_builder).curves;
    bank = int32_t(std::trunc(curves[kSlotBank].ValueAt(onset * 0.001)));
    program = int32_t(std::trunc(curves[kSlotProgram].ValueAt(onset * 0.001)));
}

bool CMessageInterpreter::HasVoice(int32_t bank, int32_t program) const
{
    // Reads the start record's map; IsUsableSymbol reads the builder's map instead.
    return m_startRecord.voiceMap != nullptr && m_startRecord.voiceMap->Contains(bank, program);
}

bool CMessageInterpreter::IsUsableSymbol(const char* symbol, double onset) const
{
    int32_t bank = 0, program = 0;
    VoiceAt(onset, bank, program);
    const CVoiceProgramMap* map = m_builder.voiceMap;
    const CVoiceDbFile* db = map != nullptr ? map->Find(bank, program) : nullptr;
    // A voice without a database or dictionary, or a bank outside a byte, has no usable symbols.
    if (db == nullptr || db->Dictionary() == nullptr || bank < 0 || bank > 255)
        return false;
    const CPhonemeStringParser parser(db->Dictionary(), uint8_t(bank));
    return parser.IsUsableSymbol(symbol);
}

// Items: a value byte (the consonant advancement), then 1 to 15 symbol characters up to a space
// (another item follows) or the end marker.
int CMessageInterpreter::ReadPhonemeText(const CSysExMessage& message, CNoteEvent& note) const
{
    const auto& bytes = message.data;
    size_t at = kPhonemeText;
    for (int item = 0; item < kMaxItems; ++item) {
        if (at >= bytes.size() || bytes[at] == kEnd)
            return 0;
        // The value byte is taken even when the end follows; the empty symbol that results then
        // ignores the note.
        const uint32_t value = bytes[at++];
        std::string symbol;
        bool last = true;
        while (at < bytes.size() && bytes[at] != kEnd) {
            if (bytes[at] == ' ') {
                ++at;
                last = false;
                break;
            }
            symbol.push_back(char(bytes[at++]));
            if (symbol.size() == kMaxSymbol) {
                last = at >= bytes.size() || bytes[at] == kEnd;
                break;
            }
        }
        // Running off the data without an end marker ignores the note.
        if (at >= bytes.size())
            return 0;  // no end marker
        // An empty or unusable symbol ignores the whole note, even after earlier items were
        // stored.
        if (symbol.empty() || !IsUsableSymbol(symbol.c_str(), note.onset))
            return 0;
        if (note.SetPhoneme(item, symbol.c_str(), value) != 0)
            return -1;
        if (last)
            return 1;
    }
    return 1;
}

void CMessageInterpreter::SelectStyle(int32_t bank, int32_t program)
{
    // The same voice as last time needs no lookup.
    if (bank == m_lastVoiceBank && program == m_lastVoiceProgram)
        return;
    CStylePreset* preset = m_builder.Preset();
    const int style = GetSingingStyle(bank, program);
    // The voice is remembered only when a new style is selected, so a voice whose style is already
    // current is looked up again on each note.
    if (preset != nullptr && style != preset->style) {
        preset->Select(style);
        preset->style = style;
        m_lastVoiceBank = bank;
        m_lastVoiceProgram = program;
    }
}

int SingingStyleOf(const QPLParameterTable* table)
{
    if (table == nullptr || table->rows == nullptr)
        return 0;
    // Stops at the row count or the first row without a name; the first matching row wins.
    for (int32_t i = 0; i < table->rowCount && table->rows[i].name != nullptr; ++i)
        if (SameText(table->rows[i].name, "singing style"))
            return LeadingInteger(table->rows[i].value);
    return 0;
}

int CMessageInterpreter::GetSingingStyle(int32_t bank, int32_t program) const
{
    QPLParameterTable* table = nullptr;
    // A missing bridge or a failed lookup gives -1, distinct from the 0 of a table without the
    // row.
    if (m_bridge == nullptr || m_bridge->GetVirtualVoiceParameters(bank, program, &table) != 0 || table == nullptr)
        return -1;
    return SingingStyleOf(table);
}

int CMessageInterpreter::HandleNote(const CSysExMessage& message)
{
    uint32_t slot = m_noteCount % kNoteSlots;
    // A pending note in the target slot would be overwritten, so the message fails.
    if (m_status[slot] == kPending)
        return -1;
    const double time = MessageTime(message);
    const double delay = message.ReadDelay();
    CNoteEvent* note = &m_slots[slot];
    note->Init(time + delay);
    note->messageTime = time;
    note->delay = delay;
    const double duration = message.ReadDuration();
    // Notes shorter than two steps are ignored, e.g. anything under 10 ms with 5 ms steps; the
    // slot is initialised but not counted.
    if (duration < 2.0 * m_stepMs)
        return 0;
    note->end = note->onset + duration;
    note->duration = duration;

    // AdmitNote leaves its outcome bits in m_admission: a rejected note is ignored, and a replaced
    // one gives up its slot.
    if (!AdmitNote(*note))
        return -1;
    if ((m_admission & kRejected) != 0)
        return 0;
    if ((m_admission & kReplaced) != 0) {
        // The new note takes the slot of the note it replaces.
        CNoteEvent& taken = m_slots[(m_noteCount - 1) % kNoteSlots];
        taken.Init(note->onset);
        taken.messageTime = note->messageTime;
        taken.delay = note->delay;
        taken.end = note->end;
        taken.duration = note->duration;
        // Decrementing the count makes the replaced note's slot the one this note is counted in.
        --m_noteCount;
        slot = m_noteCount % kNoteSlots;
        note = &taken;
    }

    const auto& b = message.data;
    note->noteNumber = b[9];
    note->velocity = b[10];
    note->location = b[13];
    // Each group lists the message's later bytes first: for the attack, bytes 16 to 18, then 14
    // and 15.
    note->attack = {Widen(b[16]), Widen(b[17]), Widen(b[18]), Widen(b[14]), Widen(b[15])};
    note->release = {Widen(b[21]), Widen(b[22]), Widen(b[23]), Widen(b[19]), Widen(b[20])};
    note->vibrato = {Widen(b[26]), Widen(b[27]), Widen(b[28]), Widen(b[24]), Widen(b[25])};
    note->transition = {Widen(b[31]), Widen(b[32]), Widen(b[29]), Widen(b[30])};
    note->flag.value = b[33];

    // A result of 0 ignores the note and -1 fails the step; both come before the slot becomes
    // pending.
    const int text = ReadPhonemeText(message, *note);
    if (text <= 0)
        return text;
    int32_t bank = 0, program = 0;
    VoiceAt(note->onset, bank, program);
    // Notes on a voice absent from the start record's map are ignored.
    if (!HasVoice(bank, program))
        return 0;
    note->bankSelect = uint8_t(bank);
    note->programChange = uint8_t(program);
    SelectStyle(bank, program);

    m_status[slot] = kPending;
    m_noteSeen = true;
    // The hand-over runs only while the previous note is still pending; the first note of a track
    // just waits.
    if (m_noteCount > 0 && m_status[(m_noteCount - 1) % kNoteSlots] == kPending && HandToBuilder(*note) != 0) {
        // The step fails; the note is not kept, so that only the newest stored note waits and
        // the next note can still be taken.
        m_status[slot] = kFree;
        return -1;
    }
    if (RecordEventTimes(*note) != 0)
        return -1;
    // A new note cancels any recorded phrase end and flush, so the phrase goes on.
    m_phraseEnd = -1.0;
    m_flushed = false;
    ++m_noteCount;
    return 0;
}

int CMessageInterpreter::RecordEventTimes(const CSynthEvent& event)
{
    // Controls only update the last-control times, which AdmitControl checks the next control
    // against.
    if (event.kind == CSynthEvent::kControl) {
        m_lastControlOnset = event.onset;
        m_lastControlTime = event.messageTime;
        m_lastControlDelay = event.delay;
        m_lastControlClock = m_messageClock;
        return 0;
    }
    // A note-kind event that is not a CNoteEvent fails.
    const auto* note = dynamic_cast<const CNoteEvent*>(&event);
    if (note == nullptr)
        return -1;
    m_savedBeforeRecord = m_times;
    // This runs before HandleNote increments the count, so the previous note is the newest counted
    // one, not the note being recorded.
    const CNoteEvent& previous = m_slots[(m_noteCount == 0 ? 0 : m_noteCount - 1) % kNoteSlots];
    m_times.previousOnset = previous.onset;
    m_times.previousEnd = previous.end;
    m_times.pendingOnset = note->onset;
    m_times.pendingEnd = note->onset + note->duration;
    m_times.pendingDuration = note->duration;
    m_times.pendingDelay = note->delay;
    return 0;
}

// ---- controls ----

bool CMessageInterpreter::AdmitControl()
{
    // Clears only the dropped bit left by the last control.
    m_admission &= ~uint32_t(kControlDropped);
    // A control older than the last recorded control fails the step.
    if (m_control.messageTime < m_lastControlTime)
        return false;
    const CNoteEvent* pending = Pending();
    // A control whose onset lies before the pending note's end, while that note began before the
    // control's message time, is dropped and flagged refused. For example, a pending note from
    // 1000 to 1400 drops a control sent at 1100 with onset 1200.
    if (pending != nullptr && m_control.onset <= pending->end && pending->onset < m_control.messageTime) {
        m_admission |= kControlDropped;
        SetStepFlags(kControlDropped | kRefused);
    }
    return true;
}

int CMessageInterpreter::HandleControl(const CSysExMessage& message)
{
    const double time = MessageTime(message);
    m_control.Init(time + message.ReadDelay());
    m_control.messageTime = time;
    m_control.delay = message.ReadDelay();
    if (!AdmitControl())
        return -1;
    if ((m_admission & kControlDropped) != 0)
        return 0;
    // Starts at -1, so unknown categories fail the step.
    int r = -1;
    const int kind = message.Classify();
    switch (message.GetCategory()) {
    case kVoiceControlCategory:
        r = HandleVoiceControl(message, kind);
        break;
    case kControlChange:
        r = HandleControlChange(message, kind);
        break;
    case kProgramChangeCategory:
        r = HandleProgramChange(message);
        break;
    case kPitchBendCategory:
        r = HandlePitchBend(message);
        break;
    default:
        break;
    }
    // Dropped controls return earlier and are neither recorded nor counted.
    if (r != 0 || RecordEventTimes(m_control) != 0)
        return -1;
    m_controlSeen = true;
    ++m_controlCount;
    return 0;
}

int CMessageInterpreter::EmitControl(int32_t category, int32_t id, uint32_t value, uint8_t msb, uint8_t lsb)
{
    m_control.category = category;
    m_control.controlId = id;
    m_control.value = value;
    m_control.valueMsb = msb;
    m_control.valueLsb = lsb;
    return HandToBuilder(m_control);
}

int CMessageInterpreter::HandleVoiceControl(const CSysExMessage& message, int kind)
{
    const uint8_t value = message.data[8];
    // A byte above 127 has its high bit set, which MIDI data bytes never have; such values are
    // ignored.
    if (value > 127)
        return 0;
    return EmitControl(kVoiceControlCategory, kind, value, 0, 0);
}

int CMessageInterpreter::HandleControlChange(const CSysExMessage& message, int kind)
{
    const uint8_t value = message.data[10];
    if (value > 127)
        return 0;
    switch (kind) {
    case 1:  // bank select
        // A bank select clears the LSB, so an old LSB never combines with a new bank.
        m_msbByte = value;
        m_lsbByte = 0;
        return 0;
    case 6:  // bank select LSB
        m_lsbByte = value;
        return 0;
    case 12:  // RPN MSB
        m_rpnMsb = value;
        return 0;
    case 11:  // RPN LSB
        m_rpnLsb = value;
        return 0;
    case 2:  // data entry MSB: it shares its byte with the bank select
        m_msbByte = value;
        m_lsbByte = 0;
        // The sensitivity control goes out only while the RPN MSB is 0, and its value travels in
        // the two bytes.
        return m_rpnMsb == 0 ? EmitControl(kControlChange, kSensitivityId, 0, m_msbByte, m_lsbByte) : 0;
    case 7:  // data entry LSB
        m_lsbByte = value;
        return m_rpnLsb == 0 ? EmitControl(kControlChange, kSensitivityId, 0, m_msbByte, m_lsbByte) : 0;
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
        // These kinds pass straight through, with the kind as the control id and the value byte.
        return EmitControl(kControlChange, kind, value, 0, 0);
    // Any other kind fails the step.
    default:
        return -1;
    }
}

int CMessageInterpreter::HandleProgramChange(const CSysExMessage& message)
{
    const uint8_t program = message.data[9];
    if (program > 127)
        return 0;
    // The program is checked against the remembered bank MSB; a voice not in the map is ignored.
    if (!HasVoice(m_msbByte, program))
        return 0;
    // The voice change goes out first, and its failure stops the program control.
    if (EmitControl(kControlChange, kVoiceChangeId, 0, m_msbByte, m_lsbByte) != 0)
        return -1;
    return EmitControl(kProgramChangeCategory, kProgramId, program, 0, 0);
}

int CMessageInterpreter::HandlePitchBend(const CSysExMessage& message)
{
    // The pitch bend's LSB comes before its MSB in the message; both travel as bytes, with the
    // value 0.
    const uint8_t lsb = message.data[9];
    const uint8_t msb = message.data[10];
    if (lsb > 127 || msb > 127)
        return 0;
    return EmitControl(kPitchBendCategory, kPitchBendId, 0, msb, lsb);
}

// ---- note parameters for the synthesis ----

// The record at t (ms) when the score is planned that far; the state, with 0x08 when it is not.
int CMessageInterpreter::ParamsAtTime(double t, CNoteParams& record, bool advance)
{
    if (!m_running)
        return -1;
    // Asking past the committed time sets the not-planned bit for this call only, and the record
    // is left unfilled.
    if (t > m_committed)
        m_notPlanned = true;
    // After a flush, reading past the phrase end turns the track idle.
    if (m_flushed && t > m_phraseEnd)
        m_state = kIdle;
    if (t <= m_committed) {
        // Only NextStepParams moves the synthesis clock.
        if (advance)
            m_synthesisClock = t;
        if (m_builder.FillParamsAt(t * 0.001, record) != 1)
            return -1;
    }
    const int result = int(m_state | (m_notPlanned ? kNotPlanned : 0u));
    m_notPlanned = false;
    return result;
}

int CMessageInterpreter::NextStepParams(CNoteParams& record)
{
    // Each call asks for one step past the last time read, e.g. 105 ms after 100 ms with 5 ms
    // steps; the clock moves only if that time is planned.
    return ParamsAtTime(m_synthesisClock + m_stepMs, record, true);
}

int CMessageInterpreter::ParamsAt(const CSegmentNode* segment, CNoteParams& record)
{
    // Segment starts are in seconds.
    return segment != nullptr ? ParamsAtTime(segment->start * 1000.0, record, false) : -1;
}

int CMessageInterpreter::ParamsAtChecked(const CSegmentNode* segment, CNoteParams& record)
{
    const int r = ParamsAt(segment, record);
    // An unplanned time counts as a failure for the engine.
    return r < 0 || (r & kNotPlanned) != 0 ? -2 : 0;
}

int CMessageInterpreter::TrimSegments(CSegmentNode* segment, int32_t kind)
{
    if (segment == nullptr)
        return 0;
    // A null segment has nothing to trim; a segment of another kind fails.
    if (segment->kind != kind || m_builder.TrimBefore(segment) != 1)
        return -1;
    return 0;
}

int CMessageInterpreter::TrimSegments1(CSegmentNode* segment)
{
    return TrimSegments(segment, CSegmentNode::kUnit);
}

int CMessageInterpreter::TrimSegments2(CSegmentNode* segment)
{
    return TrimSegments(segment, CSegmentNode::kExpression);
}

int CMessageInterpreter::TrimSegments3(CSegmentNode* segment)
{
    return TrimSegments(segment, CSegmentNode::kVibrato);
}

int CMessageInterpreter::NextFrameParams(CNoteParams& record)
{
    const int r = NextStepParams(record);
    if (r < 0 || (r & kNotPlanned) != 0)
        return -2;
    // The result is 1 when the track is idle.
    const int result = (r & kIdleState) != 0 ? 1 : 0;
    // Without the engine's loader the start record's voice map, which is the loader's, answers.
    const CVoiceDbFile* db = m_loader != nullptr ? m_loader->FindVoiceDb(record.language, record.program)
                             : m_startRecord.voiceMap != nullptr
                                 ? m_startRecord.voiceMap->Find(record.language, record.program)
                                 : nullptr;
    if (db == nullptr || db->Dictionary() == nullptr)
        return -2;
    m_dictionary = db->Dictionary();
    // A frame with the same unit as the last copy is not copied again.
    if (m_listTail != nullptr && m_listTail->unitSegment == record.unitSegment)
        return result;
    // A frame whose unit articulates into or out of a vowel starts a new run of records; what
    // lies before it is done with.
    const CPhonemeGroup* groups = m_dictionary->Groups();
    if (record.unitPhonemeA != record.unitPhonemeB && groups != nullptr &&
        (groups->ContainsOrSyllablePart(record.unitPhonemeA, "Vowels", 0) != 0 ||
         groups->ContainsOrSyllablePart(record.unitPhonemeB, "Vowels", 1) != 0)) {
        ClearNoteList();
        if (record.unitSegment != nullptr)
            TrimSegments1(record.unitSegment->Previous());
        if (record.expressionSegment != nullptr)
            TrimSegments2(record.expressionSegment->Previous());
        // The vibrato trim starts two segments back, one further than the unit and expression
        // trims.
        if (record.vibratoSegment != nullptr && record.vibratoSegment->Previous() != nullptr)
            TrimSegments3(record.vibratoSegment->Previous()->Previous());
    }
    AppendNoteParams(record);
    return result;
}

void CMessageInterpreter::AppendNoteParams(const CNoteParams& record)
{
    // The copy is released into the raw list, which ClearNoteList frees node by node.
    auto copy = std::make_unique<CNoteParams>();
    copy->CopyFrom(&record);
    CNoteParams* node = copy.release();
    node->previous = m_listTail;
    node->next = nullptr;
    if (m_listTail != nullptr)
        m_listTail->next = node;
    else
        m_listHead = node;
    m_listTail = node;
}

void CMessageInterpreter::ClearNoteList()
{
    while (m_listHead != nullptr) {
        // The unique_ptr frees the node after its successor has been read.
        std::unique_ptr<CNoteParams> node(m_listHead);
        m_listHead = node->next;
    }
    m_listTail = nullptr;
}

int CMessageInterpreter::CopyNoteParamsByKey(const CSegmentNode* key, CNoteParams& record) const
{
    // Searches newest first; with no copy for that unit segment it returns -1 and leaves the
    // record untouched.
    for (const CNoteParams* p = m_listTail; p != nullptr; p = p->previous) {
        if (p->unitSegment != nullptr && p->unitSegment == key) {
            record.CopyFrom(p);
            return 0;
        }
    }
    return -1;
}

}  // namespace cx
