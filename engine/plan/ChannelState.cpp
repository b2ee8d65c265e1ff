/*
 * Stores the voice-control values of a channel and converts a 14-bit pitch bend linearly into
 * cents, spanning plus or minus the stored sensitivity times 100.
 */
#include "engine/plan/ChannelState.h"

namespace cx {

void CControllerBank::Reset()
{
    // Every control starts at 64, except id 35, which starts at 0.
    m_values.fill(64);
    m_values[kLastId - kFirstId] = 0;
}

int CControllerBank::Set(int32_t id, uint8_t value)
{
    if (id < kFirstId || id > kLastId)
        return 1;
    m_values[size_t(id - kFirstId)] = value;
    return 0;
}

int32_t CControllerBank::Get(int32_t id) const
{
    if (id < kFirstId || id > kLastId)
        return 64;
    return m_values[size_t(id - kFirstId)];
}

float PitchBendToCents(const CChannelState& state, uint8_t msb, uint8_t lsb, int mode)
{
    const int sensitivity = state.sensitivityMsb + (state.sensitivityLsb >> 7);
    int bend = 0;
    if (mode == 1)
        bend = msb * 128 + lsb;
    else if (mode == 0)
        bend = state.pitchBendMsb * 128 + state.pitchBendLsb;
    else
        return 0.0f;
    const float up = float(sensitivity) * 100.0f;
    const float down = -up;
    if (bend == 16383)
        return up;
    if (bend == 8192)
        return 0.0f;
    if (bend == 0)
        return down;
    constexpr float kPerStep = 1.0f / 16383.0f;
    // Sensitivity 2, bend 12288: 4096 * 400 / 16383, about 100 cents. The exact cases above keep
    // 16383 at 200 rather than about 199.99.
    return float(bend - 8192) * (up - down) * kPerStep;
}

}  // namespace cx
