// CFrameComposer: builds, for one instant of the score, the spectral frame an engine instance
// renders. From the planner's values of the instant it works out the timbre modifiers, begins
// and drives the unit players, and composes either a stationary frame (the instant lies inside
// one phoneme) or an articulation frame (between two phonemes). It gives every unit start and
// end timbre frames and level offsets, kept with the unit, so that the loudness runs on from
// unit to unit: through a run of consonants the levels are spread from the nearest vowel.
// It owns its composition state and scratch frames; the players, the loader and the services
// belong to the engine instance, the units to the planner.
// One thread: the engine instance's. Nothing throws: a missing unit, record, region or timbre
// model leaves the part of the frame it would have given unwritten, as each operation says.
#pragma once

#include "engine/db/SmsFrame.h"
#include "engine/synth/CompositionInput.h"
#include "engine/synth/TimbreModifiers.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace cx {

class CArticulationPlayer;
class CDbLoader;
class CNoteAttackPlayer;
class CNoteReleasePlayer;
class CNoteToNotePlayer;
class CStationaryPlayer;
class CTimbrePlayer;
class CVibratoPlayer;
class CVoiceDbFile;

// The engine instance's unit players.
struct ComposePlayers {
    CTimbrePlayer* timbre = nullptr;
    CStationaryPlayer* stationary = nullptr;
    CArticulationPlayer* articulation = nullptr;
    CNoteAttackPlayer* attack = nullptr;
    CNoteToNotePlayer* noteToNote = nullptr;
    CNoteReleasePlayer* release = nullptr;
    CVibratoPlayer* vibrato = nullptr;
};

// Eight words composition fills for every frame; the first accumulates the residual pitch
// movement the players add.
using CompositionOutputs = std::array<float, 8>;

// The extra-block word that carries the residual adjustment value to the residual levelling.
inline constexpr int kResidualValueWord = 0;
// "None" for the last stationary slope and slope depth.
inline constexpr float kNoSlope = std::numeric_limits<float>::lowest();

// 20 log10(10^(a/20) + 10^(b/20)) dB, -100 when the sum is not positive.
double CombinedLevel(double a, double b);

class CFrameComposer {
public:
    // Every player must be given; the services may be null (no records, neutral voice timbre).
    CFrameComposer(CDbLoader* loader, const ComposePlayers& players, IComposeServices* services);
    ~CFrameComposer();
    CFrameComposer(const CFrameComposer&) = delete;
    CFrameComposer& operator=(const CFrameComposer&) = delete;

    // The instance was configured: unit and expression identities are forgotten.
    void ForgetEvents();
    // The instance starts: the voice's timbre bytes are read again at the first frame and the
    // state flags and the last articulation frame are cleared.
    void Start();

    // Composes `frame` (emptied by the caller) for the instant t; 0.
    int ComposeFrame(const ComposeParams& record, bool reset, double t, CSmsFrame& frame, CompositionOutputs& outputs);
    void ComposeArticulation(const ComposeParams& record, CSmsFrame& frame, CompositionOutputs& outputs);
    void ComposeStationary(double t, const ComposeParams& record, CSmsFrame& frame, CompositionOutputs& outputs);

    // Start (end) timbre frame, difference frame and offsets of a unit from the articulation
    // player's first (last) "EpR" frame moved to the timbre model at the unit's start (end)
    // keys; nothing when the unit has the frame already. With carry the source frame's slope
    // and slope depth are s and d for the timbre move. 0.
    int PrepareUnitStart(CComposedUnit& unit, const ComposeParams& record, bool carry = false, float s = 0.0f,
                         float d = 0.0f);
    int PrepareUnitEnd(CComposedUnit& unit, const ComposeParams& record);

    // destination = source moved to the timbre model's (phoneme, pitch, dynamics, third key),
    // its peak level on the model's gain; difference gets the move. 1 without a frame or model.
    int ApplyTimbreDelta(bool carry, CSmsFrame& destination, const CSmsFrame* source, CSmsFrame& difference, int bank,
                         int program, int phoneme, float pitch, float dynamics, float thirdKey);
    int TimbreDelta(const CSmsFrame& source, CSmsFrame& difference, int bank, int program, int phoneme, float pitch,
                    float dynamics, float thirdKey, float& targetLevel);
    // out = a - b (pitch, slope depth, points and resonances), slope a / b; a slope without a
    // usable divisor is "none". Gain stays "none". 1 when a frame is missing.
    static int FrameDifference(CSmsFrame& out, const CSmsFrame* a, const CSmsFrame* b);

    // The nearest unit after (before) c that ends (starts) on a vowel, else the last nasal one
    // met, within the run of voiced units; distance in units (0 with none).
    CComposedUnit* NextVowelUnit(CComposedUnit& c, int& distance) const;
    CComposedUnit* PreviousVowelUnit(CComposedUnit& c, int& distance) const;
    // Levels spread from v back to c over the articulation units between; mode 0 answers the
    // start frame of c's next unit (or null), mode 1 gives c its end frames and answers null.
    std::unique_ptr<CSmsFrame> SpreadLevels(int mode, CComposedUnit& c, int distance, CComposedUnit& v,
                                            float& runningLevel, const ComposeParams& record);
    // The same forward from v (before c); 1 when a unit's record is missing.
    int SpreadLevelsBack(CComposedUnit& c, int distance, CComposedUnit& v, float& runningLevel,
                         const ComposeParams& record);

    // Caller's settings.
    DynamicSetting dynamicSetting = NeutralDynamicSetting();
    float halfRate = 22050.0f;

    // What the last frame made.
    TimbreModifiers modifiers;
    TimbreBytes voiceTimbre = NeutralTimbreBytes();
    int32_t timbreBank = -1;
    int32_t timbreProgram = -1;
    CVoiceDbFile* voice = nullptr;

    // Composition state.
    int32_t lastUnitEvent = -1;
    int32_t lastExpressionEvent = -1;
    int32_t lastExpressionKind = 7;
    float lastReleaseProgress = 0.0f;
    bool vibratoRunning = false;
    double vibratoStart = 0.0;
    double vibratoLength = 0.0;
    // The unit of the last frame by its identity (kNoUnit: none): a unit's object may take the
    // place of one that went, so its address says nothing about a change.
    static constexpr int32_t kNoUnit = -1;
    int32_t lastUnit = kNoUnit;
    bool previousStationary = false;
    bool stationary = false;
    std::array<float, 2> vowelLevels{};
    CSmsFrame lastArticulationFrame;
    float lastDynamics = 0.5f;

    // Stationary state.
    float unitStart = 0.0f;
    float unitLength = 0.0f;
    float rampStart = 0.0f;
    float rampLength = 0.0f;
    bool tail = false;
    bool rampRestartPending = false;
    float unitStartLevel = -100.0f;
    float unitEndLevel = -100.0f;
    float lastStationarySlope = kNoSlope;
    float lastStationaryDepth = kNoSlope;
    CSmsFrame scratchStart;
    CSmsFrame scratchEnd;

private:
    struct UnitKeys {
        float pitch, dynamics, thirdKey;
    };
    CVoiceDbFile* VoiceOf(int bank, int program) const;
    // The timbre model's frame into out; false when the voice has none for the phoneme.
    bool Timbre(const ComposeParams& record, int phoneme, UnitKeys keys, CSmsFrame& out);
    bool Timbre(int bank, int program, int phoneme, UnitKeys keys, CSmsFrame& out);
    static UnitKeys StartKeys(const ComposeParams& r) { return {r.unitPitch[0], r.unitDynamics[0], r.unitThirdKey[0]}; }
    static UnitKeys EndKeys(const ComposeParams& r) { return {r.unitPitch[2], r.unitDynamics[2], r.unitThirdKey[1]}; }

    void BeginExpression(const ComposeParams& record);
    void RenderExpression(const ComposeParams& record, int mode, CSmsFrame& frame, float* accumulator);
    void RenderVibrato(const ComposeParams& record, double t, CSmsFrame& frame, float* accumulator);

    // Articulation parts.
    void PrepareArticulationLevels(CComposedUnit& u, const ComposeParams& record);
    void ConsonantRunLevels(CComposedUnit& u, const ComposeParams& record);

    // Stationary parts.
    void NewStationaryUnit(CComposedUnit& u, const ComposeParams& record, int p, CSmsFrame& frame,
                           CompositionOutputs& outputs);
    // Whether a held phoneme p ends into the start of the next unit (a voiced passage that
    // leaves p, a vowel or a nasal not followed by a vowel).
    bool EndsIntoNextStart(int p, const CComposedUnit& next) const;
    // The end frame as a copy of the next unit's start frame (made here); its level. Without
    // the next unit's record, the timbre model at the end keys and its gain.
    float EndFromNextStart(CComposedUnit& u, CComposedUnit& next, const ComposeParams& record, int p, bool restart);
    void RestartRamp(double t, CComposedUnit& u, const ComposeParams& record, int p, CSmsFrame& frame,
                     CompositionOutputs& outputs);
    // End frame and level from the vowel search and the spreading toward it, or the timbre
    // model at the unit's end keys.
    float SpreadEndFrame(CComposedUnit& u, const ComposeParams& record, int p);
    float EndResidualFromNext(double t, CComposedUnit& u, const ComposeParams& record, CSmsFrame& frame,
                              CompositionOutputs& outputs, float current);
    // Residual level of the stationary player's residual alone at `time`.
    float ResidualAt(double time, const ComposeParams& record, const CSmsFrame& frame, CompositionOutputs& outputs);

    // Level-spreading parts: the end (start) frame of w from the player's last (first) "EpR"
    // frame raised to the running level; with residual the residual level is counted too.
    void GiveEndFrame(CComposedUnit& w, float pitch, float runningLevel, bool withResidual);
    void GiveStartFrame(CComposedUnit& w, float pitch, float runningLevel, bool withResidual);
    // A copy of the player's first (last) "EpR" frame at the pitch, its gain raised by offset;
    // answers its peak level (the running level unchanged without the frame).
    float CarryLevel(bool last, float pitch, float offset, float runningLevel, CSmsFrame* keep);
    void SetUpArticulation(const ComposeParams& record, const UnitFacts& facts, float key);

    CDbLoader* loader_;
    ComposePlayers players_;
    IComposeServices* services_;
    CSmsFrame timbreA_, timbreB_, timbreC_, work_, residual_, model_;
};

}  // namespace cx
