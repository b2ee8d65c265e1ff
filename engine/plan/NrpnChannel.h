// The NRPN state of one MIDI channel of an NRPN decoder: the group in progress, the selected
// parameter and 147 parameter slots (value MSB, LSB, received flags, width). Each complete group
// becomes one internal message (four for pitch-bend sensitivity), which the channel hands to its
// owning decoder. Anything that breaks the grammar resets the channel to idle without a message.
// Used only by the thread that drives the decoder's engine slot; nothing throws.
#pragma once

#include <array>
#include <cstdint>

namespace cx {

class CNrpnDecoder;

class CNrpnChannel
{
public:
    static constexpr int kSlotCount = 147;
    static constexpr int kSecondBankOffset = 109;  // second-bank parameter p lives in slot p + 109
    static constexpr int kIdle = 0x7F;

    CNrpnChannel();
    virtual ~CNrpnChannel() = default;

    // Binds the channel to its decoder and MIDI channel number (done by CNrpnDecoder::Reset).
    void Attach(CNrpnDecoder* owner, int number);

    // Every handler returns true when the event was taken, false when it reset the channel or was
    // ignored because the channel is idle.
    bool Reset();
    bool IsActive() const { return m_group != kIdle; }
    bool SelectGroup(int group);                     // controller 99
    bool StartGroup(int group);
    bool SelectParameter(int parameter, uint32_t time);  // controller 98
    bool SetValueMsb(int value);                     // controller 6
    bool SetValueLsb(int value);                     // controller 38
    bool EmitMessage();
    // Applies the delay cap to a delay in ms; returns the delay to send.
    int CapDelay(int delay);
    void ClearDelay();
    bool SetPreSynthTime(int32_t ms);
    // The pre-synthesis field; true when the channel has emitted a message under the cap.
    bool GetExcessDelay(int32_t& field) const;

    void SetGroupTime(uint32_t time) { m_groupTime = time; }
    int GetGroup() const { return m_group; }
    int GetCurrentParameter() const { return m_current; }

private:
    enum : uint8_t { kMsbReceived = 1, kLsbReceived = 2, kComplete = 4 };

    static int LimitOf(int group);
    bool IsNoteGroup() const { return m_group == 0x50; }
    // The slot that the current parameter writes to, or -1 when it lies outside the slots.
    int CurrentSlot() const;
    bool SelectNoteParameter(int parameter);
    bool SelectOtherParameter(int parameter);
    bool EmitNote(int delay);
    bool Send(const uint8_t* bytes, int length);
    void Preset(int slot, uint8_t msb, uint8_t lsb);

    CNrpnDecoder* m_owner = nullptr;
    int m_number = 0;
    uint32_t m_groupTime = 0;
    int m_group = kIdle;
    int m_limit = 0;
    int m_current = -1;
    bool m_secondBank = false;
    int m_phonemeCount = 0;
    int m_firstBankCount = 0;  // phoneme bytes received before the switch to the second bank
    std::array<uint8_t, kSlotCount> m_msb{};
    std::array<uint8_t, kSlotCount> m_lsb{};
    std::array<uint8_t, kSlotCount> m_flags{};
    std::array<uint8_t, kSlotCount> m_width{};
    int32_t m_preSynth = -1;
    bool m_capped = false;
};

}  // namespace cx
