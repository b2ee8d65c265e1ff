// A track's current control values: CControllerBank (the voice controls, control ids 17 to 35)
// and CChannelState (dynamics, vibrato, effect, program, bank select, pitch bend and its
// sensitivity, with one controller bank), and PitchBendToCents. Plain values inside the score
// builder. One thread. Failures are result codes (1 for an id outside 17..35).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cx {

class CControllerBank {
public:
    static constexpr int32_t kFirstId = 17;
    static constexpr int32_t kLastId = 35;
    static constexpr int32_t kCount = kLastId - kFirstId + 1;

    CControllerBank() { Reset(); }
    virtual ~CControllerBank() = default;

    void Reset();
    // 1 for an id outside 17..35, else stores the value, 0.
    int Set(int32_t id, uint8_t value);
    // The value for ids 17..35; 64 for any other id.
    int32_t Get(int32_t id) const;
    void CopyTo(CControllerBank& target) const { target.m_values = m_values; }

private:
    std::array<uint8_t, kCount> m_values{};
};

class CChannelState {
public:
    CChannelState() = default;
    virtual ~CChannelState() = default;

    void Reset() { *this = CChannelState{}; }

    CControllerBank controls;
    uint8_t dynamics = 72;
    uint8_t vibratoRate = 64;
    uint8_t vibratoDepth = 64;
    uint8_t effectDepth = 64;
    uint8_t program = 0;
    uint8_t bankSelect = 0;
    uint8_t bankSelectLsb = 0;
    uint8_t pitchBendMsb = 64;
    uint8_t pitchBendLsb = 0;
    uint8_t sensitivityMsb = 2;
    uint8_t sensitivityLsb = 0;
};

// Cents of a pitch bend: mode 1 the given MSB and LSB, mode 0 the stored pair; 0.0 for any other
// mode. The bend range is the stored sensitivity in semitones either way.
float PitchBendToCents(const CChannelState& state, uint8_t msb, uint8_t lsb, int mode);

}  // namespace cx
