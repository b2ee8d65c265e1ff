/*
 * Fills a CNoteParams record for one time, in seconds, from the score builder's unit, expression
 * and vibrato segment lists and its parameter curves. FillNoteParams drives a Reader over a set of
 * borrowed sources in a fixed order: the unit segment first, then the expression and vibrato
 * entries, the plain curve values, the voice and finally the voice controls. The voice step reads
 * the unit found first, so that order matters. A missing curve reads as 0. A missing segment
 * clears the segment pointer and leaves or resets the related fields. FillParamsAt builds the
 * sources from the builder's own members.
 */
#include "engine/plan/NoteParams.h"

#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/SegmentList.h"
#include "engine/plan/TrackScoreBuilder.h"
#include "engine/plan/VoiceInfoList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cx {

namespace {

// The name given to an expression or vibrato when no entry is in force, and the records' default
// name.
constexpr char kNormal[] = "normal";

void SetName(std::array<char, CNoteParamsValues::kNameBytes>& target, const char* name)
{
    // Zero-fills the array and copies at most kNameBytes - 1 bytes, so the name always ends in a
    // NUL. A longer name is cut, and a null name leaves the array empty.
    target.fill('\0');
    if (name != nullptr)
        std::memcpy(target.data(), name, ::strnlen(name, target.size() - 1));
}

// Where the time lies within the segment: 0 at its start, 1 at its end.
float Position(const CSegmentNode& s, double t)
{
    // A zero-length segment gives 0. The value is not clamped, so a time outside the segment lies
    // below 0 or above 1.
    return s.length > 0.0 ? float((t - s.start) / s.length) : 0.0f;
}

// Expression information item kinds by expression part kind: attack, release, note-to-note.
uint32_t ItemKindOfPart(int32_t partKind)
{
    // Any other part kind, including 0 for a gap, has no item kind and gives 0.
    switch (partKind) {
    case 4:
        return CVoiceInfoEntry::kAttackItem;
    case 5:
        return CVoiceInfoEntry::kReleaseItem;
    case 6:
        return CVoiceInfoEntry::kTransitionItem;
    default:
        return 0;
    }
}

// Holds a reference to the sources, so it must not outlive them; every method only reads the
// sources and writes into the record it is given.
class Reader {
public:
    explicit Reader(const CNoteParamSources& sources) : m_sources(sources) {}

    float Slot(int32_t slot, double t) const
    {
        CBreakpointCurve* curve = m_sources.curves[size_t(slot)];
        // A slot with no curve reads as 0, so a missing pitch curve gives 0 cents rather than
        // kNoPitch.
        return curve != nullptr ? float(curve->ValueAt(t)) : 0.0f;
    }
    // Note pitch with the pitch bend.
    float Pitch(double t) const { return Slot(kSlotPitch, t) + Slot(kSlotPitchBend, t); }
    float Dynamics(double t) const { return Slot(kSlotDynamics, t); }

    void FillUnit(CNoteParams& record, double t) const;
    void FillExpression(CNoteParams& record, double t) const;
    void FillVibrato(CNoteParams& record, double t) const;
    void FillCurves(CNoteParams& record, double t) const;
    void FillVoiceControls(CNoteParams& record, double t) const;

private:
    // References to one part's fields in the record, so FillEntry serves both the expression and
    // the vibrato fields.
    struct EntryFields {
        CEntrySegment*& segment;
        int32_t& kind;
        std::array<char, CNoteParamsValues::kNameBytes>& name;
        float& position;
        int32_t& bank;
        int32_t& program;
        int32_t& itemProgram;
        int32_t& itemBank;
    };
    // The item kind of the information list for a part kind.
    using ItemKindOf = uint32_t (*)(int32_t partKind);
    CEntrySegment* FillEntry(CSegmentList* list, double t, const EntryFields& f, ItemKindOf itemKindOf) const;

    const CNoteParamSources& m_sources;
};

void Reader::FillUnit(CNoteParams& record, double t) const
{
    // When there is no unit list, or the segment found is not a CUnitSegment, only the unit
    // segment pointer is cleared; the other unit fields keep their earlier values.
    CSegmentNode* found = m_sources.units != nullptr ? m_sources.units->FindAt(t) : nullptr;
    auto* s = dynamic_cast<CUnitSegment*>(found);
    record.unitSegment = s;
    if (s == nullptr)
        return;
    record.unitPosition = Position(*s, t);
    record.unitPositionUnguarded = float((t - s->start) / s->length);
    record.unitPhonemeA = s->firstPhoneme;
    record.unitPhonemeB = s->secondPhoneme;
    // Pitch and dynamics are sampled at the unit's start, middle and end.
    const std::array<double, 3> times{s->start, s->start + s->length / 2.0, s->start + s->length};
    for (size_t i = 0; i < times.size(); ++i) {
        record.unitPitch[i] = Pitch(times[i]);
        record.unitDynamics[i] = Dynamics(times[i]);
    }
}

// The fields of an expression or vibrato part in force: reset to "normal" when none is.
CEntrySegment* Reader::FillEntry(CSegmentList* list, double t, const EntryFields& f, ItemKindOf itemKindOf) const
{
    auto* e = dynamic_cast<CEntrySegment*>(list != nullptr ? list->FindAt(t) : nullptr);
    f.segment = e;
    // With no entry in force, position, bank and program keep their earlier values; the kind, name
    // and item fields are reset.
    if (e == nullptr) {
        f.kind = 0;
        SetName(f.name, kNormal);
        f.itemProgram = 0;
        f.itemBank = 0;
        return nullptr;
    }
    f.position = Position(*e, t);
    f.kind = e->partKind;
    SetName(f.name, e->Name());
    f.bank = e->bankSelect;
    f.program = e->programChange;
    const CVoiceInfoList* info = m_sources.expressionInfo;
    const uint32_t itemKind = itemKindOf(e->partKind);
    // Without expression information, the item program and bank are 0.
    f.itemProgram = info != nullptr ? info->GetProgramOfItem(itemKind, e->itemNumber) : 0;
    f.itemBank = info != nullptr ? info->GetBankOfItem(itemKind, e->itemNumber) : 0;
    return e;
}

void Reader::FillExpression(CNoteParams& r, double t) const
{
    const EntryFields fields{r.expressionSegment, r.expressionKind, r.expressionName, r.expressionPosition,
                             r.expressionBank,    r.expressionProgram, r.expressionItemProgram, r.expressionItemBank};
    const CEntrySegment* e = FillEntry(m_sources.expressions, t, fields, ItemKindOfPart);
    if (e == nullptr)
        return;
    // Pitch and dynamics are sampled at the entry's start and end.
    r.expressionPitch = {Pitch(e->start), Pitch(e->End())};
    r.expressionDynamics = {Dynamics(e->start), Dynamics(e->End())};
}

void Reader::FillVibrato(CNoteParams& r, double t) const
{
    const EntryFields fields{r.vibratoSegment, r.vibratoKind, r.vibratoName, r.vibratoPosition,
                             r.vibratoBank,    r.vibratoProgram, r.vibratoItemProgram, r.vibratoItemBank};
    // Every vibrato part, whatever its kind, is looked up as a vibrato item; the captureless
    // lambda converts to the function pointer that FillEntry takes.
    FillEntry(m_sources.vibratos, t, fields, [](int32_t) { return CVoiceInfoEntry::kVibratoItem; });
}

void Reader::FillCurves(CNoteParams& record, double t) const
{
    record.pitch = Pitch(t);
    record.dynamics = Dynamics(t);
    record.contour = Slot(kSlotContour, t);
    record.shape = Slot(kSlotShape, t);
    record.vibratoDepth = Slot(kSlotVibratoDepth, t);
    record.vibratoRate = Slot(kSlotVibratoRate, t);
    record.effectDepth = Slot(kSlotEffectDepth, t);
}

void Reader::FillVoiceControls(CNoteParams& record, double t) const
{
    for (int32_t slot = kSlotFirstVoiceControl; slot < kParamSlots; ++slot) {
        double value = Slot(slot, t);
        // Harmonics, noise and brightness carry the note's own offsets.
        if (slot < kSlotFirstVoiceControl + 3)
            value += Slot(kSlotNoteLevel + (slot - kSlotFirstVoiceControl), t);
        // Example: a harmonics value of 120 with a note offset of 15 becomes 127, and -3 becomes
        // 0; the value is then truncated to a whole control value.
        value = std::clamp(value, 0.0, 127.0);
        record.voiceControls.Set(SlotToControlId(slot), uint8_t(std::trunc(value)));
    }
}

}  // namespace

CNoteParamsValues::CNoteParamsValues()
{
    SetName(expressionName, kNormal);
    SetName(vibratoName, kNormal);
}

void CNoteParams::CopyFrom(const CNoteParams* source)
{
    // Assigning through the base class copies only the values, so this record's next and previous
    // links stay as they were.
    if (source != nullptr)
        static_cast<CNoteParamsValues&>(*this) = *source;
}

int FillNoteParams(double seconds, CNoteParams* record, const CNoteParamSources& sources)
{
    // The negated test also refuses a NaN time; the record is left untouched.
    if (record == nullptr || !(seconds >= 0.0))
        return 0;
    const Reader reader(sources);
    reader.FillUnit(*record, seconds);
    reader.FillExpression(*record, seconds);
    reader.FillVibrato(*record, seconds);
    reader.FillCurves(*record, seconds);
    // The voice of the unit in force, else the voice curves.
    if (record->unitSegment != nullptr) {
        record->language = int8_t(record->unitSegment->language);
        record->program = int8_t(record->unitSegment->program);
    } else {
        // Without a unit, the program and the language are read from the program and bank curves
        // and truncated.
        record->program = int32_t(std::trunc(reader.Slot(kSlotProgram, seconds)));
        record->language = int32_t(std::trunc(reader.Slot(kSlotBank, seconds)));
    }
    reader.FillVoiceControls(*record, seconds);
    return 1;
}

int CTrackScoreBuilder::FillParamsAt(double seconds, CNoteParams& params)
{
    // Every source points at the builder's own lists and curves, one curve per slot;
    // expressionInfo may be null.
    CNoteParamSources sources;
    sources.units = &units;
    sources.expressions = &expressions;
    sources.vibratos = &vibratos;
    for (size_t slot = 0; slot < curves.size(); ++slot)
        sources.curves[slot] = &curves[slot];
    sources.expressionInfo = expressionInfo;
    return FillNoteParams(seconds, &params, sources);
}

}  // namespace cx
