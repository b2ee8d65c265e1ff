/*
 * Holds synthesizer parameters addressed by one integer id. Ids from 0 below kEnvelopeCount are
 * time-varying CEnvelope objects. Ids from kFirstScalar up map to scalars stored by kind in float,
 * int, byte, unsigned and double storage, and seven ids hold strings instead. SetValue clamps each
 * scalar to its own range and, for envelopes, converts the time through EnvelopeTime; GetValue
 * reads back along the same paths. The constructor allocates every envelope and calls SetDefaults,
 * which zeroes the scalars, writes the default scalars through SetValue so their clamps apply, and
 * then configures the envelopes from the defaults table.
 */
#include "engine/db/SynthParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace cx {

namespace {

// Storage class of a scalar id; it selects both the storage array and the clamping rule in
// SetValue and GetValue.
enum class Kind { None, Float, Flag, Byte, Unsigned, PowerOfTwo, Double };

// Covers ids 147 to 174. Ids that answer None are either string ids or unknown, and SetValue
// refuses them.
Kind ScalarKind(int32_t id)
{
    switch (id) {
    case 147: case 148: case 149: case 150: case 151: case 152: case 159: case 161:
        return Kind::Float;
    case 153: case 156: case 157: case 162: case 165: case 167: case 169: case 170: case 171:
        return Kind::Flag;
    case 158: case 163:
        return Kind::Byte;
    case 164:
        return Kind::Unsigned;
    case 160:
        return Kind::PowerOfTwo;
    case 173: case 174:
        return Kind::Double;
    default:
        return Kind::None;  // 154, 155, 166, 168, 172 and anything outside the range
    }
}

// Envelopes written and read at the time as given, whatever the time mode.
bool FixedTimeId(int32_t id, bool reading)
{
    switch (id) {
    case 5: case 6: case 12: case 13: case 14: case 16: case 21: case 33: case 34: case 39: case 40: case 62:
        return true;
    // Envelope 30 is written through the time mode but read at the time as given.
    case 30:
        return reading;
    default:
        return false;
    }
}

// A NaN passes through unchanged, since both comparisons are false.
float ClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr int kReal = 1, kWhole = 2;
constexpr int kLinear = 1, kStep = 2;
constexpr float kRangePi = 3.14159265f;
constexpr float kRangeTwoPi = 6.28318531f;

// The configuration the synthesizer expects of each envelope id.
struct EnvelopeDefault {
    std::initializer_list<int> ids;
    int valueKind;
    int interpolation;
    float minimum;
    float maximum;
    float defaultValue;
};

// Each row configures all of its listed ids the same way: value kind, interpolation, minimum,
// maximum and default.
const EnvelopeDefault kEnvelopeDefaults[] = {
    {{0}, kWhole, kStep, 0, 7, 7},
    {{1, 2, 5, 7, 8, 9, 12, 15, 16, 17, 18, 55}, kReal, kLinear, 0, 5, 1},
    {{3, 10, 28, 29, 72, 75, 76, 80, 82, 85, 86, 90, 91, 95, 96, 100, 101, 109, 112, 116, 117, 119, 123, 124,
      125, 145},
     kWhole, kStep, 0, 1, 1},
    {{4, 11}, kReal, kLinear, -10, 10, 0},
    {{6, 13}, kReal, kLinear, 0, 5, 0},
    {{14}, kReal, kLinear, 0, 1000, 1},
    {{19}, kReal, kLinear, -0.99f, 5, 0},
    {{20, 113}, kReal, kLinear, 0, 10000, 0},
    {{21}, kReal, kLinear, -1000, 1000, 1},
    {{22, 23, 24, 25, 26, 27}, kReal, kLinear, 0, 100, 0},
    {{30, 62, 143}, kReal, kLinear, 0, 1, 0},
    {{31, 33, 37, 39, 42, 48}, kReal, kLinear, 0, 1, 0},
    {{32, 34, 35, 36, 38, 40, 41, 43, 78}, kReal, kLinear, 0, 1, 1},
    {{44, 49, 52, 63, 64, 65, 69, 71, 87, 92, 97, 102, 118, 120, 122, 126}, kWhole, kStep, 0, 1, 0},
    {{45}, kReal, kLinear, 0, 20000, 0},
    {{46, 56, 57}, kReal, kLinear, -20000, 20000, 0},
    {{47, 88, 89, 93, 94, 98, 99, 106, 107, 137, 138, 139, 141, 142}, kReal, kLinear, 0, 100, 1},
    {{50, 53}, kReal, kLinear, -200, 0, -30},
    {{51, 54, 68, 135}, kReal, kLinear, -200, 200, 0},
    {{58, 60}, kReal, kLinear, 0, 22050, 2500},
    {{59, 61}, kReal, kLinear, 0, 22050, 5000},
    {{66}, kWhole, kStep, 0, 2000, 0},
    {{67}, kReal, kLinear, -2000, 2000, 0},
    {{70}, kReal, kLinear, 0, 1, 0.5f},
    {{73}, kWhole, kStep, 0, 2, 0},
    {{74}, kReal, kLinear, -50, 0, 0},
    {{77}, kReal, kLinear, 0, kRangeTwoPi, kRangePi / 4},
    {{79}, kReal, kLinear, 0, 22050, 2000},
    {{81}, kReal, kLinear, 0, kRangeTwoPi, kRangePi},
    {{83}, kReal, kLinear, 0, kRangeTwoPi, 0},
    {{84}, kReal, kLinear, 0, 10, 0.5f},
    {{103, 104}, kReal, kLinear, -100, 0, 0},
    {{105}, kReal, kLinear, 0, 10, 1},
    {{108}, kReal, kLinear, 0.0001f, 1000, 1},
    {{110}, kReal, kLinear, -200, 0, -100},
    {{111}, kReal, kLinear, 0, 22050, 22050},
    {{114}, kWhole, kLinear, 0, 1000, 2},
    {{115}, kReal, kLinear, 0, 100, 40},
    {{121}, kReal, kStep, 0, 22050, 2500},
    {{127}, kReal, kLinear, 0, kRangePi, kRangePi / 3},
    {{128}, kReal, kLinear, 0, 100, 4},
    {{129}, kReal, kLinear, -100, 0, -5},
    {{130}, kReal, kLinear, 0, 22050, 20},
    {{131}, kReal, kLinear, 0, 22050, 0},
    {{132}, kReal, kLinear, 0, 22050, 0},
    {{133}, kReal, kLinear, 0, 22050, 1},
    {{134}, kReal, kLinear, 0, 22050, 4},
    {{136}, kReal, kLinear, -1, 1, 0},
    {{140}, kReal, kLinear, 0, 100, 0.14f},
    {{144}, kReal, kLinear, -100, 100, 0},
};

// Ids with a nonzero length are configured as fixed-size sample arrays instead of tables: 14 and
// 21 with 400 entries, 132 to 134 with 4.
int32_t SampleArrayLength(int id)
{
    if (id == 14 || id == 21)
        return 400;
    if (id >= 132 && id <= 134)
        return 4;
    return 0;
}

// The position of an id in this list is its slot in strings_.
constexpr int kStringIds[] = {146, 154, 155, 166, 168, 172, 175};

}  // namespace

CSynthParams::CSynthParams()
{
    for (auto& e : envelopes_)
        e = std::make_unique<CEnvelope>();
    SetDefaults();
}

// Always returns 0. unsigned164_ lies outside the filled arrays, so the entry for 164 below is
// what resets it.
int CSynthParams::SetDefaults()
{
    for (std::string& text : strings_)
        text.clear();
    floats_.fill(0.0f);
    ints_.fill(0);
    bytes_.fill(0);
    doubles_.fill(0.0);
    const std::pair<int32_t, float> scalars[] = {
        {147, 22050.0f}, {150, 1000.0f}, {152, 1000.0f}, {158, 11.0f}, {159, 2.0f}, {160, 128.0f},
        {161, 50.0f},    {162, 1.0f},    {163, 1.0f},    {164, 193.0f}, {169, 1.0f}, {170, 1.0f},
        {171, 1.0f},
    };
    for (const auto& [id, value] : scalars)
        SetValue(id, value, 0.0);
    ConfigureEnvelopes();
    return 0;
}

void CSynthParams::ConfigureEnvelopes()
{
    for (const EnvelopeDefault& row : kEnvelopeDefaults) {
        for (int id : row.ids) {
            const int32_t samples = SampleArrayLength(id);
            Envelope(id).Configure(samples ? CEnvelope::kSampleArray : CEnvelope::kTable, row.valueKind,
                                   row.interpolation, row.minimum, row.maximum, row.defaultValue, samples, 0, 0);
        }
    }
    // Written defaults: the envelopes still hold what they were configured with.
    for (int id : {30, 62, 143}) {
        // Set on the envelopes directly, so these writes bypass EnvelopeTime.
        Envelope(id).SetValueAt(1.0, 1.0f);
        Envelope(id).SetDefaultMark();
    }
    for (int id : {103, 104}) {
        Envelope(id).SetValueAt(1.0, 0.0f);
        Envelope(id).SetDefaultMark();
    }
    // Each row fills the four entries of one sample array, 132, 133 and 134, using the loop
    // counter as the position.
    const float band[3][4] = {{250, 600, 1500, 22050}, {1, 1, 1, 1}, {4, 4, 4, 4}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            Envelope(132 + k).SetValueAt(i, band[k][i]);
}

// Returns −1 for ids not in kStringIds.
int CSynthParams::StringIndex(int32_t id)
{
    for (size_t i = 0; i < std::size(kStringIds); ++i)
        if (kStringIds[i] == id)
            return static_cast<int>(i);
    return -1;
}

// Returns 1 for a non-string id and 2 for an empty string, leaving out untouched in both cases; 0
// after copying.
int CSynthParams::GetString(int32_t id, std::string& out) const
{
    const int slot = StringIndex(id);
    if (slot < 0)
        return 1;
    const std::string& text = strings_[static_cast<size_t>(slot)];
    if (text.empty())
        return 2;
    out = text;
    return 0;
}

int CSynthParams::SetString(int32_t id, const char* text)
{
    const int slot = StringIndex(id);
    if (slot < 0 || !text)
        return 1;
    // strnlen stops at kStringSize, so text of kStringSize or more characters is refused and at
    // most kStringSize − 1 characters are stored.
    const size_t length = strnlen(text, kStringSize);
    if (length >= kStringSize)
        return 1;
    strings_[static_cast<size_t>(slot)].assign(text, length);
    return 0;
}

CSynthParams::~CSynthParams() = default;

// Clears every envelope; scalars and strings keep their values.
void CSynthParams::Reset()
{
    for (auto& e : envelopes_)
        e->Clear(1);
}

// Sample arrays and fixed-time ids use the time as given. Mode 1 maps every time to 0.0. Mode 2
// with a positive timeScale divides, so time 3 with scale 2 gives 1.5, except that
// kWholeEnvelopeTime passes unscaled when writing. Any other mode uses the time as given.
double CSynthParams::EnvelopeTime(int32_t id, double time, bool reading) const
{
    if (Envelope(id).IsSampleArray() || FixedTimeId(id, reading))
        return time;
    if (timeMode == 1)
        return 0.0;
    if (timeMode == 2 && timeScale > 0.0 && (reading || time != kWholeEnvelopeTime))
        return time / timeScale;
    return time;
}

int CSynthParams::SetValue(int32_t id, float value, double time)
{
    if (id >= 0 && id < kEnvelopeCount)
        return Envelope(id).SetValueAt(EnvelopeTime(id, time, false), value);
    // Computed before the kind check; for Kind::None it is never used as an index.
    const size_t slot = static_cast<size_t>(id - kFirstScalar);
    switch (ScalarKind(id)) {
    case Kind::None:
        return 1;
    case Kind::Float:
        // For 147, values up to 10000 become 10000 and larger ones are capped at 44100: 5000
        // stores 10000 and 50000 stores 44100.
        if (id == 147)
            floats_[slot] = value <= 10000.0f ? 10000.0f : std::min(value, 44100.0f);
        else if (id == 148 || id == 151)
            floats_[slot] = ClampFloat(value, 0.0f, 100.0f);
        else if (id == 159)
            floats_[slot] = ClampFloat(value, 1.0f, 64.0f);
        else if (id == 161)
            floats_[slot] = ClampFloat(value, 0.0f, 50.0f);
        else
            floats_[slot] = ClampFloat(value, 0.0f, 10000.0f);
        return 0;
    case Kind::Flag:
        // Only 1 or more sets the flag, so 0.9 stores 0.
        ints_[slot] = value >= 1.0f ? 1 : 0;
        return 0;
    case Kind::Byte:
        // Negative values and NaN store 0. For 158, 13 or more stores 12 and smaller values
        // truncate, so 12.7 stores 12; other bytes are capped at 255.
        if (!(value >= 0.0f))
            bytes_[slot] = 0;
        else if (id == 158)
            bytes_[slot] = value >= 13.0f ? 12 : static_cast<uint8_t>(value);
        else
            bytes_[slot] = value >= 255.0f ? 255 : static_cast<uint8_t>(value);
        return 0;
    case Kind::Unsigned:
        // Negative values and NaN store 0; larger values truncate and are capped at UINT32_MAX.
        if (!(value >= 0.0f))
            unsigned164_ = 0;
        else
            unsigned164_ = value >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(value);
        return 0;
    case Kind::PowerOfTwo: {
        // Stores the largest power of two not above value, never below 4 and at most 65536: 100
        // gives 64, 3 gives 4, and NaN gives 4.
        int32_t p = 4;
        if (value >= 65536.0f)
            p = 65536;
        else
            while (p * 2 <= value)
                p *= 2;
        ints_[slot] = p;
        return 0;
    }
    case Kind::Double:
        // Negative values store 0.
        doubles_[slot] = value < 0.0f ? 0.0 : static_cast<double>(value);
        return 0;
    }
    // Reached only for a Kind value outside the enumerators.
    return 1;
}

double CSynthParams::GetValue(int32_t id, double time) const
{
    // Envelope ids read through EnvelopeTime with reading set, which is why id 30 is read at the
    // time as given.
    if (id >= 0 && id < kEnvelopeCount)
        return Envelope(id).ValueAt(EnvelopeTime(id, time, true));
    const size_t slot = static_cast<size_t>(id - kFirstScalar);
    switch (ScalarKind(id)) {
    case Kind::Float:
        return floats_[slot];
    case Kind::Flag:
    // Flags and powers of two share ints_, each at its own id's slot.
    case Kind::PowerOfTwo:
        return ints_[slot];
    case Kind::Byte:
        return bytes_[slot];
    case Kind::Unsigned:
        return unsigned164_;
    case Kind::Double:
        return doubles_[slot];
    case Kind::None:
        break;
    }
    // Unknown and string ids read as 1.0, which a caller cannot tell apart from a stored 1.
    return 1.0;
}

}  // namespace cx
