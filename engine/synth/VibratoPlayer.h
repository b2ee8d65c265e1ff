// CVibratoPlayer: adds a recorded vibrato (a VIB unit of the expression database) to a composed
// frame: the movement of pitch, excitation gain, slope and slope depth against the vibrato's
// reference values, once through its onset part, then looping its sustain part, fading over
// the last fifth of the note. SetUnit picks the onset and sustain parts nearest a pitch;
// Restart begins a vibrato; Render advances it by one frame.
// A vibrato sample describes one part's region entry: its value is the part's pitch (cents),
// word 3 the index of the part's "EpR" region and word 4 its level (dB), both as floats.
// It owns the fetched entries and their regions; the loader is the engine instance's.
// One thread: the engine instance's. A vibrato without a sustain part cannot be selected
// (SetUnit answers 1) and renders as finished.
#pragma once

#include "engine/synth/UnitPlayer.h"

#include <array>
#include <cstdint>

namespace cx {

class CDbLoader;
class CVibratoSample;

// Mode bits of a vibrato render.
enum : int {
    kVibPitch = 1,
    kVibGain = 2,
    kVibSlope = 4,
};

// A part's region entry, as its vibrato sample gives it.
struct VibratoRegionEntry {
    int32_t trackRegion = -1;
    float pitch = 0.0f;  // cents
    float level = 0.0f;  // dB
    static VibratoRegionEntry Of(const CVibratoSample& sample, int part);
};

class CVibratoPlayer : public CUnitPlayer {
public:
    enum Part { kOnset = 0, kSustain = 1, kEnd = 2 };

    explicit CVibratoPlayer(CDbLoader* loader = nullptr) : loader(loader) {}

    int SetUnit(int bank, int program, const char* styleName, int unitKey, float floatKey);
    void Restart();
    // Advances by one frame at `time` (s since the vibrato began) and adds the movement to
    // output; 1 (and *finished set) once every part is done.
    int Render(int mode, double time, CSmsFrame& output, double noteLength, uint8_t* finished, float depth,
               float rate, float gainDepth, float* pitchAccumulator);

    float referencePitch = 0.0f;
    float referenceGain = 0.0f;
    float firstSlope = 0.0f;  // of the reference part's first frame
    float firstDepth = 0.0f;
    float framePeriod = kFramePeriod;
    std::array<CHeldUnit, 2> parts;  // onset, sustain; each with its "EpR" region
    std::array<int32_t, 3> regionIndex{-1, -1, -1};
    std::array<uint8_t, 3> done{0, 0, 1};
    double onsetEndTime = 0.0;
    double onsetTime = 0.0;    // accumulated time in the onset region
    double sustainTime = 0.0;  // accumulated time in the sustain region
    CDbLoader* loader;
};

}  // namespace cx
