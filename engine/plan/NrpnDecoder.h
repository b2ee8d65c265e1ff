// The NRPN decoder of one engine slot: turns each step's ZGNStepEvent list into internal
// messages (CSysExMessage), one per completed NRPN group, and hands the step's messages to the
// slot's CStepMessageArray. It owns its 16 channel states, its scratch message and its pool of
// message nodes; the array only refers to pool nodes. Each step's messages are consecutive pool
// nodes starting at the pool's head, and they return to the pool when the step ends, so decoding
// allocates only when one step carries more messages than the pool holds.
// Used by the one thread that drives the slot; failures are result values, nothing throws.
#pragma once

#include "engine/plan/NrpnChannel.h"
#include "engine/plan/StepMessageArray.h"
#include "engine/plan/SysExMessage.h"
#include "engine/plan/ZgnTypes.h"

#include <array>
#include <cstdint>

namespace cx {

class CNrpnDecoder
{
public:
    static constexpr int kChannels = 16;
    static constexpr double kStepMs = 5.804988662131519;            // 256 samples at 44.1 kHz
    static constexpr double kMsPerSample = 0.022675736961451247;    // 1 / 44.1

    CNrpnDecoder();
    virtual ~CNrpnDecoder() = default;
    CNrpnDecoder(const CNrpnDecoder&) = delete;
    CNrpnDecoder& operator=(const CNrpnDecoder&) = delete;

    // Binds the channels, marks every channel's delay as not received, restarts the step clock
    // and the pool cursor. Groups in progress, values and the delay cap stay.
    void Reset();
    // Decodes one step. True when the array took every message of the step.
    bool Feed(int32_t count, const ZGNStepEvent* events, CStepMessageArray* array);
    // Ends the step: frees every node of the step's messages and empties the step list. True.
    bool EndStep();
    // Switches the 500 ms delay cap on. False for a negative value (nothing changes).
    bool SetPreSynthTime(int32_t ms);
    // The smallest delay cut by the cap among the channels that emitted under it; 0 when none.
    int32_t GetPreSynthTime() const;
    // Advances the step clock: 5 or 6 whole milliseconds.
    int NextStepMs();
    // Stores one message of the current step, stamped with the group time in samples. False when
    // the message does not fit a node.
    bool AppendMessage(const uint8_t* bytes, int length, uint32_t groupTime);

    int GetStepLength() const { return m_stepLength; }
    const CSysExMessageList& GetPool() const { return m_pool; }
    const CStepMessageList& GetStepList() const { return m_stepList; }
    CNrpnChannel& GetChannel(int index) { return m_channels[index & 0x0F]; }

private:
    CStepMessageArray* m_array = nullptr;
    CSysExMessage m_scratch;
    CSysExMessageList m_pool;
    CSysExMessage* m_poolCursor = nullptr;
    CStepMessageList m_stepList;
    double m_stepAccumulator = 0.0;
    int m_stepLength = 0;
    bool m_firstMessagePending = true;
    std::array<CNrpnChannel, kChannels> m_channels;
};

}  // namespace cx
