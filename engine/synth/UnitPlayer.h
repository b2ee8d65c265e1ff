// CUnitPlayer: what every unit player shares: the database of its last selection, the style
// and keys it was made with, and two held units, each a database entry with its default "EpR"
// and "RES" regions. CHeldUnit owns an entry that the fetch handed over (an entry of a
// preloaded database stays the database's) and always owns its regions, whose frame caches
// keep the frames read. Helpers read a region's frames at a time and the movement values
// (pitch, excitation gain, slope, slope depth) of a frame.
// One thread: the engine instance's. Nothing here fails: missing entries, regions or frames
// give null and leave the caller to write nothing.
#pragma once

#include "engine/db/SmsFrame.h"

#include <cstdint>
#include <memory>
#include <string>

namespace cx {

class CChunkStream;
class CDbEntryChunk;
class CSmsRegion;
class CVoiceDbFile;
struct DbEntryPick;

// "Absent" in the synthesis's frames (a difference, offset, gain, slope or pitch).
inline constexpr float kAbsentValue = 100000.0f;
// A frame's residual: magnitudes, phases, envelope and level.
inline constexpr uint32_t kResidualContent =
    FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES | FRM_RESIDUAL_ENVELOPE | FRM_RESIDUAL_LEVEL;
static_assert(kResidualContent == 0x930);
// Every content group of a frame but the auxiliary arrays.
inline constexpr uint32_t kAllContent = 0x7FFFFF7;
// Keys and times closer than this are the same.
inline constexpr double kKeyTolerance = 1e-8;
// The engine's frame period: 256 samples at 44,100 Hz, in single precision.
inline constexpr float kFramePeriod = 0.00580498855561018f;

// Whether a value stands for a real pitch (neither unvoiced nor absent).
inline bool IsPitch(float cents) { return cents > kUnvoicedPitch && cents != kAbsentValue; }

struct CHeldUnit {
    CDbEntryChunk* entry = nullptr;
    std::unique_ptr<CDbEntryChunk> owned;
    std::unique_ptr<CSmsRegion> epr;
    std::unique_ptr<CSmsRegion> res;

    CHeldUnit();
    ~CHeldUnit();
    CHeldUnit(CHeldUnit&&) noexcept;
    CHeldUnit& operator=(CHeldUnit&&) noexcept;

    void Clear();
    // Takes entry A (or B) of the pick, with the entry's ownership when the pick holds it; the
    // default regions are read with the content mask (0: frames on demand). An empty side
    // clears the slot.
    void Take(DbEntryPick& pick, bool second, uint32_t contentMask = 0);
    // The stream the entry's frames are read from (null without an entry).
    CChunkStream* Stream() const;
};

// The values an expression moves, read from one frame or blended from two.
struct CUnitValues {
    double pitch = 0.0;  // cents
    double gain = 0.0;   // dB
    double slope = 0.0;  // factor
    double depth = 0.0;  // dB

    static CUnitValues Of(const CSmsFrame& frame);
    // a + (b - a) w
    static CUnitValues Blend(const CSmsFrame& a, const CSmsFrame& b, double w);
    // The nearer frame's values: b when w exceeds 0.5, else a.
    static CUnitValues Nearer(const CSmsFrame& a, const CSmsFrame& b, double w);
};

// The two frames of a region around a time and the weight of the second.
struct CRegionFrames {
    CSmsFrame* a = nullptr;
    CSmsFrame* b = nullptr;
    float w = 0.0f;
    bool Found() const { return a && b; }
};

// Frames of a held unit's region through the region's own cache (mask: the content tag).
CRegionFrames RegionFramesAt(const CHeldUnit& unit, CSmsRegion* region, double time, uint32_t mask);
CSmsFrame* RegionFrame(const CHeldUnit& unit, CSmsRegion* region, int32_t index, uint32_t mask);
// The region's length in seconds; 0 without a region.
double RegionLength(const CSmsRegion* region);

// The time in a region of length d that loops forward, then backward: u = tau mod 2d, mirrored
// in its second half (then `backward` is set).
double LoopTime(double tau, double d, bool& backward);

// Phoneme tests against a voice's dictionary (false, 0 or -1 without one).
bool InGroup(const CVoiceDbFile* voice, int phoneme, const char* group);
int ClassByte(const CVoiceDbFile* voice, int phoneme);
// The voice's silence phoneme: "Sil" in an English voice, "SILENCE" in a Japanese one; -1 when
// the dictionary lacks it or the language is another.
int SilencePhoneme(const CVoiceDbFile* voice);

class CUnitPlayer {
public:
    CUnitPlayer();
    ~CUnitPlayer();
    CUnitPlayer(const CUnitPlayer&) = delete;
    CUnitPlayer& operator=(const CUnitPlayer&) = delete;

    CVoiceDbFile* database = nullptr;
    std::string style;
    int32_t key = -1;
    int32_t secondKey = -1;
    CSmsFrame frame;
    CHeldUnit unit1;
    CHeldUnit unit2;
    float weight = 0.0f;        // bracketing weight of the last fetch
    float furtherValue = 0.0f;  // the fetch's second weight

    // Holds the pick's two units, each replacing the held one when it is another entry.
    void HoldPick(DbEntryPick& pick);
};

}  // namespace cx
