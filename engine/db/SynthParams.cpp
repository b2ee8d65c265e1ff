#include "engine/db/SynthParams.h"

#include <algorithm>
#include <cmath>

namespace cx {

namespace {

enum class Kind { None, Float, Flag, Byte, Unsigned, PowerOfTwo, Double };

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
    case 30:
        return reading;
    default:
        return false;
    }
}

float ClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

CSynthParams::CSynthParams()
{
    for (auto& e : envelopes_)
        e = std::make_unique<CEnvelope>();
}

CSynthParams::~CSynthParams() = default;

void CSynthParams::Reset()
{
    for (auto& e : envelopes_)
        e->Clear(1);
}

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
    const size_t slot = static_cast<size_t>(id - kFirstScalar);
    switch (ScalarKind(id)) {
    case Kind::None:
        return 1;
    case Kind::Float:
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
        ints_[slot] = value >= 1.0f ? 1 : 0;
        return 0;
    case Kind::Byte:
        if (!(value >= 0.0f))
            bytes_[slot] = 0;
        else if (id == 158)
            bytes_[slot] = value >= 13.0f ? 12 : static_cast<uint8_t>(value);
        else
            bytes_[slot] = value >= 255.0f ? 255 : static_cast<uint8_t>(value);
        return 0;
    case Kind::Unsigned:
        if (!(value >= 0.0f))
            unsigned164_ = 0;
        else
            unsigned164_ = value >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(value);
        return 0;
    case Kind::PowerOfTwo: {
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
        doubles_[slot] = value < 0.0f ? 0.0 : static_cast<double>(value);
        return 0;
    }
    return 1;
}

double CSynthParams::GetValue(int32_t id, double time) const
{
    if (id >= 0 && id < kEnvelopeCount)
        return Envelope(id).ValueAt(EnvelopeTime(id, time, true));
    const size_t slot = static_cast<size_t>(id - kFirstScalar);
    switch (ScalarKind(id)) {
    case Kind::Float:
        return floats_[slot];
    case Kind::Flag:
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
    return 1.0;
}

}  // namespace cx
