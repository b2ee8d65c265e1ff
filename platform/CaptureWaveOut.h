// A wave output device for tests: it plays only when the test advances its clock, and records
// every block it finished playing (in order) and every byte played from blocks, so that mixing,
// done notices and end-of-play timing can be checked exactly. Frames the clock asks for while no
// block is pending count as underrun silence. One open stream at a time (a second open is
// refused with Allocated); the recording starts afresh at each open. Any thread may call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WaveOut.h"

namespace cx {

class CaptureWaveOut : public WaveOutDevice, private WaveBlockObserver {
public:
    explicit CaptureWaveOut(std::string name = "Capture", uint16_t channels = 2)
        : m_name(std::move(name)), m_channels(channels) {}

    bool GetCaps(WaveOutCaps& caps) const override;
    WaveResult OpenStream(WaveOut& sink, const WaveFormat& format,
                          std::unique_ptr<WaveOutStream>& stream) override;

    // Plays the given time; false when no device is open.
    bool AdvanceFrames(uint32_t frames);
    bool Advance(uint32_t milliseconds);
    // Plays exactly the rest of the first pending block; false when none is pending.
    bool PlayNextBlock();
    // Waits (real time) until at least n blocks are pending; false on time-out or when closed.
    bool WaitForPending(size_t n, uint32_t timeoutMs = 5000);

    bool IsOpen() const;
    size_t PendingBlocks() const;
    uint32_t OpenCount() const;
    WaveFormat Format() const;
    std::vector<std::vector<uint8_t>> Blocks() const;
    std::vector<uint8_t> Played() const;
    uint64_t UnderrunFrames() const;

private:
    class Stream;
    void BlockPlayed(const uint8_t* data, uint32_t bytes) override;

    const std::string m_name;
    const uint16_t m_channels;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    WaveOut* m_sink = nullptr;
    WaveFormat m_format;
    uint32_t m_opens = 0;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<uint8_t> m_played;
    uint64_t m_underrun = 0;
};

}  // namespace cx
