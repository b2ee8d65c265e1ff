// CSynthEngine: one synthesis instance behind an engine slot. It owns the parameter bank, the
// manager bridge and database loader, the message interpreter with its planner, the unit
// players and frame composer, and, while running, the frame synthesizer. Each Step reads the
// step's messages, takes the planner's record for the running time, composes one spectral
// frame, post-processes it (voice modifiers, timbre offsets, pitch jitter, residual shaping,
// harmonic grid, roll-off, level smoothing at unit changes) and renders 256 samples at 44,100 Hz into the slot's buffer.
// One thread at a time (the slot's). Failures are result codes (-1 refused, -3 databases
// missing, -4 the planner failed); nothing throws.
#pragma once

#include "engine/db/DbLoader.h"
#include "engine/db/Envelope.h"
#include "engine/db/QplBridge.h"
#include "engine/db/SmsFrame.h"
#include "engine/db/SynthParams.h"
#include "engine/plan/MessageInterpreter.h"
#include "engine/plan/NoteParams.h"
#include "engine/synth/CompositionInput.h"
#include "engine/synth/FrameComposer.h"
#include "engine/synth/RandSource.h"
#include "engine/synth/TimbreModifiers.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace cx {

class CArticulationPlayer;
class CEntrySegment;
class CFrameSynthesizer;
class CNoteAttackPlayer;
class CNoteReleasePlayer;
class CNoteToNotePlayer;
class CSegmentNode;
class CSmsTrackFile;
class CStationaryPlayer;
class CStepMessageArray;
class CTimbrePlayer;
class CUnitSegment;
class CVibratoPlayer;
class CVoiceDbFile;

// The slot's output buffer: one step's samples at 44,100 Hz (room for two blocks).
struct ZgnOutputBuffer {
    static constexpr int kSamples = 512;
    std::array<int16_t, kSamples> samples{};
    uint32_t ready = 1;   // 1 when the last step wrote the buffer
    uint32_t bytes = 1024;  // bytes of samples the last step wrote
};

// The instance's static setting.
struct CStaticSetting {
    std::string name;
    uint8_t loaderFlag = 0;
    double samplingRate = 44100.0;
    uint16_t blockSize = 256;
    uint8_t mode = 1;
};

class CSynthEngine : private IComposeServices {
public:
    // The instance's own random source, which feeds the synthesizer's phases, starts from
    // `seed` at every Start: each run of a song gives the same samples.
    explicit CSynthEngine(uint32_t seed = CRandSource::kSeed);
    ~CSynthEngine() override;
    CSynthEngine(const CSynthEngine&) = delete;
    CSynthEngine& operator=(const CSynthEngine&) = delete;

    // 0; -1 the interpreter refused its configuration; -3 the databases could not be loaded or
    // there is no first voice or expression database.
    int SetStaticSetting(const CStaticSetting& setting);
    // 0, or -1 when the interpreter refuses (or the instance is not configured).
    int Start();
    // 0, or -1 when the interpreter refuses to stop (nothing is freed then).
    int Stop();
    // One frame into out; 0 or 1 (the planner is idle), -4 when the planner fails or the
    // instance is not running (nothing is rendered, the running time stays).
    int Step(CStepMessageArray* messages, ZgnOutputBuffer& out);

    void SetDynamicSetting(const DynamicSetting& values) { composer_.dynamicSetting = values; }

    bool IsRunning() const { return synthesizer_ != nullptr; }
    double RunningTime() const { return runningTime_; }
    double FramePeriod() const { return framePeriod_; }
    int32_t SilencePhoneme() const { return silencePhoneme_; }
    const CSynthParams& Params() const { return params_; }
    const CSmsFrame& LastFrame() const { return frame_; }
    CDbLoader& Loader() { return loader_; }

    // Post-processing parts, public for their tests.
    // Each sinusoid above 8 kHz loses 1 dB per 351.25 Hz.
    static void RollOff(CSmsFrame& frame);
    // Harmonic numbers 1..(halfRate / f0) for a voiced frame; nothing without a pitch.
    static bool HarmonicGrid(CSmsFrame& frame, float halfRate);
    // The voice's resonance factors and offsets on the set-0 model; a moved resonance warps the
    // set's envelope with it. Brightness scales the slope, clearness deepens it.
    static void ApplyVoiceModifiers(CSmsFrame& frame, const TimbreModifiers& modifiers, float halfRate);
    // How much of the pitch jitter a frame at time t keeps: none once a vibrato has been in force
    // for 0.1 s, faded in over an expression's first 0.2 s and out over its last.
    static double JitterWeight(double vibratoTime, const CEntrySegment* expression, double t);
    // A slope above 1 marks an unvoiced frame (false, slope 0); the score's level value shapes
    // the slope and, below 0.3, the gain.
    static bool ShapeExcitation(CSmsResonanceSet& excitation, float level);
    // Level smoothing at a unit change: the differences (dB, in `differences`' amplitudes) that
    // carry the previous frame's harmonic levels into the new unit; a harmonic the previous
    // frame lacked fades in from twice its own level.
    static void StartLevelDifferences(const CSmsFrame& current, const CSmsFrame& previous, CSmsFrame& differences);
    // Adds the differences to the frame's sounding harmonics (a frame without any takes none),
    // then lets them decay by 0.7 (to 0 under 0.25 dB).
    static void ApplyLevelDifferences(CSmsFrame& frame, CSmsFrame& differences);
    // The next draw of the fixed random table, in (0, 1), indexed by the running time.
    float DrawRandom();
    int32_t JitterPhase() const { return jitterPhase_; }
    double VibratoTime() const { return vibratoTime_; }

private:
    // The composer's view of a planner unit segment.
    class UnitView;
    // A unit segment by the planner's start count and its id (ids begin again at each start).
    using UnitKey = uint64_t;
    static constexpr UnitKey kNoUnit = ~UnitKey{0};
    UnitKey KeyOf(const CSegmentNode* segment) const;

    int ParamsAtChecked(const CComposedUnit& unit, ComposeParams& out) override;
    int CopyParamsByKey(const CComposedUnit& unit, ComposeParams& out) override;
    bool ReadTimbreParameters(int bank, int program, TimbreBytes& bytes) override;

    CComposedUnit* ViewOf(CUnitSegment* segment);
    void ToComposeParams(const CNoteParams& record, ComposeParams& out);
    void PostProcess(const CNoteParams& record);
    void SmoothLevels(const CNoteParams& record);
    // Pitch and level jitter of a voiced frame; false when the frame turns out unvoiced.
    bool Jitter(const CNoteParams& record);

    CSynthParams params_;
    CQplBridge bridge_;
    CDbLoader loader_;
    CMessageInterpreter interpreter_;
    std::unique_ptr<CTimbrePlayer> timbre_;
    std::unique_ptr<CStationaryPlayer> stationary_;
    std::unique_ptr<CArticulationPlayer> articulation_;
    std::unique_ptr<CNoteAttackPlayer> attack_;
    std::unique_ptr<CNoteToNotePlayer> noteToNote_;
    std::unique_ptr<CNoteReleasePlayer> release_;
    std::unique_ptr<CVibratoPlayer> vibrato_;
    CFrameComposer composer_;
    const uint32_t seed_;
    CRandSource random_;
    std::unique_ptr<CSmsTrackFile> trackFile_;
    std::unique_ptr<CFrameSynthesizer> synthesizer_;

    CStaticSetting setting_;
    bool configured_ = false;
    CVoiceDbFile* voice_ = nullptr;
    CVoiceDbFile* expression_ = nullptr;
    CEnvelope spectralEnvelope_;
    float samplingRate_ = 44100.0f;
    float halfRate_ = 22050.0f;
    int32_t blockSize_ = 256;
    double framePeriod_ = 256.0 / 44100.0;
    double runningTime_ = 0.0;
    int32_t silencePhoneme_ = -1;
    double vibratoTime_ = 0.0;
    int32_t lastRawIndex_ = -1;
    int32_t lastUsedIndex_ = -1;
    int32_t jitterPhase_ = 0;

    CSmsFrame frame_;
    CSmsFrame previous_;
    CSmsFrame differences_;
    // Units by their key: the planner's segments come and go, and a new one may take the place of
    // one that went, so an address tells neither a unit change nor whose view it is. Each view has
    // an identity of its own in the run, which the composer tells units apart by.
    UnitKey previousUnit_ = kNoUnit;
    CompositionOutputs outputs_{};
    std::map<UnitKey, std::unique_ptr<UnitView>> views_;
    int32_t nextViewIdentity_ = 0;
};

}  // namespace cx
