// The note expression players: a note attack, a note-to-note transition and a note release,
// each a unit of the expression database (lists NAT, NTN, NRL) whose "EpR" frames describe how
// pitch, excitation gain, slope and slope depth move. A player selects the unit(s) for a note
// (SetUnit, which fetches only when the database, style or keys change) and, for every step,
// adds the unit's movement at a position 0..1 to a frame that the other players composed.
// Each owns what it fetched (through CUnitPlayer); the loader is the engine instance's.
// One thread: the engine instance's. Missing databases, units or frames make a render write
// nothing; no call fails otherwise.
#pragma once

#include "engine/synth/UnitPlayer.h"

#include <cstdint>

namespace cx {

class CDbLoader;

// Mode bits of the expression renders.
enum : int {
    kExprPitch = 1,
    kExprGain = 2,
    kExprSlope = 4,
};

// Content tag of every expression frame read.
inline constexpr uint32_t kNoteFrameMask = 0x45544F4E;

class CNoteAttackPlayer : public CUnitPlayer {
public:
    explicit CNoteAttackPlayer(CDbLoader* loader = nullptr) : loader(loader) {}

    int SetUnit(int bank, int program, const char* styleName, int unitKey, float floatKey);
    // Adds the attack's movement at t (0..1) to output: the movement is the unit's value less
    // its last frame (so it ends at 0), blended between the two units by the weight.
    int Render(float basePitch, int mode, double t, CSmsFrame& output, float* pitchAccumulator);

    float floatKey = kUnvoicedPitch;
    CDbLoader* loader;
};

class CNoteToNotePlayer : public CUnitPlayer {
public:
    explicit CNoteToNotePlayer(CDbLoader* loader = nullptr) : loader(loader) {}

    // The transition from startPitch to endPitch (cents) of the unit key.
    int SetUnit(int bank, int program, const char* styleName, int unitKey, float startPitch, float endPitch);
    // Adds the movement at t relative to the unit's first frame (so it starts at 0).
    int Render(float basePitch, int mode, double t, CSmsFrame& output, float* pitchAccumulator);
    // Unit 2 when the weight is at least 0.5 and it exists, else unit 1.
    const CHeldUnit& Chosen() const;

    float floatKey = 0.0f;
    float secondFloatKey = 0.0f;
    CDbLoader* loader;
};

class CNoteReleasePlayer : public CUnitPlayer {
public:
    explicit CNoteReleasePlayer(CDbLoader* loader = nullptr) : loader(loader) {}

    int SetUnit(int bank, int program, const char* styleName, int unitKey, float floatKey, float secondFloatKey);
    // Adds the release's movement at t relative to the straight line between its first and
    // last frame; pitch bends from startPitch to endPitch (100000.0 = absent). A release whose
    // direction disagrees with the notes' is played backwards unless its region has pitch marks.
    int Render(float basePitch, float startPitch, float endPitch, int mode, double t, CSmsFrame& output);
    // A release begins: the pitch marks are read again when first passed.
    void RestartPitchMarks() { rereadMarks = 1; }
    const CHeldUnit& Chosen() const;

    float floatKey = 0.0f;
    float secondFloatKey = 0.0f;
    float pitchMark1 = 0.0f;
    float pitchMark2 = 0.0f;
    uint8_t rereadMarks = 1;
    CDbLoader* loader;
};

}  // namespace cx
