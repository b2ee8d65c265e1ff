// CStationaryPlayer: plays the sustained part of a phoneme (an STA unit of the voice database)
// for as long as a note holds it, looping the unit forward and backward, over the timbre the
// composition prepared for the segment's start and end; it gives the frame its pitch, the
// unit's sinusoids and its residual, with residual level ramps at the segment's ends.
// SetUnit selects the unit through a cache of 100 slots keyed by voice, style and phoneme (the
// first 99 stay; later units take turns in the last slot). It owns the cached units and their
// regions; the loader is the engine instance's.
// One thread: the engine instance's. Render answers 1 when the phoneme has no unit (only the
// segment's timbre is written) and writes nothing for the silence phoneme.
#pragma once

#include "engine/synth/UnitPlayer.h"

#include <array>
#include <cstdint>
#include <string>

namespace cx {

class CDbLoader;

// Mode bits of a stationary render.
enum : int {
    kStaPitch = 1,
    kStaTimbreTable = 16,
    kStaResidual = 64,
    kStaSinusoids = 128,
};

// The residual level of a dynamics value: (1.1 x + 0.3 - 1) 10 dB, that is 11 x - 7.
double DynamicsToGain(float x);

// A residual phase played backward: -p, or p wrapped by 2 pi when it lies beyond +-pi.
float MirrorPhase(float p);

// What the composition hands one stationary render.
struct StationaryRender {
    bool shaping = false;   // timbre moves late: slowly to 0.8 of the transition, then fast
    float pitch = 0.0f;     // cents
    float middleKey = 0.5f;  // dynamics values of the residual level
    float startKey = 0.5f;
    float endKey = 0.5f;
    float startResidual = kAbsentValue;  // dB at the segment's ends, 100000.0 = none
    float endResidual = kAbsentValue;
    const CSmsFrame* reference1 = nullptr;  // reference timbres around the target
    const CSmsFrame* reference2 = nullptr;
    const CSmsFrame* target = nullptr;      // the timbre to correct toward, or null
    const CSmsFrame* startTimbre = nullptr;
    const CSmsFrame* endTimbre = nullptr;
    bool noTimbreInterpolation = false;
    double duration = 0.0;  // segment length D, s
    double segmentStart = 0.0;
    double transitionLength = 0.0;
    double transitionStart = 0.0;
    int mode = kStaPitch | kStaResidual | kStaSinusoids;
    double time = 0.0;
    float* zeroOutput = nullptr;        // set to 0 when given
    float* pitchAccumulator = nullptr;  // gains the unit's pitch movement (voiced phonemes)
};

class CStationaryPlayer : public CUnitPlayer {
public:
    static constexpr int kCacheSlots = 100;
    struct CacheSlot {
        CHeldUnit unit;
        const CVoiceDbFile* voice = nullptr;
        std::string style;
        int32_t key = -1;  // phoneme index
    };

    explicit CStationaryPlayer(CDbLoader* loader = nullptr);
    ~CStationaryPlayer();

    int SetUnit(int bank, int program, const char* styleName, int phoneme, float floatKey);
    int Render(const StationaryRender& args, CSmsFrame& output);

    // The slot playing now (null when the phoneme has none).
    const CacheSlot* Current() const;

    float floatKey = 0.0f;
    int32_t classOne = 0;  // the phoneme's class byte is 1
    int32_t filledSlots = 0;
    int32_t cachePosition = -1;
    std::array<CacheSlot, kCacheSlots> cache;
    CDbLoader* loader;
};

}  // namespace cx
