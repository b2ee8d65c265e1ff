// Playing a Standard MIDI File sequence on a MIDI output device from a 10 ms periodic timer:
// channel messages go out as short messages, system exclusive data as long messages (at most
// 64 KB per part), tempo and time-signature changes, progress every 100 ms of play and the end
// are posted as message 1234 (wParam 3, 4, 2, 1) to the notify target. The output is RtMidi's
// (the device by its port number; -1 the first port); where no device exists the player plays
// to none. One sequence plays at a time in a process. The timer runs on a thread of its own;
// the calls may come from any thread. Failures are 0 results.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "seqlib/midi/MidiSequence.h"

namespace cx {
class PostTarget;
}

// Where the player's messages go.
class TRUX_API IMidiOutput {
public:
    virtual ~IMidiOutput() = default;
    virtual void SendShort(uint32_t packed) = 0;  // status | data1 << 8 | data2 << 16
    virtual void SendLong(const uint8_t* bytes, size_t n) = 0;
};

class TRUX_API CxMidiPlayer {
public:
    static constexpr uint32_t kNotifyMessage = 1234;
    static constexpr uint32_t kPeriodMs = 10;
    static constexpr size_t kLongBuffer = 65536;

    // The process's player.
    static CxMidiPlayer& Instance();

    // An RtMidi output on the device (-1: the first port), or null when there is none.
    static std::unique_ptr<IMidiOutput> OpenDevice(int deviceId);

    // Refuses (0) while playing. With output null the device chosen by ChangeMidiDeviseID is
    // opened (none: the sequence plays silently). runTimer false leaves the ticks to the caller.
    int StartPlay(CxMidiSequence* sequence, cx::PostTarget* notify, std::unique_ptr<IMidiOutput> output = nullptr,
                  bool runTimer = true);
    int StopPlay();
    int IsPlaying() const;
    uint32_t GetPlayTime() const;
    // One timer tick at the millisecond count now.
    void OnTimer(uint32_t now);
    // A second timer procedure, which StartPlay does not use: a click (note 64 on channel 1,
    // struck with velocity 0 and then 127) every tempo / 1000 ms of play time.
    void DebugTimerProc(uint32_t now);
    void ChangeMidiDeviseID(int deviceId) { m_deviceId = deviceId; }
    int OutMidiMessage(uint32_t packed, IMidiOutput* output);
    int OutAllNoteOff(IMidiOutput* output);

    ~CxMidiPlayer();

private:
    CxMidiPlayer() = default;
    void JoinTimer();
    void Post(uintptr_t wParam, intptr_t lParam);
    // Advances the play time to the millisecond count now (the first tick only takes the clock).
    void AdvancePlayTime(uint32_t now);
    bool FetchNext();
    // Sends the pending event; false when it was a long message that ends this tick.
    bool SendPending();
    void EndPlay();

    mutable std::recursive_mutex m_lock;
    CxMidiSequence* m_sequence = nullptr;
    cx::PostTarget* m_notify = nullptr;
    std::unique_ptr<IMidiOutput> m_output;
    int m_deviceId = -1;
    bool m_playing = false;
    bool m_started = false;  // the first tick only takes the clock
    uint32_t m_lastTick = 0;
    uint32_t m_playTime = 0;
    uint32_t m_nextProgress = 0;
    uint32_t m_nextClick = 0;
    bool m_havePending = false;
    tagEvent m_pending{};
    uint32_t m_pendingTime = 0;
    uint32_t m_sysexSent = 0;  // bytes of the pending system exclusive event already sent
    std::vector<uint8_t> m_long;
    std::thread m_timer;
    bool m_stopTimer = false;
};
