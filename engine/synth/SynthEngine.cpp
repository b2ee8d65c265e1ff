/*
 * Drives one engine instance frame by frame. SetStaticSetting loads the voice and expression
 * databases through loader_, reads sampling rate, block size and frame period back from params_,
 * and configures the interpreter. Start builds a new track file and frame synthesizer and clears
 * the state carried between frames; Stop releases them. Each Step passes the step messages to the
 * interpreter and takes the next note record. The composer then builds frame_ from the seven
 * players, PostProcess reshapes it, and one block is rendered into the output buffer. UnitView
 * exposes the planner's unit segments to the composer, kept in views_ and pruned as the planner
 * drops segments.
 */
#include "engine/synth/SynthEngine.h"

#include "engine/db/EnvelopeTable.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/SmsTrack.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/SegmentList.h"
#include "engine/plan/StepMessageArray.h"
#include "engine/synth/ArticulationPlayer.h"
#include "engine/synth/FrameSynthesizer.h"
#include "engine/synth/JitterTables.h"
#include "engine/synth/NoteExpressionPlayers.h"
#include "engine/synth/RandSource.h"
#include "engine/synth/StationaryPlayer.h"
#include "engine/synth/SynthesisSetting.h"
#include "engine/synth/TimbrePlayer.h"
#include "engine/synth/VibratoPlayer.h"
#include "voicedb/QplTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace cx {

namespace {

// The lowest float marks "no pitch" in the planner's records and the frames alike.
bool HasPitch(float cents) { return cents > kUnvoicedPitch; }

// A sinusoid that sounds: it has a frequency and its amplitude is not the absent mark.
bool Sounding(const CSmsFrame& frame, size_t i)
{
    return frame.frequencies[i] > 0.0f && frame.amplitudes[i] != kNoAmplitude;
}

// The score's voice controls, harmonics first, from this control id on.
constexpr int32_t kFirstControlId = 17;

// The player's selection from a planned expression or vibrato part; none without the part.
SegmentSelection Selection(const CEntrySegment* part, int32_t bank, int32_t program, int32_t key,
                           const std::array<char, CNoteParamsValues::kNameBytes>& style)
{
    // Without the part, s is returned as constructed, so present keeps its default and nothing
    // else is filled.
    SegmentSelection s;
    if (part == nullptr)
        return s;
    s.present = true;
    s.identity = part->id;
    s.start = part->start;
    s.length = part->length;
    s.bank = bank;
    s.program = program;
    s.key = key;
    // The style is copied up to the shorter of the two arrays: a longer source is cut, and a
    // shorter one leaves the rest of s.style as constructed.
    std::copy_n(style.begin(), std::min(style.size(), s.style.size()), s.style.begin());
    return s;
}

ComposePlayers MakePlayers(CTimbrePlayer* t, CStationaryPlayer* s, CArticulationPlayer* a, CNoteAttackPlayer* at,
                           CNoteToNotePlayer* n, CNoteReleasePlayer* r, CVibratoPlayer* v)
{
    return ComposePlayers{t, s, a, at, n, r, v};
}

}  // namespace

// Presents one planner unit segment to the composer. Facts re-reads the segment's fields on every
// call. The neighbours are resolved through the owner's ViewOf, so walking previous and next
// returns the same shared views.
class CSynthEngine::UnitView : public CComposedUnit {
public:
    UnitView(CSynthEngine& owner, CUnitSegment* segment, int32_t identity)
        : owner_(owner), segment_(segment), identity_(identity)
    {
    }

    UnitFacts Facts() const override
    {
        UnitFacts f;
        f.identity = identity_;
        f.start = segment_->start;
        f.length = segment_->length;
        f.firstPhoneme = segment_->firstPhoneme;
        f.secondPhoneme = segment_->secondPhoneme;
        // The composer's bank is the segment's language field.
        f.bank = segment_->language;
        f.program = segment_->program;
        f.articulation = segment_->articulation != 0;
        f.split = segment_->firstPart;
        f.firstFlag = segment_->fixed;
        f.secondFlag = segment_->flags2;
        return f;
    }
    CComposedUnit* PreviousUnit() const override { return owner_.ViewOf(AsUnit(segment_->Previous())); }
    CComposedUnit* NextUnit() const override { return owner_.ViewOf(AsUnit(segment_->Next())); }
    const CUnitSegment* Segment() const { return segment_; }

private:
    // Only a node marked kUnit is cast; null or any other kind gives null, which ViewOf in turn
    // maps to null.
    static CUnitSegment* AsUnit(CSegmentNode* node)
    {
        return node != nullptr && node->kind == CSegmentNode::kUnit ? static_cast<CUnitSegment*>(node) : nullptr;
    }
    // The view holds a reference back to the engine, which owns views_ and clears them in Start
    // and in its destructor.
    CSynthEngine& owner_;
    CUnitSegment* segment_;
    int32_t identity_;
};

// Every player shares the engine's loader_. composer_ receives raw pointers from the unique_ptrs
// set up in this list, so it relies on those members being constructed before it.
CSynthEngine::CSynthEngine(uint32_t seed)
    : timbre_(std::make_unique<CTimbrePlayer>(&loader_)),
      stationary_(std::make_unique<CStationaryPlayer>(&loader_)),
      articulation_(std::make_unique<CArticulationPlayer>(&loader_)),
      attack_(std::make_unique<CNoteAttackPlayer>(&loader_)),
      noteToNote_(std::make_unique<CNoteToNotePlayer>(&loader_)),
      release_(std::make_unique<CNoteReleasePlayer>(&loader_)),
      vibrato_(std::make_unique<CVibratoPlayer>(&loader_)),
      composer_(&loader_,
                MakePlayers(timbre_.get(), stationary_.get(), articulation_.get(), attack_.get(), noteToNote_.get(),
                            release_.get(), vibrato_.get()),
                this),
      seed_(seed),
      random_(seed)
{
    loader_.SetBridge(&bridge_);
    interpreter_.SetBridge(&bridge_);
    interpreter_.SetLoader(&loader_);
    // The jitter table's starting offset comes from one draw, rounded to the nearest index; the %
    // turns an index equal to kJitterTableSize back into 0.
    jitterPhase_ = static_cast<int32_t>(DrawRandom() * kJitterTableSize + 0.5) % kJitterTableSize;
}

// Picks a random-table entry from the fractional part of runningTime_. With a 1000-entry table at
// 2.3456 s, fraction 0.3456 gives index 345; the clamp keeps negative fractions at index 0.
float CSynthEngine::DrawRandom()
{
    double whole = 0.0;
    const double fraction = std::modf(runningTime_, &whole);
    const int32_t raw = std::clamp(static_cast<int32_t>(fraction * kRandomTableSize), 0, kRandomTableSize - 1);
    // Two draws in one frame must still differ.
    const int32_t used = raw == lastRawIndex_ ? (lastUsedIndex_ + 1) % kRandomTableSize : raw;
    // Both indices are kept. A third draw in the same frame matches raw again and moves on from
    // used, giving raw + 2.
    lastRawIndex_ = raw;
    lastUsedIndex_ = used;
    return RandomTable()[static_cast<size_t>(used)];
}

CSynthEngine::~CSynthEngine()
{
    // A running instance is stopped by its slot first; what is left goes here, the
    // synthesizer before the track file it renders into.
    synthesizer_.reset();
    trackFile_.reset();
    // Views point into planner segments and back at this engine; clearing them here drops them
    // before the other members are destroyed.
    views_.clear();
}

// Returns -3 when loading fails or no voice or expression database is found, -1 when the
// interpreter rejects its settings, and 0 on success, after which Start may run. setting_ is
// stored only after a successful load.
int CSynthEngine::SetStaticSetting(const CStaticSetting& setting)
{
    if (!loader_.LoadAll(setting.name.c_str(), setting.loaderFlag, static_cast<int>(setting.samplingRate)))
        return -3;
    setting_ = setting;
    voice_ = loader_.FirstVoiceDb();
    expression_ = loader_.FirstExpressionDb();
    if (voice_ == nullptr || expression_ == nullptr)
        return -3;
    composer_.voice = voice_;

    ApplySynthesisSetting(params_, setting.samplingRate, setting.blockSize);

    // The silence phoneme of the voice's language.
    if (const CPhonemeDictionary* dictionary = voice_->Dictionary()) {
        // Only languages 0 and 1 name a silence phoneme here; for any other language
        // silencePhoneme_ keeps its earlier value.
        const int language = voice_->languageCode;
        if (language == 0 || language == 1) {
            silencePhoneme_ = dictionary->IndexOfName(language == 0 ? "Sil" : "SILENCE");
            // Any negative lookup result is normalised to -1.
            if (silencePhoneme_ < 0)
                silencePhoneme_ = -1;
        }
    }

    // Rate and block size are read back from params_ as ApplySynthesisSetting filled it, not from
    // the raw setting.
    samplingRate_ = static_cast<float>(params_.GetValue(147, 0.0));
    halfRate_ = samplingRate_ * 0.5f;
    blockSize_ = static_cast<int32_t>(params_.GetValue(160, 0.0));
    // For example, a block of 256 at 44100 Hz gives about 5.8 ms per Step.
    framePeriod_ = static_cast<double>(blockSize_) / samplingRate_;
    composer_.halfRate = halfRate_;

    // The envelope size is that table value times half the block, plus one, truncated: a value of
    // 1 with a block of 256 gives 129 points.
    const int envelopeSize = static_cast<int>(params_.GetValue(159, 0.0) * blockSize_ * 0.5 + 1.0);
    spectralEnvelope_.Configure(CEnvelope::kSampleArray, 1, 1, -1000.0f, 1000.0f, 0.0f, envelopeSize, 0, 0);

    // Events from an earlier configuration are dropped before the interpreter is set up again.
    composer_.ForgetEvents();
    CInterpreterSettings settings;
    settings.loader = &loader_;
    settings.dictionary = voice_->Dictionary();
    settings.voiceInfo = loader_.VoiceInfoList();
    settings.voiceMap = loader_.VoiceProgramMap();
    settings.expressionInfo = loader_.ExpressionInfoList();
    settings.expressionMap = loader_.ExpressionProgramMap();
    settings.stepLength = framePeriod_;
    if (interpreter_.Configure(settings) != 0)
        return -1;
    configured_ = true;
    return 0;
}

// Fails with -1 before a successful SetStaticSetting or when the interpreter will not start.
// Otherwise it resets everything a Step carries forward, so every run begins from the same seed
// and with no level fade pending.
int CSynthEngine::Start()
{
    if (!configured_ || interpreter_.Start() != 0)
        return -1;
    // The old synthesizer goes first because it renders into the track file that is replaced next.
    synthesizer_.reset();
    trackFile_ = std::make_unique<CSmsTrackFile>();
    random_.Seed(seed_);
    synthesizer_ = std::make_unique<CFrameSynthesizer>(&params_, trackFile_.get(), random_);
    outputs_.fill(0.0f);
    runningTime_ = 0.0;
    vibratoTime_ = 0.0;
    composer_.Start();
    previous_.Free(FRM_CONTENT_MASK, 0);
    previous_.contentFlags = 0;
    differences_.Free(FRM_CONTENT_MASK, 0);
    differences_.contentFlags = 0;
    previousUnit_ = kNoUnit;
    views_.clear();
    nextViewIdentity_ = 0;
    return 0;
}

// The interpreter stops first; if that fails, -1 is returned and the synthesizer stays. After a
// successful Stop, Step answers -4.
int CSynthEngine::Stop()
{
    if (interpreter_.Stop() != 0)
        return -1;
    synthesizer_.reset();
    trackFile_.reset();
    return 0;
}

// The builder's start count fills the high 32 bits and the segment id the low 32, so an id reused
// after a restart of building maps to a new view. For example, starts 2 with id 5 gives
// 0x0000000200000005. The uint32_t cast keeps a negative id out of the high half.
CSynthEngine::UnitKey CSynthEngine::KeyOf(const CSegmentNode* segment) const
{
    if (segment == nullptr)
        return kNoUnit;
    return UnitKey{interpreter_.Builder().starts} << 32 | static_cast<uint32_t>(segment->id);
}

// Creates the view on first request and then returns the same pointer. Identities count up from 0
// after each Start.
CComposedUnit* CSynthEngine::ViewOf(CUnitSegment* segment)
{
    if (segment == nullptr)
        return nullptr;
    auto& view = views_[KeyOf(segment)];
    if (!view)
        view = std::make_unique<UnitView>(*this, segment, nextViewIdentity_++);
    return view.get();
}

// Copies the planner record into the composer's fields. The unit goes through ViewOf, which may
// create a view. Only halves 0 and 2 of spareUnitHalves are passed on.
void CSynthEngine::ToComposeParams(const CNoteParams& r, ComposeParams& out)
{
    out.firstPhoneme = r.unitPhonemeA;
    out.secondPhoneme = r.unitPhonemeB;
    out.unit = ViewOf(r.unitSegment);
    out.unitProgress = r.unitPosition;
    out.bank = r.language;
    out.program = r.program;
    out.pitch = r.pitch;
    out.dynamics = r.dynamics;
    out.level = r.contour;
    out.thirdKey = r.spareValue;
    out.vibratoValues = {r.vibratoDepth, r.vibratoRate, r.effectDepth};
    out.unitPitch = r.unitPitch;
    out.unitDynamics = r.unitDynamics;
    out.unitThirdKey = {r.spareUnitHalves[0], r.spareUnitHalves[2]};
    out.expressionKind = r.expressionKind;
    out.expressionProgress = r.expressionPosition;
    out.expressionStartPitch = r.expressionPitch[0];
    out.expressionEndPitch = r.expressionPitch[1];
    out.expression = Selection(r.expressionSegment, r.expressionBank, r.expressionProgram, r.expressionItemProgram,
                               r.expressionName);
    out.vibratoKind = r.vibratoKind;
    out.vibrato = Selection(r.vibratoSegment, r.vibratoBank, r.vibratoProgram, r.vibratoItemProgram, r.vibratoName);
    // Controls are read by id, so controls[0] holds id 17 and the last holds 17 + kTimbreByteCount
    // - 1.
    for (int i = 0; i < kTimbreByteCount; ++i)
        out.controls[static_cast<size_t>(i)] = r.voiceControls.Get(kFirstControlId + i);
    out.residualAdjustment = static_cast<int32_t>(r.spareVoiceWords[1]);
}

// unit must be a UnitView of this engine, because the static_cast is unchecked. Returns 1 when the
// interpreter has no record for the segment, and out is then left untouched.
int CSynthEngine::ParamsAtChecked(const CComposedUnit& unit, ComposeParams& out)
{
    const auto& view = static_cast<const UnitView&>(unit);
    CNoteParams record;
    if (interpreter_.ParamsAtChecked(view.Segment(), record) != 0)
        return 1;
    ToComposeParams(record, out);
    return 0;
}

// Same contract as ParamsAtChecked, but the record is looked up by the segment's key.
int CSynthEngine::CopyParamsByKey(const CComposedUnit& unit, ComposeParams& out)
{
    const auto& view = static_cast<const UnitView&>(unit);
    CNoteParams record;
    if (interpreter_.CopyNoteParamsByKey(view.Segment(), record) != 0)
        return 1;
    ToComposeParams(record, out);
    return 0;
}

// Returns false only when the bridge gives no table; a missing row leaves its neutral byte. Rows
// are scanned up to rowCount or the first null or empty name. Names match kNames
// case-insensitively, and the order of kNames fixes each byte index. A later duplicate row
// overwrites an earlier one.
bool CSynthEngine::ReadTimbreParameters(int bank, int program, TimbreBytes& bytes)
{
    static const char* const kNames[kTimbreByteCount] = {
        "harmonics",            "noise",                "brightness",           "clearness",
        "portamento timing",    "resonance1 frequency", "resonance2 frequency", "resonance3 frequency",
        "resonance4 frequency", "resonance1 band width", "resonance2 band width", "resonance3 band width",
        "resonance4 band width", "resonance1 amplitude", "resonance2 amplitude", "resonance3 amplitude",
        "resonance4 amplitude", "gender factor"};
    bytes = NeutralTimbreBytes();
    QPLParameterTable* table = nullptr;
    if (bridge_.GetVirtualVoiceParameters(bank, program, &table) != 0 || table == nullptr)
        return false;
    for (int32_t i = 0; i < table->rowCount && table->rows[i].name != nullptr && table->rows[i].name[0] != '\0';
         ++i) {
        for (int k = 0; k < kTimbreByteCount; ++k) {
            if (::strcasecmp(table->rows[i].name, kNames[k]) == 0 && table->rows[i].value != nullptr) {
                // Parsed as base 10 and narrowed to uint8_t, so "300" becomes 44 and text without
                // digits becomes 0.
                bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(std::strtol(table->rows[i].value, nullptr, 10));
                break;
            }
        }
    }
    return true;
}

// Returns false, leaving the frame untouched, when there is no pitch or no finite positive f0.
// Cents count from 440 Hz: 1200 cents gives 880 Hz, and at halfRate 22050 that yields 25 harmonics
// (25.06 truncated).
bool CSynthEngine::HarmonicGrid(CSmsFrame& frame, float halfRate)
{
    if (!frame.Has(FRM_PITCH))
        return false;
    // An unvoiced pitch inside a voiced frame gives no grid: f0 would be 0.
    const float cents = frame.pitch;
    if (!HasPitch(cents))
        return false;
    const double f0 = 440.0 * std::exp2(cents / 1200.0);
    if (!(f0 > 0.0) || !std::isfinite(f0))
        return false;
    const int32_t count = static_cast<int32_t>(halfRate / f0);
    // The grid replaces whatever sinusoids the units brought: their amplitudes are relative
    // to a pending level that voiced frames drop, so every harmonic is read from the model.
    frame.Free(FRM_SINUSOID_GROUP | FRM_AUX_ARRAYS, 0);
    frame.AllocSinusoids(count, FRM_FREQUENCIES, 0);
    // Frequencies hold harmonic numbers 1, 2, ... count, and only the frequency array is
    // allocated.
    for (int32_t i = 0; i < count; ++i)
        frame.frequencies[static_cast<size_t>(i)] = static_cast<float>(i + 1);
    frame.sinusoidCount = count;
    return true;
}

// A sinusoid at 9000 Hz loses 1000 / 351.25, about 2.85 dB. Absent amplitudes and those at or
// below 8000 Hz are left as they are.
void CSynthEngine::RollOff(CSmsFrame& frame)
{
    if (!frame.Has(FRM_AMPLITUDES | FRM_FREQUENCIES))
        return;
    for (int32_t i = 0; i < frame.sinusoidCount; ++i) {
        const float f = frame.frequencies[static_cast<size_t>(i)];
        float& a = frame.amplitudes[static_cast<size_t>(i)];
        if (f > 8000.0f && a != kNoAmplitude)
            a -= (f - 8000.0f) * 0.0028469750889679713f;  // 1 dB per 351.25 Hz
    }
}

// Begins a level fade. differences_ takes the current sinusoids, and its residual level is zeroed.
// Silent sinusoids get a difference of 0.
void CSynthEngine::StartLevelDifferences(const CSmsFrame& current, const CSmsFrame& previous, CSmsFrame& differences)
{
    differences.Free(FRM_CONTENT_MASK, 0);
    differences.contentFlags = 0;
    current.CopyTo(differences, FRM_SINUSOID_GROUP, 0);
    differences.residualLevel = 0.0f;
    if (!differences.Has(FRM_AMPLITUDES | FRM_FREQUENCIES))
        return;
    // A harmonic the previous frame lacked starts from twice its level in dB, so it fades in;
    // one the previous frame had starts from that frame's level (within 10 dB).
    const bool before = previous.Has(FRM_AMPLITUDES | FRM_FREQUENCIES);
    for (int32_t i = 0; i < differences.sinusoidCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        float& d = differences.amplitudes[k];
        if (!Sounding(current, k))
            d = 0.0f;
        else if (before && i < previous.sinusoidCount && Sounding(previous, k))
            d = std::clamp(previous.amplitudes[k] - current.amplitudes[k], -10.0f, 10.0f);
    }
}

// Adds the differences to sounding sinusoids up to the shorter count. Every difference then decays
// by 0.7 per call, even when the frame has no amplitudes. A 10 dB start runs 7, 4.9, 3.43, ... and
// becomes 0 after the 11th call, once it falls below 0.25.
void CSynthEngine::ApplyLevelDifferences(CSmsFrame& frame, CSmsFrame& differences)
{
    if (!differences.Has(FRM_AMPLITUDES))
        return;
    if (frame.Has(FRM_AMPLITUDES | FRM_FREQUENCIES)) {
        const int32_t n = std::min(frame.sinusoidCount, differences.sinusoidCount);
        for (int32_t i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (Sounding(frame, k))
                frame.amplitudes[k] += differences.amplitudes[k];
        }
    }
    for (int32_t i = 0; i < differences.sinusoidCount; ++i) {
        float& d = differences.amplitudes[static_cast<size_t>(i)];
        d *= 0.7f;
        if (std::fabs(d) < 0.25f)
            d = 0.0f;
    }
}

// On the first frame (runningTime_ 0) nothing is applied. A fade starts only when the unit key
// differs from the previous frame's; otherwise the running fade keeps decaying. previous_ keeps
// the frame's sinusoids only when it has amplitudes and frequencies, so after a frame without them
// a unit change fades every sounding harmonic in from the doubled level.
void CSynthEngine::SmoothLevels(const CNoteParams& record)
{
    CSmsFrame& f = frame_;
    const bool amplitudes = f.Has(FRM_AMPLITUDES | FRM_FREQUENCIES);
    if (runningTime_ > 0.0) {
        if (KeyOf(record.unitSegment) != previousUnit_)
            StartLevelDifferences(f, previous_, differences_);
        ApplyLevelDifferences(f, differences_);
    }
    previous_.Free(FRM_CONTENT_MASK, 0);
    previous_.contentFlags = 0;
    if (amplitudes)
        f.CopyTo(previous_, FRM_SINUSOID_GROUP, 0);
    previousUnit_ = KeyOf(record.unitSegment);
}

// Returns early without resonance set 0. Otherwise it scales frequency and bandwidth and offsets
// the gain of up to kModifiedResonances resonances. After that, brightness scales the slope and
// clearness offsets the slope depth.
void CSynthEngine::ApplyVoiceModifiers(CSmsFrame& frame, const TimbreModifiers& m, float halfRate)
{
    if (!frame.Has(FRM_RESONANCES_0))
        return;
    CSmsResonanceSet& set = frame.resonanceSets[0];
    const int32_t count = std::min<int32_t>(set.resonanceCount, kModifiedResonances);
    bool changed = false;
    for (int32_t i = 0; i < count; ++i)
        changed = changed || (set.resonances[size_t(i)] && m.frequencyFactor[size_t(i)] != 1.0);

    // Only a moved resonance warps the envelope: most frames skip the copy and the warp.
    const bool warping = changed && frame.Has(FRM_RESIDUAL_TABLE_0) && set.residualTable;
    CEnvelope warp(0);
    if (warping) {
        // The warp maps each new normalised frequency to the old one. A resonance moved from 1000
        // to 1100 Hz at halfRate 22050 adds the point (0.0499, 0.0454).
        warp.Configure(CEnvelope::kTable, 1, 1, 0.0f, 1.0f, 0.0f, 0, 0, 0);
        // Both ends stay put: below the first resonance the warp runs from 0 (held, it would
        // read every low frequency at the first resonance's old place).
        warp.SetValueAt(0.0, 0.0f);
        warp.SetValueAt(1.0, 1.0f);
    }
    for (int32_t i = 0; i < count; ++i) {
        CResonance* r = set.resonances[size_t(i)].get();
        if (r == nullptr)
            continue;
        const size_t k = size_t(i);
        const double oldFrequency = r->Frequency();
        r->Set(oldFrequency * m.frequencyFactor[k], r->Gain() + m.gainOffset[k], r->Bandwidth() * m.bandwidthFactor[k]);
        const double newFrequency = r->Frequency();
        // A resonance moved to 0 or to halfRate or beyond adds no point, so the warp stays between
        // its fixed ends.
        if (warping && newFrequency > 0.0 && newFrequency < halfRate)
            warp.SetValueAt(newFrequency / halfRate, static_cast<float>(oldFrequency / halfRate));
    }
    if (warping) {
        // Each frequency takes the value the envelope had at its place before the modifiers.
        CEnvelopeTable before;
        // FillEnvelope writes into residualTable, so it reads from a copy taken before any change.
        set.residualTable->CopyTo(before);
        before.FillEnvelope(warp, *set.residualTable);
    }

    set.slope = static_cast<float>(set.slope * m.brightnessFactor);
    set.slopeDepth = static_cast<float>(set.slopeDepth + m.clearnessOffset);
}

// The two factors multiply. A vibratoTime of 0.05 s gives 0.5, and t 0.1 s into an expression
// gives another 0.5, for 0.25 in all. In an expression shorter than 0.4 s both ramps overlap.
double CSynthEngine::JitterWeight(double vibratoTime, const CEntrySegment* expression, double t)
{
    double w = 1.0;
    // A vibrato takes over from the jitter within 0.1 s.
    if (vibratoTime > 0.0)
        w *= vibratoTime < 0.1 ? 1.0 - 10.0 * vibratoTime : 0.0;
    // Faded in over an expression's first 0.2 s and out over its last: the pitch never jumps
    // by a whole table value where a fade meets the full jitter.
    if (expression != nullptr) {
        const double start = expression->start;
        const double end = expression->start + expression->length;
        if (start <= t && t < start + 0.2)
            w *= 5.0 * (t - start);
        if (end - 0.2 < t && t <= end)
            w *= 5.0 * (end - t);
    }
    return w;
}

// A slope above 1 marks the frame unvoiced: the slope is zeroed and false is returned. A negative
// level counts as 0. At level 1.2 a negative slope becomes flat. Below 0.3 the gain drops by 10 dB
// per unit, so level 0.1 loses 2 dB.
bool CSynthEngine::ShapeExcitation(CSmsResonanceSet& excitation, float level)
{
    const double v = std::max(double(level), 0.0);
    const bool voiced = !(excitation.slope > 1.0f);
    if (!voiced)
        excitation.slope = 0.0f;
    // Soft singing is darker (a steeper slope: twice at level 0, as stored at 0.6) and, below
    // 0.3, quieter, also where the frame turns out unvoiced: its residual is levelled against
    // this excitation.
    if (excitation.slope < 0.0f)
        excitation.slope = static_cast<float>(excitation.slope * (1.0 - (v - 0.6) * 1.6666666666666667));
    if (v < 0.3)
        excitation.gain = static_cast<float>(excitation.gain - (0.3 - v) * 10.0);
    return voiced;
}

bool CSynthEngine::Jitter(const CNoteParams& record)
{
    CSmsFrame& f = frame_;
    CSmsResonanceSet& excitation = f.resonanceSets[0];
    const auto& table = JitterTable();
    const int32_t counter = synthesizer_ ? synthesizer_->residualFrameCounter() : 0;

    // A vibrato counts only with a kind other than 0 or 3, a depth above 0.1 and a positive rate.
    const bool vibrato = record.vibratoKind != 0 && record.vibratoKind != 3 && record.vibratoDepth > 0.1f &&
                         record.vibratoRate > 0.0f;
    if (vibrato) {
        vibratoTime_ += framePeriod_;
    } else {
        // When the vibrato ends, the count is capped at 0.1 and falls by one frame period per
        // Step, so JitterWeight brings the jitter back within 0.1 s.
        vibratoTime_ = std::min(vibratoTime_, 0.1) - framePeriod_;
        if (vibratoTime_ < 0.0)
            vibratoTime_ = 0.0;
    }
    // The pitch reads the table at jitterPhase_ plus the synthesizer's residual frame counter (0
    // with no synthesizer). The gain reads 200 entries on from the counter alone at 0.03 of the
    // value; both indices wrap to the table size.
    const double j = table[size_t((jitterPhase_ + counter) % kJitterTableSize)] *
                     JitterWeight(vibratoTime_, record.expressionSegment, runningTime_);
    f.pitch = static_cast<float>(f.pitch + j);
    excitation.gain = static_cast<float>(excitation.gain + 0.03 * table[size_t((counter + 200) % kJitterTableSize)]);
    return ShapeExcitation(excitation, record.contour);
}

// Order matters. Modifiers come before Jitter, so ShapeExcitation sees the modified slope.
// Levelling precedes the fixed 3 dB cut. The grid is built only once voicing is final.
// SmoothLevels runs last, so previous_ keeps the finished levels.
void CSynthEngine::PostProcess(const CNoteParams& record)
{
    CSmsFrame& f = frame_;
    bool voiced = f.Has(FRM_PITCH);
    const TimbreModifiers& m = composer_.modifiers;
    ApplyVoiceModifiers(f, m, halfRate_);
    if (f.Has(FRM_EXCITATION_0))
        f.resonanceSets[0].gain = static_cast<float>(f.resonanceSets[0].gain + m.harmonicsOffset);
    f.time = runningTime_;

    // A frame without pitch resets vibratoTime_, so a later vibrato starts fading the jitter out
    // from the beginning.
    if (voiced)
        voiced = Jitter(record);
    else
        vibratoTime_ = 0.0;

    // Residual levelling and the residual's fixed 3 dB cut.
    if (outputs_[2] != 0.0f) {
        // With no extra block the value 64 is used.
        const float value = f.extraBlock ? f.extraBlock->value[kResidualValueWord] : 64.0f;
        f.AdjustResidualLevel(value, nullptr, 0, 0, 0, halfRate_);
        f.residualLevel += outputs_[3];
    }
    f.residualLevel -= 3.0f;

    // A frame whose pitch yields no grid is treated as unvoiced from here on.
    if (voiced && !HarmonicGrid(f, halfRate_))
        voiced = false;

    f.SetMarks(m.gender);
    f.Convert(0x8 | 0x10, blockSize_, 0.0f, 0, halfRate_, halfRate_, 0.0f, 0, 0, 0, 1);
    if (voiced) {
        f.contentFlags &= ~uint32_t(FRM_AMPLITUDE_LEVEL);
        f.Convert(0x4 | 0x1, blockSize_, 0.0f, 0, 22050.0f, 22050.0f, 0.0f, 0, 0, 0, 1);
    }

    if (outputs_[7] != 0.0f)
        RollOff(f);
    if (f.Has(FRM_RESIDUAL_MAGNITUDES)) {
        for (int32_t i = 0; i < f.residualCount; ++i)
            f.residualMagnitudes[static_cast<size_t>(i)] += static_cast<float>(m.noiseOffset);
    }
    // Low-frequency tilt of a voiced residual: up to 40 dB off at 0 Hz, none from 500 Hz.
    const double f0 = voiced ? CFrameSynthesizer::PitchHz(f) : 0.0;
    if (voiced && f.Has(FRM_RESIDUAL_MAGNITUDES) && f0 > 0.0 && f.residualCount > 1) {
        const double x = (f.residualCount - 1) * 500.0 / halfRate_;
        const int32_t last = static_cast<int32_t>(x) - 1;
        for (int32_t i = 0; i <= last && i < f.residualCount; ++i)
            f.residualMagnitudes[static_cast<size_t>(i)] -= static_cast<float>((x - i) * 40.0 / x);
    }
    SmoothLevels(record);
}

// Returns -4 without a running synthesizer or when the interpreter fails; otherwise it returns the
// low bit of the interpreter's frame result. frame_ starts empty on every Step.
int CSynthEngine::Step(CStepMessageArray* messages, ZgnOutputBuffer& out)
{
    if (!synthesizer_)
        return -4;
    frame_.Free(FRM_CONTENT_MASK, 0);
    frame_.contentFlags = 0;
    uint8_t reset = 0;
    if (interpreter_.ProcessStepMessages(messages, reset) < 0)
        return -4;
    CNoteParams record;
    const int planned = interpreter_.NextFrameParams(record);
    if (planned < 0)
        return -4;
    // Views of units the planner has let go are dropped with them.
    std::erase_if(views_, [&](const auto& entry) {
        for (const CSegmentNode* n = interpreter_.Builder().units.Head(); n != nullptr; n = n->Next())
            if (KeyOf(n) == entry.first)
                return false;
        return true;
    });

    ComposeParams params;
    ToComposeParams(record, params);
    // Cleared before composing so that PostProcess reads only this frame's composer outputs.
    outputs_.fill(0.0f);
    composer_.ComposeFrame(params, reset != 0, runningTime_, frame_, outputs_);
    PostProcess(record);

    const int32_t sinusoids = frame_.sinusoidCount;
    synthesizer_->RenderStep(frame_, nullptr, halfRate_, 0, 0, nullptr);
    // frame_ keeps its own sinusoid count, whatever RenderStep left in it.
    frame_.sinusoidCount = sinusoids;

    // At most kSamples samples are copied, and bytes counts two per sample.
    const int32_t n = std::min<int32_t>(synthesizer_->blockSize(), ZgnOutputBuffer::kSamples);
    std::copy_n(synthesizer_->output(), n, out.samples.begin());
    out.ready = 1;
    out.bytes = static_cast<uint32_t>(n) * 2u;

    // Time advances only after rendering, so DrawRandom and frame time during the Step see the
    // frame's start time.
    runningTime_ += framePeriod_;
    composer_.lastDynamics = record.dynamics;
    return planned & 1;
}

}  // namespace cx
