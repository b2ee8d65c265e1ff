#include "engine/plan/NrpnDecoder.h"

namespace cx {

CNrpnDecoder::CNrpnDecoder()
{
    Reset();
}

void CNrpnDecoder::Reset()
{
    for (int i = 0; i < kChannels; ++i) {
        m_channels[i].Attach(this, i);
        m_channels[i].ClearDelay();
    }
    m_stepAccumulator = 0.0;
    m_poolCursor = nullptr;
}

int CNrpnDecoder::NextStepMs()
{
    // Whole milliseconds that follow 256 samples at 44.1 kHz: the accumulator holds the
    // milliseconds issued minus those elapsed.
    const int n = (kStepMs - (m_stepAccumulator + 5.0) >= 1.0) ? 6 : 5;
    m_stepAccumulator = (n - kStepMs) + m_stepAccumulator;
    return n;
}

bool CNrpnDecoder::Feed(int32_t count, const ZGNStepEvent* events, CStepMessageArray* array)
{
    // A step that was never ended (no EndStep since the last Feed) is over now: its nodes go back
    // to the pool, so that each step starts on free consecutive nodes.
    if (m_stepList.count > 0 || m_stepList.first != nullptr)
        EndStep();

    m_array = array;
    m_firstMessagePending = true;
    const int n = NextStepMs();
    m_stepLength = n;
    m_stepList.continueFlag = 1;
    m_stepList.stepLength = n;
    for (CNrpnChannel& channel : m_channels)
        channel.SetGroupTime(0);

    if (events != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t message = events[i].message;
            const uint32_t status = message & 0xFF;
            if ((status & 0xF0) != 0xB0)
                continue;
            CNrpnChannel& channel = m_channels[status & 0x0F];
            const int controller = static_cast<int>((message >> 8) & 0xFF);
            const int value = static_cast<int>((message >> 16) & 0xFF);
            switch (controller) {
            case 6: channel.SetValueMsb(value); break;
            case 38: channel.SetValueLsb(value); break;
            case 98: channel.SelectParameter(value, events[i].time); break;
            case 99: channel.SelectGroup(value); break;
            case 123: channel.Reset(); break;
            default: break;
            }
        }
    }
    if (array == nullptr)
        return false;
    return array->FillFromList(&m_stepList) == 0;
}

bool CNrpnDecoder::EndStep()
{
    // The array releases what it references; nodes it could not take (a full array) are released
    // here, so no node stays in use past its step.
    CSysExMessage* node = m_stepList.first;
    for (int32_t i = 0; i < m_stepList.count && node != nullptr; ++i) {
        node->Release();
        node = node->next;
    }
    m_stepList.Clear();
    m_firstMessagePending = true;
    // Every node is free again: the next step reuses the pool from its first node.
    m_poolCursor = nullptr;
    return true;
}

bool CNrpnDecoder::SetPreSynthTime(int32_t ms)
{
    if (ms < 0)
        return false;
    for (CNrpnChannel& channel : m_channels)
        channel.SetPreSynthTime(ms);
    return true;
}

int32_t CNrpnDecoder::GetPreSynthTime() const
{
    bool any = false;
    int32_t smallest = 0;
    for (const CNrpnChannel& channel : m_channels) {
        int32_t field = 0;
        if (!channel.GetExcessDelay(field))
            continue;
        if (!any || field < smallest)
            smallest = field;
        any = true;
    }
    return any ? smallest : 0;
}

bool CNrpnDecoder::AppendMessage(const uint8_t* bytes, int length, uint32_t groupTime)
{
    if (bytes == nullptr || length <= 0 || length > kSysExMessageBytes)
        return false;
    m_scratch.kind = 1;
    int position = 0;
    for (int i = 0; i < length; ++i)
        m_scratch.AppendByte(position, bytes[i]);

    if (m_stepList.continueFlag == 0)
        m_poolCursor = nullptr;
    if (m_poolCursor == nullptr)
        m_poolCursor = m_pool.GetHead();

    CSysExMessage* node = m_poolCursor;
    node->CopyFrom(&m_scratch);
    ++m_stepList.count;
    node->time = static_cast<uint32_t>(groupTime * kMsPerSample);
    if (m_firstMessagePending) {
        m_stepList.first = node;
        m_stepList.stepLength = m_stepLength;
        m_firstMessagePending = false;
    }
    if (node->next == nullptr)
        m_pool.Grow(node, nullptr);
    m_poolCursor = node->next;
    return true;
}

}  // namespace cx
