// CArticulationPlayer: plays the recorded passage from one phoneme into the next (an ART unit
// of the voice database). SetUnit selects the unit for the phoneme pair and pitch key once per
// passage; Render writes, for a position 0..1 in the passage, the unit's excitation, resonances
// and residual over a timbre that moves from the passage's start timbre to its end timbre. The
// unit's two regions per track meet at the phoneme boundary, and the passage is warped so that
// its split time falls on that boundary. It owns its unit (through CUnitPlayer), the regions
// after the default ones, its work frame and four frame caches that keep every frame of the
// passage; the loader is the engine instance's.
// One thread: the engine instance's. Render answers 1 and writes nothing without the unit's
// default "EpR" region; missing regions or frames leave their part of the frame unwritten.
#pragma once

#include "engine/db/FrameCache.h"
#include "engine/synth/UnitPlayer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace cx {

class CDbLoader;

// Mode bits of an articulation render.
enum : int {
    kArtPitch = 1,
    kArtGain = 2,
    kArtSlope = 4,
    kArtPoints = 8,
    kArtResonances = 16,
    kArtBlock = 32,
    kArtResidual = 64,
};

// What the composition hands one articulation render.
struct ArticulationRender {
    float notePitch = 0.0f;                 // cents, written in mode 1
    float startResidual = kAbsentValue;     // residual level offsets (dB) at the ends
    float endResidual = kAbsentValue;
    float gainOffset = 0.0f;                // dB
    float slopeFactor = 1.0f;
    float depthOffset = 0.0f;               // dB
    float secondSlopeFactor = 1.0f;
    float secondDepthOffset = 0.0f;         // dB
    const CSmsFrame* startTimbre = nullptr;  // difference timbres at the passage's ends
    const CSmsFrame* endTimbre = nullptr;
    int mode = 127;
    double t = 0.0;       // position in the passage, 0..1
    double length = 0.0;  // passage length, s
    double split = 0.0;   // time of the phoneme boundary in the passage, s
    float* timbrePitch = nullptr;  // receives the timbre's pitch in mode 64
};

// The passage's position t (0..1) on the unit, whose regions d1 and d - d1 meet at the phoneme
// boundary: a passage of another length is warped so that its split time falls on it.
double Warp(double t, double d1, double d, double length, double split);

class CArticulationPlayer : public CUnitPlayer {
public:
    explicit CArticulationPlayer(CDbLoader* loader = nullptr) : loader(loader) {}

    // Selects the unit of the pair at the key (cents); always 0.
    int SetUnit(int bank, int program, const char* styleName, int firstPhoneme, int secondPhoneme, float floatKey,
                uint32_t contentMask);
    int Render(const ArticulationRender& args, CSmsFrame& output);

    // Frame index (-2: the last) of track 0 "EpR" / 1 "RES", region 0 default / 1 next.
    CSmsFrame* GetRegionFrame(int track, int region, int32_t index);
    CRegionFrames GetRegionFramesAt(int track, int region, double time);
    CSmsRegion* Region(int track, int region) const;

    float floatKey = kUnvoicedPitch;
    std::unique_ptr<CSmsRegion> nextEpr;
    std::unique_ptr<CSmsRegion> nextRes;
    CSmsFrame work;
    int32_t firstClassFlag = 0;   // 1: the first phoneme is voiced (class byte 0)
    int32_t secondClassFlag = 0;  // the same for the second
    CDbLoader* loader;

private:
    CFrameCache& Cache(int track, int region);
    // Whether a held default region exists but holds no frames.
    bool HeldRegionEmpty() const;

    std::array<std::unique_ptr<CFrameCache>, 4> caches_;
};

}  // namespace cx
