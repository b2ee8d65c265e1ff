/*
 * Builds one track's score from synthesis events. It keeps three segment lists (phonetic units,
 * expressions, vibrato parts), a breakpoint curve per controller slot and a ring of note plans.
 * Start must run first: it stops any earlier run, takes the maps from the start record, seeds
 * every curve at time 0 from the channel state and appends a provisional silence to all three
 * lists. ProcessEvent sends notes through PlanNote, the syllable steps and FinishNote, and hands
 * control events to the curve set, where a program change can split a silence. TrimBefore drops
 * segments and curve points behind the previous note's start.
 */
#include "engine/plan/TrackScoreBuilder.h"

#include "engine/db/PhonemeDictionary.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/NoteTransitionSegment.h"
#include "engine/plan/PhoneticTimeline.h"
#include "engine/plan/PhonemeLookup.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/StylePreset.h"
#include "engine/plan/SynthEvent.h"
#include "engine/plan/VibratoSegment.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace cx {

namespace {

// Seeds of the controller slots: A[v] = v / 128; B[v] = v / 64 up to 64, 1 + (v - 64) / 63 above.
float SeedA(uint8_t v)
{
    return float(v) / 128.0f;
}

float SeedB(uint8_t v)
{
    // Example: SeedB(32) = 0.5, SeedB(64) = 1.0 and SeedB(127) = 1 + 63 / 63 = 2.0, so 64 maps to
    // 1.0 and the range runs from 0 to 2.
    return v <= 64 ? float(v) / 64.0f : 1.0f + float(v - 64) / 63.0f;
}

int32_t LastValue(const CBreakpointCurve& curve)
{
    // An empty curve reads as 0, and the stored float is truncated toward zero, so 3.9 gives 3.
    return curve.Last() != nullptr ? int32_t(std::trunc(curve.Last()->value)) : 0;
}

}  // namespace

const char* SilenceName(int32_t language)
{
    // The table has one entry per language: any other language has no silence phoneme.
    if (language < 0 || language >= int32_t(std::size(kSilenceNames)))
        return nullptr;
    return kSilenceNames[language];
}

CTrackScoreBuilder::CTrackScoreBuilder() : m_preset(std::make_unique<CStylePreset>())
{
    m_preset->Select(0);
}

CTrackScoreBuilder::~CTrackScoreBuilder() = default;

int32_t CTrackScoreBuilder::SilencePhoneme(const CPhonemeDictionary* dict, int32_t language)
{
    const char* name = SilenceName(language);
    if (dict == nullptr || name == nullptr)
        return -1;
    return dict->IndexOfName(name);
}

void CTrackScoreBuilder::CurrentVoice(int32_t& language, int32_t& program) const
{
    language = LastValue(curves[kSlotBank]);
    program = LastValue(curves[kSlotProgram]);
}

int CTrackScoreBuilder::Start(const CScoreStartRecord* record)
{
    // Start always stops first, so a second Start discards the first run's lists and curves; if
    // that clearing fails, Start fails before touching anything else.
    if (Stop() != kDone)
        return kFail;
    started = 1;
    unitIdCounter = 0;
    expressionIdCounter = 0;
    // The counters and the start count change before the record is checked, so a refused record
    // still counts as a start and leaves started at 1.
    ++starts;
    if (record == nullptr || record->dictionary == nullptr || record->voiceInfo == nullptr ||
        record->voiceMap == nullptr || record->expressionInfo == nullptr || record->expressionMap == nullptr)
        return kFail;
    stepDuration = float(record->stepDuration);
    dictionary = record->dictionary;
    voiceInfo = record->voiceInfo;
    voiceMap = record->voiceMap;
    expressionInfo = record->expressionInfo;
    expressionMap = record->expressionMap;
    clock = record->clock;
    // The horizon, committed time and phrase end all begin at the record's start time, and every
    // consumed mark begins at 0.
    horizon = committed = phraseEnd = record->startTime;
    consumed = unitsConsumed = expressionsConsumed = vibratosConsumed = 0.0;
    syllable.horizon = horizon;
    syllable.clock = clock;

    if (timing.Allocate(voiceMap) != 0 || timing.Setup(voiceMap) != 0)
        return kFail;
    readyCount = 0;
    for (CNotePlan& plan : plans)
        plan.Reset();

    for (CParamWindow& window : windows)
        window.Reset(-1);
    for (int32_t slot = 0; slot < kParamSlots; ++slot)
        curves[size_t(slot)].SetMode(slot >= 1 && slot <= 4 ? CBreakpointCurve::kLinear : CBreakpointCurve::kHold);
    shapeIndex = 0;
    shapesEmpty = 1;
    lastShapedStart = 0.0;

    // The curve set keeps pointers into this builder's curves, windows and channel state, so those
    // members must outlive it; Stop resets it first.
    m_curveSet = std::make_unique<CControlCurveSet>(double(stepDuration));
    for (size_t slot = 0; slot < size_t(kParamSlots); ++slot) {
        m_curveSet->curves[slot] = &curves[slot];
        m_curveSet->windows[slot] = &windows[slot];
    }
    m_curveSet->channelState = &channel;

    curves[kSlotDynamics].Insert(0.0, SeedA(channel.dynamics));
    curves[kSlotVibratoRate].Insert(0.0, SeedB(channel.vibratoRate));
    curves[kSlotVibratoDepth].Insert(0.0, SeedB(channel.vibratoDepth));
    curves[kSlotEffectDepth].Insert(0.0, SeedB(channel.effectDepth));
    curves[kSlotPitchBend].Insert(0.0, PitchBendToCents(channel, 0, 0, 0));
    int32_t bank = channel.bankSelect;
    int32_t program = channel.program;
    // When the channel's bank and program have no voice, the key at index 0 of the map is taken
    // instead; when that lookup also fails, Start fails.
    if (voiceMap->Find(bank, program) == nullptr && voiceMap->GetKey(0, bank, program) != 0)
        return kFail;
    curves[kSlotBank].Insert(0.0, float(bank));
    curves[kSlotProgram].Insert(0.0, float(program));
    // The channel is written back so that it agrees with the curves when the fallback voice was
    // taken.
    channel.bankSelect = uint8_t(bank);
    channel.program = uint8_t(program);
    for (int32_t slot = kSlotPitch; slot <= kSlotNoteBrightness; ++slot)
        curves[size_t(slot)].Insert(0.0, 0.0f);
    for (int32_t slot = kSlotFirstVoiceControl; slot < kParamSlots; ++slot)
        curves[size_t(slot)].Insert(0.0, float(channel.controls.Get(SlotToControlId(slot))));

    m_timeline.reset();
    m_transition.reset();
    m_vibrato.reset();

    // The language read back here is the bank value just inserted, since the bank and program
    // curves each hold one point at 0.
    int32_t language = 0;
    CurrentVoice(language, program);
    const CVoiceDbFile* db = voiceMap->Find(language, program);
    if (db == nullptr || db->Dictionary() == nullptr)
        return kFail;
    // The silence is bound to the dictionary it was found in.
    dictionary = db->Dictionary();
    const int32_t silence = SilencePhoneme(dictionary, language);
    if (silence < 0)
        return kFail;
    return InsertSilence(silence, nullptr);
}

int CTrackScoreBuilder::Stop()
{
    m_curveSet.reset();
    m_timeline.reset();
    m_transition.reset();
    m_vibrato.reset();
    // A bitwise or, not a logical one, so all three lists are cleared even when an earlier clear
    // fails.
    int failed = units.Clear() | expressions.Clear() | vibratos.Clear();
    for (CBreakpointCurve& curve : curves) {
        curve.Clear();
        failed |= curve.Count() != 0 ? 1 : 0;
    }
    syllable.Reset();
    // When any clear fails, started stays as it was, and Start then refuses to begin.
    if (failed != 0)
        return kFail;
    started = 0;
    return kDone;
}

void CTrackScoreBuilder::SetHorizon(double seconds)
{
    horizon = seconds;
    syllable.horizon = seconds;
}

void CTrackScoreBuilder::SetClock(double seconds)
{
    clock = seconds;
    syllable.clock = seconds;
}

void CTrackScoreBuilder::SetPhraseEndPending(uint8_t pending)
{
    syllable.phraseEndPending = pending;
}

int32_t CTrackScoreBuilder::NextSegmentId(int32_t& counter)
{
    if (counter < 0)
        return -1;
    const int32_t id = counter;
    // After INT32_MAX the counter becomes -1, and from then on every request returns -1, which
    // AppendTo treats as a failure.
    counter = counter == INT32_MAX ? -1 : counter + 1;
    return id;
}

bool CTrackScoreBuilder::IsSilencePhoneme(int32_t phoneme) const
{
    if (dictionary == nullptr || phoneme < 0 || phoneme >= dictionary->Count())
        return false;
    const char* name = dictionary->GetName(int8_t(phoneme));
    // Only the names "Sil" and "SILENCE" count as silence.
    return name != nullptr && (std::strcmp(name, "Sil") == 0 || std::strcmp(name, "SILENCE") == 0);
}

CNotePlan* CTrackScoreBuilder::LastPlan()
{
    // readyCount counts every finished note, so the count minus one, taken modulo kPlanRing, is
    // the ring slot of the latest plan; with none ready there is no plan.
    return readyCount > 0 ? &plans[size_t((readyCount - 1) % kPlanRing)] : nullptr;
}

// ---- segment makers ----

CSegmentNode* CTrackScoreBuilder::AppendTo(CSegmentList& list, std::unique_ptr<CSegmentNode> segment,
                                           int32_t* counter, uint32_t flags, bool& failed, CSegmentNode* before)
{
    failed = false;
    // A zero, negative or NaN length is dropped quietly: failed stays false and the result is
    // null, so callers must test failed, not the pointer.
    if (!(segment->length > 0.0))
        return nullptr;
    // The id is drawn only after the length check, so a dropped segment uses up no id.
    if (counter != nullptr && (segment->id = NextSegmentId(*counter)) < 0) {
        failed = true;
        return nullptr;
    }
    segment->SetFlags(flags);
    CSegmentNode* appended = list.Append(std::move(segment), before);
    failed = appended == nullptr;
    return appended;
}

CSegmentNode* CTrackScoreBuilder::AppendUnitSegment(const CPhoneticUnit& unit, uint32_t flags, bool& failed)
{
    return AppendTo(units, std::make_unique<CUnitSegment>(unit, 0.0), &unitIdCounter, flags, failed);
}

CSegmentNode* CTrackScoreBuilder::AppendExpressionSegment(const CDBEntryRef& ref, uint32_t flags, bool& failed)
{
    return AppendTo(expressions, std::make_unique<CExpressionSegment>(ref, 0.0), &expressionIdCounter, flags, failed);
}

CSegmentNode* CTrackScoreBuilder::AppendVibratoSegment(const CDBEntryRef& ref, uint32_t flags, bool& failed)
{
    // Vibrato segments draw no id from a counter.
    return AppendTo(vibratos, std::make_unique<CVibratoPartSegment>(ref, 0.0), nullptr, flags, failed);
}

CDBEntryRef CTrackScoreBuilder::MakeEntryRef(double length, const char* style, int32_t bank, int32_t program,
                                             int32_t item)
{
    CDBEntryRef ref;
    ref.SetStyleName(style);
    ref.length = length;
    ref.bankSelect = bank;
    ref.programChange = program;
    ref.itemNumber = item;
    return ref;
}

CDBEntryRef CTrackScoreBuilder::MakeExpressionRef(double length, int32_t kind, const char* style, int32_t bank,
                                                  int32_t program, int32_t item)
{
    CDBEntryRef ref = MakeEntryRef(length, style, bank, program, item);
    ref.SetKind(kind);
    return ref;
}

CDBEntryRef CTrackScoreBuilder::MakeVibratoRef(double length, int32_t subKind, const char* style, int32_t bank,
                                               int32_t program, int32_t item)
{
    CDBEntryRef ref = MakeEntryRef(length, style, bank, program, item);
    ref.SetSubKind(subKind);
    return ref;
}

// ---- phrase ends and silences ----

int CTrackScoreBuilder::InsertSilence(int32_t phoneme, const double* offsets)
{
    if (dictionary == nullptr || phoneme < 0)
        return kFail;
    // Without offsets each of the three segments is exactly kPhraseEndSilence long; EndPhrase
    // passes offsets that stretch the expression and vibrato silences to the end of the unit list.
    const double offset[3] = {offsets != nullptr ? offsets[0] : 0.0, offsets != nullptr ? offsets[1] : 0.0,
                              offsets != nullptr ? offsets[2] : 0.0};
    int32_t language = 0;
    int32_t program = 0;
    CurrentVoice(language, program);
    CPhoneticUnit unit(dictionary, nullptr);
    unit.kind = kUnitSilence;
    // Both phonemes of the unit are the silence, which is the shape SplitSilence later looks for.
    unit.firstPhoneme = unit.secondPhoneme = uint8_t(phoneme);
    unit.language = uint8_t(language);
    unit.program = uint8_t(program);
    unit.total = kPhraseEndSilence + offset[0];
    bool failed = false;
    // Each segment is marked provisional, and EndPhrase returns early while the unit tail is still
    // provisional, so phrase-end silences do not stack.
    AppendUnitSegment(unit, kProvisional, failed);
    if (failed)
        return kFail;
    AppendExpressionSegment(MakeExpressionRef(kPhraseEndSilence + offset[1], 0, nullptr, -1, -1, 0), kProvisional,
                            failed);
    if (failed)
        return kFail;
    AppendVibratoSegment(MakeVibratoRef(kPhraseEndSilence + offset[2], 0, nullptr, -1, -1, 0), kProvisional, failed);
    return failed ? kFail : kDone;
}

int CTrackScoreBuilder::EndPhrase()
{
    const CSegmentNode* unitTail = units.Tail();
    if (unitTail != nullptr && (unitTail->flags & kProvisional) != 0)
        return kDone;
    if (unitTail == nullptr || expressions.Tail() == nullptr || vibratos.Tail() == nullptr)
        return kFail;
    const double end1 = unitTail->End();
    const double end2 = expressions.Tail()->End();
    const double end3 = vibratos.Tail()->End();
    phraseEnd = end1;
    const int32_t silence = SilencePhoneme(dictionary, syllable.language);
    if (silence < 0)
        return kFail;
    // Example: the unit tail ends at 2.0 s, the expressions at 1.8 s and the vibratos at 1.5 s,
    // giving offsets 0, 0.2 and 0.5, so all three silences end at 2.0 s plus kPhraseEndSilence.
    const double offsets[3] = {0.0, end1 - end2, end1 - end3};
    return InsertSilence(silence, offsets) == kDone ? kDone : kFail;
}

int CTrackScoreBuilder::SplitGapAt(CSegmentList& list, double t, bool vibrato)
{
    // Only a gap, a segment with partKind 0, is split; a time inside any other segment leaves the
    // list as it is.
    auto* gap = static_cast<CEntrySegment*>(list.FindAt(t));
    if (gap == nullptr || gap->partKind != 0)
        return kDone;
    const double oldEnd = gap->End();
    CSegmentNode* after = gap->Next();
    // The gap keeps its start and now ends at t, and the new piece covers t to the old end; a gap
    // from 1.0 to 3.0 cut at 1.4 becomes 1.0 to 1.4 plus a new 1.4 to 3.0 gap.
    gap->SetLength(t - gap->start);
    std::unique_ptr<CSegmentNode> piece;
    if (vibrato)
        piece = std::make_unique<CVibratoPartSegment>(MakeVibratoRef(oldEnd - t, 0, nullptr, -1, -1, 0), 0.0);
    else
        piece = std::make_unique<CExpressionSegment>(MakeExpressionRef(oldEnd - t, 0, nullptr, -1, -1, 0), 0.0);
    // Into the place the cut left, so that what follows keeps its time.
    bool failed = false;
    CSegmentNode* added = AppendTo(list, std::move(piece), vibrato ? nullptr : &expressionIdCounter, 0, failed, after);
    if (added != nullptr) {
        // The piece takes over the gap's flags, since AppendTo set them to 0.
        added->flags = gap->flags;
        added->flags2 = gap->flags2;
    }
    return failed ? kFail : kDone;
}

int CTrackScoreBuilder::SplitSilence(const CControlEvent& event)
{
    // Event onsets are in ms, while segment times are in seconds.
    const double t = event.onset * 0.001;
    auto* silence = static_cast<CUnitSegment*>(units.FindAt(t));
    // Only a silence unit, whose two phonemes are the same silence phoneme, is split; any other
    // unit at t leaves the lists unchanged.
    if (silence == nullptr || silence->firstPhoneme != silence->secondPhoneme ||
        !IsSilencePhoneme(silence->firstPhoneme))
        return kDone;
    const double oldEnd = silence->End();
    CSegmentNode* after = silence->Next();
    silence->SetLength(t - silence->start);

    const int32_t bank = channel.bankSelect;
    const int32_t program = channel.program;
    const CVoiceDbFile* db = voiceMap != nullptr ? voiceMap->Find(bank, program) : nullptr;
    if (db == nullptr)
        return kFail;
    // The new silence is looked up with the channel's bank as its language, the same pairing that
    // CurrentVoice makes from the curves.
    const int32_t phoneme = SilencePhoneme(db->Dictionary(), bank);
    CPhoneticUnit unit(db->Dictionary(), nullptr);
    unit.kind = kUnitSilence;
    // When the new voice's dictionary has no silence phoneme, the unit carries kNoPhoneme instead.
    unit.firstPhoneme = unit.secondPhoneme = phoneme < 0 ? CPhoneticUnit::kNoPhoneme : uint8_t(phoneme);
    unit.total = oldEnd - t;
    unit.language = uint8_t(bank);
    unit.program = uint8_t(program);
    // A cut at or after the old end leaves no length for a new unit.
    if (!(unit.total > 0.0))
        return kDone;
    bool failed = false;
    CSegmentNode* added = AppendTo(units, std::make_unique<CUnitSegment>(unit, 0.0), &unitIdCounter, 0, failed, after);
    if (added == nullptr)
        return kFail;
    added->flags = silence->flags;
    added->flags2 = silence->flags2;
    // The expression and vibrato lists are cut at the same time t, so the boundaries of all three
    // lists stay aligned.
    if (SplitGapAt(expressions, t, false) != kDone)
        return kFail;
    return SplitGapAt(vibratos, t, true);
}

// ---- events and notes ----

int CTrackScoreBuilder::ControlStep(const CControlEvent& event)
{
    // Only program changes can split a silence; other categories are finished here, since the
    // curve set has already taken them.
    if (event.category != kCategoryProgramChange)
        return kDone;
    if (event.controlId != kIdProgram)
        return kFail;
    return SplitSilence(event);
}

int CTrackScoreBuilder::ProcessEvent(CSynthEvent* event)
{
    if (started == 0 || event == nullptr || m_curveSet == nullptr)
        return kFail;
    if (event->kind == CSynthEvent::kNote) {
        auto* note = static_cast<CNoteEvent*>(event);
        const double t = note->onset * 0.001;
        // The voice at the note's onset comes from the bank and program curves, so an earlier
        // program change already placed on the curves decides the dictionary.
        const auto language = int32_t(std::trunc(curves[kSlotBank].ValueAt(t)));
        const auto program = int32_t(std::trunc(curves[kSlotProgram].ValueAt(t)));
        const CVoiceDbFile* db = voiceMap != nullptr ? voiceMap->Find(language, program) : nullptr;
        if (db == nullptr || db->Dictionary() == nullptr)
            return kFail;
        dictionary = db->Dictionary();
        if (PlanNote(event) == kFail)
            return kFail;
        const int result = ProcessNote(note);
        if (result == kFail)
            return kFail;
        // On a wait the syllable keeps the previous pitch, and the note is not yet handed to the
        // curve set.
        if (result == kWait) {
            syllable.HoldPreviousPitch();
            return kWait;
        }
        // The curve set reports failure as 0, the opposite of this file's result codes.
        return m_curveSet->HandleControlEvent(event) == 0 ? kFail : kDone;
    }
    if (event->kind == CSynthEvent::kControl) {
        // PlanNote and the curve set both see a control event before ControlStep may split a
        // silence.
        if (PlanNote(event) == kFail || m_curveSet->HandleControlEvent(event) == 0)
            return kFail;
        return ControlStep(*static_cast<const CControlEvent*>(event)) == kDone ? kDone : kFail;
    }
    return kFail;
}

int CTrackScoreBuilder::ProcessNote(CNoteEvent* event)
{
    if (started == 0)
        return kFail;
    if (syllable.Setup(dictionary, nullptr, voiceMap, expressionInfo, expressionMap, event, m_curveSet.get(), &timing,
                       stepDuration) != CNoteSyllable::kGoOn)
        return kFail;
    if (readyCount < 0)
        return kFail;
    CNotePlan* previous = LastPlan();

    // A syllable step's outcome: -1 to go on, else the note's result.
    auto verdict = [](int r, bool early) {
        if (r == CNoteSyllable::kFail)
            return kFail;
        // kWaitEarly counts as a wait only after Settle; after the other steps it lets the note go
        // on.
        if (r == CNoteSyllable::kWait || (early && r == CNoteSyllable::kWaitEarly))
            return kWait;
        return -1;
    };
    // The state is read again before each check because each step can change it.
    const auto connected = [this] { return syllable.state == CNoteSyllable::kConnected; };
    if (const int v = verdict(syllable.AttachPrevious(previous), false); v >= 0)
        return v;
    if (const int v = verdict(syllable.Settle(), true); v >= 0)
        return v;
    if (connected())
        if (const int v = verdict(syllable.CheckVoiceChange(), false); v >= 0)
            return v;
    if (connected())
        if (const int v = verdict(syllable.CheckBreath(), false); v >= 0)
            return v;
    // CheckOverlap can only fail the note; any other result lets it go on.
    if (connected() && syllable.CheckOverlap() == CNoteSyllable::kFail)
        return kFail;
    // A note that is not connected is aligned to the previous one instead of passing the voice,
    // breath and overlap checks.
    if (!connected())
        if (const int v = verdict(syllable.AlignToPrevious(), false); v >= 0)
            return v;
    // A pending phrase end joins the previous release only for a connected note; for any other
    // note it is dropped.
    if (syllable.phraseEndPending != 0) {
        if (syllable.state == CNoteSyllable::kConnected) {
            if (syllable.JoinPreviousRelease() != CNoteSyllable::kGoOn)
                return kFail;
        } else {
            syllable.phraseEndPending = 0;
        }
    }
    if (event->nextNote != nullptr && syllable.LookAhead() != CNoteSyllable::kGoOn)
        return kFail;

    // Only the unit update can ask to wait; the expression and vibrato updates either succeed or
    // fail.
    if (const int r = UpdateUnitList(); r != kDone)
        return r == kWait ? kWait : kFail;
    if (UpdateExpressionList() != kDone || UpdateVibratoList() != kDone)
        return kFail;
    if (FinishNote(event) != kDone)
        return kFail;
    if (m_curveSet == nullptr)
        return kFail;
    // The curve set gets the ready count, the ring and the queues only after FinishNote, so it
    // never sees a half-built plan.
    m_curveSet->readyNotes = readyCount;
    m_curveSet->planRing = plans.data();
    m_curveSet->transitionRecords = m_transition != nullptr ? m_transition->Queue() : nullptr;
    m_curveSet->timelineRecords = m_timeline != nullptr ? m_timeline->Queue() : nullptr;
    syllable.gap = 0.0;
    return kDone;
}

int CTrackScoreBuilder::FinishNote(CNoteEvent* event)
{
    if (event == nullptr || readyCount < 0 || m_timeline == nullptr || m_timeline->Units() == nullptr ||
        m_transition == nullptr || m_vibrato == nullptr)
        return kFail;
    CNotePlan& plan = plans[size_t(readyCount % kPlanRing)];
    // The slot held a note four back: nothing of it belongs to this one.
    plan.Reset();
    plan.start = syllable.start;
    plan.end = syllable.end;
    plan.pitch = syllable.pitch;
    plan.followingPitch = syllable.followingPitch;
    plan.state = syllable.state;
    plan.linkToNext = syllable.linkToNext;
    plan.sameFirstPhoneme = syllable.sameFirstPhoneme;
    plan.language = syllable.language;
    plan.program = syllable.program;

    CPhonemeItemList* items = syllable.OwnItems();
    if (items == nullptr || syllable.dictionary == nullptr)
        return kFail;
    items->SetDictionary(syllable.dictionary);
    if (plan.SetPhonemeItems(items) != 0)
        return kFail;

    const CPhoneticUnitList& list = *m_timeline->Units();
    // The trailing extension is the second part of the first unit of kind kUnitIntoLast; without
    // such a unit the note fails.
    const CPhoneticUnit* last = list.FindFirstByKind(kUnitIntoLast);
    double first = 0.0, second = 0.0, total = 0.0;
    if (last == nullptr || last->GetSpan(&first, &second, &total) != 0)
        return kFail;
    plan.trailingExtension = second;

    const CPhoneticUnit* into = list.FindFirstByKind(kUnitIntoNucleus);
    const CPhoneticUnit* nucleus = list.FindFirstByKind(kUnitNucleus);
    bool timed = true;
    // With timingFromUnits at 1 the onset length comes straight from the into-nucleus unit;
    // otherwise it is summed from the units before that unit.
    if (syllable.timingFromUnits == 1) {
        if (into == nullptr || nucleus == nullptr || into->GetSpan(&first, &second, &total) != 0)
            return kFail;
        plan.onsetLength = second;
    } else {
        const int32_t lead = syllable.state == CNoteSyllable::kAfterSilence ? kUnitSilence : kUnitPreviousNucleus;
        int leads = 0;
        double sum = 0.0;
        const CPhoneticUnit* u = list.First();
        // The lead unit (a silence after a silence, else the previous nucleus) is skipped once,
        // and a second one fails the note. Example: lead, 0.05 and 0.03, then an into-nucleus unit
        // of 0.02 give an onset length of 0.10.
        for (; u != nullptr && u->kind != kUnitIntoNucleus; u = u->Next()) {
            if (u->kind == lead) {
                if (++leads > 1)
                    return kFail;
                continue;
            }
            sum += u->total;
        }
        if (u == nullptr) {
            // Without an into-nucleus unit, the onset length, nucleus span and nucleus end keep
            // the values Reset gave them.
            timed = false;
        } else {
            if (nucleus == nullptr)
                return kFail;
            plan.onsetLength = sum + u->total;
        }
    }
    if (timed) {
        double span = 0.0;
        // The span adds each whole unit from the nucleus on, then only the first part of the
        // into-last unit; if no such unit follows, it sums to the end of the list.
        for (const CPhoneticUnit* u = nucleus; u != nullptr; u = u->Next()) {
            if (u->kind == kUnitIntoLast) {
                if (u->GetSpan(&first, &second, &total) != 0)
                    return kFail;
                span += first;
                break;
            }
            span += u->total;
        }
        plan.nucleusSpan = span;
        plan.nucleusEnd = plan.start + plan.onsetLength + nucleus->total;
    }

    plan.transitionMsb = event->transition.expressionMsb;
    plan.transitionLsb = event->transition.expressionLsb;
    plan.transitionItem = event->transition.item;
    plan.transitionDuration = event->transition.duration;
    // The offset is the syllable span less the attack and lead gap after a silence, or less half
    // the incoming transition otherwise; span 0.12 with an incoming 0.08 gives 0.08, and any
    // offset smaller in size than one step becomes 0.
    double offset = syllable.span;
    if (syllable.state == CNoteSyllable::kAfterSilence)
        offset -= m_transition->attack.length + m_transition->leadGap.length;
    else if (m_transition->incoming.length > 0.0)
        offset -= m_transition->incoming.length / 2.0;
    plan.onsetOffset = std::fabs(offset) < double(stepDuration) ? 0.0 : offset;

    if (readyCount > 0)
        plan.previousVibratoContinues = plans[size_t((readyCount - 1) % kPlanRing)].vibratoContinues;
    plan.vibratoContinues = m_vibrato->continues;
    plan.vibratoAfterPart = m_vibrato->after.length;
    plan.vibratoBank = m_vibrato->body.bankSelect;
    plan.vibratoProgram = m_vibrato->body.programChange;
    plan.vibratoItem = m_vibrato->body.itemNumber;
    plan.vibratoLength = event->vibrato.length;
    plan.vibratoStart = event->vibrato.start;
    // readyCount grows only here, after every field is set, and that is what makes the plan
    // reachable through LastPlan.
    ++readyCount;
    return kDone;
}

int CTrackScoreBuilder::TrimBefore(CSegmentNode* segment)
{
    if (segment == nullptr)
        return kFail;
    const CNotePlan* previous = syllable.previous;
    // Trimming happens only when a previous note exists and starts after the segment.
    if (previous == nullptr || previous->start <= segment->start)
        return kDone;
    switch (segment->kind) {
    case CSegmentNode::kUnit:
        unitsConsumed = segment->start;
        units.RemoveUpTo(segment);
        break;
    case CSegmentNode::kExpression:
        expressionsConsumed = segment->start;
        expressions.RemoveUpTo(segment);
        break;
    case CSegmentNode::kVibrato:
        vibratosConsumed = segment->start;
        vibratos.RemoveUpTo(segment);
        break;
    default:
        return kFail;
    }
    // consumed is the earliest of the three lists' marks and never moves back; units at 2.0,
    // expressions at 1.5 and vibratos at 1.8 give 1.5, and curve points before 1.5 are then
    // removed.
    consumed = std::max(consumed, std::min({unitsConsumed, expressionsConsumed, vibratosConsumed}));
    if (consumed < 0.0)
        return kFail;
    for (CBreakpointCurve& curve : curves)
        if (curve.RemoveBefore(consumed) != 0)
            return kFail;
    return kDone;
}

}  // namespace cx
