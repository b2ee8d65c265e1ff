#include "engine/plan/NrpnChannel.h"

#include "engine/plan/NrpnDecoder.h"

namespace cx {

namespace {

constexpr int kNoteGroup = 0x50;
constexpr int kStartGroup = 0x51;
constexpr int kStopGroup = 0x52;
constexpr int kProgramGroup = 0x53;
constexpr int kPitchBendGroup = 0x54;
constexpr int kVoiceControlGroup = 0x55;
constexpr int kBendSensitivityGroup = 0x67;

constexpr int kFirstPhonemeParameter = 19;
constexpr int kLastPhonemeParameter = 126;
constexpr int kPhonemeCountParameter = 18;
constexpr int kEndMarker = 127;
constexpr int kLastSecondBankParameter = CNrpnChannel::kSlotCount - 1 - CNrpnChannel::kSecondBankOffset;  // 37
constexpr int kSecondBankFirstSlot = kFirstPhonemeParameter + CNrpnChannel::kSecondBankOffset;           // 128

// Controller numbers of the one-value controller groups 0x60..0x66.
constexpr std::array<uint8_t, 7> kControllerOfGroup = {0x00, 0x07, 0x0A, 0x0B, 0x4C, 0x4D, 0x5C};

}  // namespace

CNrpnChannel::CNrpnChannel()
{
    m_width.fill(1);
    m_width[0] = 2;
    m_width[1] = 2;
    Reset();
}

void CNrpnChannel::Attach(CNrpnDecoder* owner, int number)
{
    m_owner = owner;
    m_number = number & 0x0F;
}

int CNrpnChannel::LimitOf(int group)
{
    switch (group) {
    case kNoteGroup: return 127;
    case kStartGroup:
    case kStopGroup: return 1;
    case kVoiceControlGroup: return 4;
    case kProgramGroup:
    case kPitchBendGroup: return 3;
    default: return group >= 0x60 && group <= 0x67 ? 3 : 0;
    }
}

bool CNrpnChannel::Reset()
{
    m_group = kIdle;
    m_limit = 0;
    m_current = -1;
    return false;
}

bool CNrpnChannel::SelectGroup(int group)
{
    if (IsActive() && group == m_group)
        return true;  // senders repeat controller 99 before every parameter
    if (LimitOf(group) == 0)
        return Reset();
    return StartGroup(group);
}

void CNrpnChannel::Preset(int slot, uint8_t msb, uint8_t lsb)
{
    m_msb[slot] = msb;
    m_lsb[slot] = lsb;
    m_flags[slot] = m_width[slot] == 2 ? (kMsbReceived | kLsbReceived | kComplete) : (kMsbReceived | kComplete);
}

bool CNrpnChannel::StartGroup(int group)
{
    m_current = -1;
    m_group = group;
    m_flags.fill(0);
    m_limit = LimitOf(group);
    switch (group) {
    case kNoteGroup:
        for (int p : {2, 3, 5, 8, 11, 14, 17, 18})
            m_width[p] = 1;
        for (int p = kFirstPhonemeParameter; p < kSlotCount; ++p)
            m_width[p] = 1;
        for (int p : {4, 6, 7, 9, 10, 12, 13, 15, 16})
            m_width[p] = 2;
        m_secondBank = false;
        m_phonemeCount = 0;
        m_firstBankCount = 0;
        Preset(6, 0, 0);
        Preset(7, 0, 64);
        Preset(8, 64, 0);
        Preset(9, 0, 0);
        Preset(10, 0, 64);
        Preset(11, 64, 0);
        Preset(12, 0, 0);
        Preset(13, 0, 127);
        Preset(14, 0, 0);
        Preset(15, 0, 0);
        Preset(16, 0, 64);
        Preset(17, 0, 0);
        break;
    case kPitchBendGroup:
    case kBendSensitivityGroup:
        m_width[2] = 2;
        break;
    case kVoiceControlGroup:
        m_width[2] = 1;
        m_width[3] = 1;
        break;
    case kStartGroup:
    case kStopGroup:
        break;
    default:  // program change and the one-value controller groups
        m_width[2] = 1;
        break;
    }
    return true;
}

int CNrpnChannel::CurrentSlot() const
{
    if (m_current < 0)
        return -1;
    if (!IsNoteGroup())
        return m_current < kSlotCount ? m_current : -1;
    // The end marker is one parameter for both banks; only phoneme bytes move to the second bank.
    if (m_current == kEndMarker)
        return kEndMarker;
    const int slot = m_current + (m_secondBank ? kSecondBankOffset : 0);
    return slot < kSlotCount ? slot : -1;
}

bool CNrpnChannel::SelectParameter(int parameter, uint32_t time)
{
    if (!IsActive())
        return false;
    if (parameter > m_limit)
        return Reset();
    const bool taken = IsNoteGroup() ? SelectNoteParameter(parameter) : SelectOtherParameter(parameter);
    if (taken && m_current == 0)
        m_groupTime = time;
    return taken;
}

bool CNrpnChannel::SelectNoteParameter(int parameter)
{
    const int offset = m_secondBank ? kSecondBankOffset : 0;
    if (parameter < m_current)
        return Reset();
    if (parameter == kEndMarker) {
        // Parameter 18 of the bank in use holds the phoneme bytes sent so far: in the second bank
        // the sender selects 18 again (slot 127) with the total of both banks.
        if (m_phonemeCount != m_msb[kPhonemeCountParameter + offset])
            return Reset();
    } else {
        // The second bank has slots for parameters up to 37 only.
        if (m_secondBank && parameter > kLastSecondBankParameter)
            return Reset();
        if (m_current >= 2 && m_current < parameter) {
            for (int p = m_current; p < parameter; ++p) {
                if ((m_flags[p + offset] & kComplete) == 0)
                    return Reset();
            }
        }
    }
    m_current = parameter;
    return true;
}

bool CNrpnChannel::SelectOtherParameter(int parameter)
{
    if (m_current < 0) {
        if (parameter <= 2)
            m_current = parameter;
        return true;
    }
    if ((m_flags[m_current] & kComplete) == 0)
        return Reset();
    if (parameter == m_current + 1 || parameter == 2)
        m_current = parameter;
    return true;
}

bool CNrpnChannel::SetValueMsb(int value)
{
    if (!IsActive() || m_current < 0)
        return false;  // a value with no parameter selected changes no slot
    if (value & 0x80)
        return Reset();
    const int slot = CurrentSlot();
    if (slot < 0)
        return Reset();
    if (IsNoteGroup() && m_current >= kFirstPhonemeParameter && m_current <= kLastPhonemeParameter)
        ++m_phonemeCount;
    m_msb[slot] = static_cast<uint8_t>(value);
    m_flags[slot] |= kMsbReceived;
    if (m_width[slot] == 1 || (m_flags[slot] & kLsbReceived))
        m_flags[slot] |= kComplete;
    if ((m_flags[slot] & kComplete) == 0)
        return true;
    if (IsNoteGroup()) {
        if (m_current != kEndMarker)
            return true;
        if (value == 127)
            return EmitMessage();
        if (value == 0 && !m_secondBank) {
            m_secondBank = true;
            m_firstBankCount = m_phonemeCount;
            m_current = kPhonemeCountParameter;
            return true;
        }
        return Reset();
    }
    if (m_current == m_limit - 1)
        return EmitMessage();
    return true;
}

bool CNrpnChannel::SetValueLsb(int value)
{
    if (!IsActive() || m_current < 0)
        return false;
    if (value & 0x80)
        return Reset();
    const int slot = CurrentSlot();
    if (slot < 0)
        return Reset();
    m_lsb[slot] = static_cast<uint8_t>(value);
    m_flags[slot] |= kLsbReceived;
    if (m_width[slot] == 2 && (m_flags[slot] & kMsbReceived))
        m_flags[slot] |= kComplete;
    // Only the end marker completes a note group: its last phoneme parameter lies beyond what
    // one message can carry.
    if ((m_flags[slot] & kComplete) && m_current == m_limit - 1 && !IsNoteGroup())
        return EmitMessage();
    return true;
}

int CNrpnChannel::CapDelay(int delay)
{
    if (m_preSynth < 0)
        return delay;
    m_capped = true;
    m_preSynth = delay > 500 ? delay - 500 : 0;
    return delay - m_preSynth;
}

void CNrpnChannel::ClearDelay()
{
    m_msb[1] = 0xFF;
    m_lsb[1] = 0xFF;
}

bool CNrpnChannel::SetPreSynthTime(int32_t ms)
{
    if (ms < 0)
        return false;
    m_preSynth = ms;
    return true;
}

bool CNrpnChannel::GetExcessDelay(int32_t& field) const
{
    field = m_preSynth;
    return m_capped;
}

bool CNrpnChannel::Send(const uint8_t* bytes, int length)
{
    return m_owner != nullptr && m_owner->AppendMessage(bytes, length, m_groupTime);
}

bool CNrpnChannel::EmitMessage()
{
    const int group = m_group;
    const bool startOrStop = group == kStartGroup || group == kStopGroup;
    // Every group the sequence writer sends begins with parameter 0 and the delay (parameter 1),
    // and completes at parameter 2 or later, so a missing delay means a sender that skipped it:
    // such a group is dropped. Start and stop carry no delay and complete at parameter 0, before
    // the writer's delay arrives; they are never dropped for want of one.
    if (!startOrStop && (m_msb[1] == 0xFF || m_lsb[1] == 0xFF)) {
        StartGroup(group);
        return false;
    }
    uint8_t lo = 0;
    uint8_t hi = 0;
    int delay = 0;
    if (!startOrStop) {
        delay = CapDelay(m_msb[1] * 128 + m_lsb[1]);
        lo = static_cast<uint8_t>(delay % 128);
        hi = static_cast<uint8_t>(delay / 128);
    }
    const uint8_t header2 = static_cast<uint8_t>(0x50 | (m_lsb[0] & 0x0F));
    const uint8_t channelByte = static_cast<uint8_t>(0x70 + m_number);
    bool sent = true;
    switch (group) {
    case kNoteGroup:
        sent = EmitNote(delay);
        break;
    case kStartGroup:
    case kStopGroup: {
        const uint8_t m[] = {0xF0, 0x7D, header2, 0x7F, channelByte, 0, 0, 0, 0x0F,
                             static_cast<uint8_t>(group == kStartGroup ? 0x0A : 0x0C), 0xF7};
        sent = Send(m, sizeof m);
        break;
    }
    case kProgramGroup: {
        const uint8_t m[] = {0xF0, 0x7D, header2, 0x7F, channelByte, lo, hi, 0, 0x0C, m_msb[2], 0xF7};
        sent = Send(m, sizeof m);
        break;
    }
    case kPitchBendGroup: {
        const uint8_t m[] = {0xF0, 0x7D, header2, 0x7F, channelByte, lo, hi, 0, 0x0E, m_lsb[2], m_msb[2], 0xF7};
        sent = Send(m, sizeof m);
        break;
    }
    case kVoiceControlGroup: {
        const uint8_t m[] = {0xF0, 0x7D, header2, 0x7F, static_cast<uint8_t>(0x50 + m_number), lo, hi,
                             m_msb[2], m_msb[3], 0xF7};
        sent = Send(m, sizeof m);
        break;
    }
    case kBendSensitivityGroup: {
        const uint8_t pairs[4][2] = {{0x65, 0x00}, {0x64, 0x00}, {0x06, m_msb[2]}, {0x26, m_lsb[2]}};
        for (const auto& pair : pairs) {
            const uint8_t m[] = {0xF0, 0x7D, header2, 0x7F, channelByte, lo, hi, 0, 0x0B, pair[0], pair[1], 0xF7};
            sent = Send(m, sizeof m) && sent;
        }
        break;
    }
    default: {  // 0x60..0x66: one controller value
        const uint8_t m[] = {0xF0, 0x7D, header2, 0x7F, channelByte, lo, hi, 0, 0x0B,
                             kControllerOfGroup[group - 0x60], m_msb[2], 0xF7};
        sent = Send(m, sizeof m);
        break;
    }
    }
    // Restart the group so that the next group of the same number may begin at controller 98.
    StartGroup(group);
    return sent;
}

bool CNrpnChannel::EmitNote(int delay)
{
    std::array<uint8_t, 80> m{};
    m[0] = 0xF0;
    m[1] = 0x7D;
    m[2] = static_cast<uint8_t>(0x50 | (m_lsb[0] & 0x0F));
    m[3] = 0x7F;
    m[4] = static_cast<uint8_t>(0x70 + m_number);
    m[5] = static_cast<uint8_t>(delay % 128);
    m[6] = static_cast<uint8_t>(delay / 128);
    m[7] = 0x00;
    m[8] = 0x09;
    m[9] = m_msb[2];
    m[10] = m_msb[3];
    m[11] = m_lsb[4];
    m[12] = m_msb[4];
    m[13] = m_msb[5];
    int pos = 14;
    // Attack, release, vibrato and transition: expression ID (MSB, LSB), item, depth or length,
    // then the one-byte duration or start where the setting has one.
    for (int base : {6, 9, 12}) {
        m[pos++] = m_msb[base];
        m[pos++] = m_lsb[base];
        m[pos++] = m_msb[base + 1];
        m[pos++] = m_lsb[base + 1];
        m[pos++] = m_msb[base + 2];
    }
    m[pos++] = m_msb[15];
    m[pos++] = m_lsb[15];
    m[pos++] = m_msb[16];
    m[pos++] = m_lsb[16];
    m[pos++] = m_msb[17];

    // Phoneme text: the bytes received in the first bank, then those of the second bank.
    const int count = m_phonemeCount;  // equals parameter 18, checked at the end marker
    const int firstBankSlots = kLastPhonemeParameter - kFirstPhonemeParameter + 1;
    const int secondBankSlots = kSlotCount - kSecondBankFirstSlot;
    int inFirst = m_secondBank ? m_firstBankCount : count;
    if (inFirst > count)
        inFirst = count;
    if (inFirst > firstBankSlots)
        inFirst = firstBankSlots;
    int inSecond = count - inFirst;
    if (inSecond > secondBankSlots)
        inSecond = secondBankSlots;
    const int last = static_cast<int>(m.size()) - 1;  // room must stay for F7
    bool fits = true;
    auto put = [&](uint8_t byte) {
        if (pos >= last)
            fits = false;
        else
            m[pos++] = byte;
    };
    bool firstSlot = true;
    auto putSlot = [&](int slot) {
        if (m_flags[slot] & kLsbReceived) {
            if (!firstSlot)
                put(0x20);
            put(m_lsb[slot]);
        }
        put(m_msb[slot]);
        firstSlot = false;
    };
    for (int i = 0; i < inFirst && fits; ++i)
        putSlot(kFirstPhonemeParameter + i);
    for (int i = 0; i < inSecond && fits; ++i)
        putSlot(kSecondBankFirstSlot + i);
    // A note whose text does not fit one message is dropped whole rather than sung with a cut text.
    if (!fits)
        return false;
    m[pos++] = 0xF7;
    return Send(m.data(), pos);
}

}  // namespace cx
