/*
 * An in-memory wave output: OpenStream attaches one WaveOut sink at a time, and nothing plays
 * until the caller moves time on with Advance, AdvanceFrames or PlayNextBlock. Each of these pulls
 * bytes from the sink's Render into the played buffer. Frames the sink could not supply are
 * counted as underrun, and blocks the sink hands back through BlockPlayed are copied into a list.
 * All state sits under m_mutex. Stopping the returned Stream detaches the sink, after which the
 * advancing calls return false.
 */
#include "platform/CaptureWaveOut.h"

#include <chrono>

namespace cx {

// Holds the device by reference, so it must not outlive it; Stop only detaches the sink and wakes
// waiters, leaving the captured blocks and bytes readable.
class CaptureWaveOut::Stream : public WaveOutStream {
public:
    explicit Stream(CaptureWaveOut& device) : m_device(device) {}
    void Stop() override
    {
        std::lock_guard lock(m_device.m_mutex);
        m_device.m_sink = nullptr;
        m_device.m_changed.notify_all();
    }

private:
    CaptureWaveOut& m_device;
};

bool CaptureWaveOut::GetCaps(WaveOutCaps& caps) const
{
    caps.name = m_name;
    caps.channels = m_channels;
    return true;
}

WaveResult CaptureWaveOut::OpenStream(WaveOut& sink, const WaveFormat& format,
                                      std::unique_ptr<WaveOutStream>& stream)
{
    std::lock_guard lock(m_mutex);
    // Only one sink at a time: a second open is refused with Allocated until the first stream is
    // stopped.
    if (m_sink) {
        return WaveResult::Allocated;
    }
    if (format.channels > m_channels) {
        return WaveResult::BadFormat;
    }
    // Each successful open clears the blocks, played bytes and underrun count of the last stream,
    // while m_opens keeps counting across opens.
    m_sink = &sink;
    m_format = format;
    ++m_opens;
    m_blocks.clear();
    m_played.clear();
    m_underrun = 0;
    stream = std::make_unique<Stream>(*this);
    return WaveResult::Ok;
}

void CaptureWaveOut::BlockPlayed(const uint8_t* data, uint32_t bytes)
{
    m_blocks.emplace_back(data, data + bytes);  // under m_mutex: called from Render below
}

bool CaptureWaveOut::AdvanceFrames(uint32_t frames)
{
    std::lock_guard lock(m_mutex);
    if (!m_sink) {
        return false;
    }
    // With a BlockAlign of 4, 480 frames ask for 1920 bytes; if Render supplies 1000, then (1920 -
    // 1000) / 4 = 230 frames are counted as underrun, and a partial frame is dropped by the
    // division.
    std::vector<uint8_t> out(uint64_t(frames) * m_format.BlockAlign());
    const uint32_t taken = m_sink->Render(out.data(), static_cast<uint32_t>(out.size()), this);
    m_played.insert(m_played.end(), out.begin(), out.begin() + taken);
    m_underrun += (out.size() - taken) / m_format.BlockAlign();
    m_changed.notify_all();
    return true;
}

bool CaptureWaveOut::Advance(uint32_t milliseconds)
{
    uint32_t rate;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sink) {
            return false;
        }
        rate = m_format.samplesPerSec;
    }
    // Truncated, in 64 bits so a long span cannot overflow: 10 ms at 44100 gives 441 frames, 1 ms
    // at 22050 gives 22. The lock is released before AdvanceFrames, which returns false if the
    // stream stopped in between.
    return AdvanceFrames(static_cast<uint32_t>(uint64_t(milliseconds) * rate / 1000));
}

bool CaptureWaveOut::PlayNextBlock()
{
    std::lock_guard lock(m_mutex);
    if (!m_sink) {
        return false;
    }
    const size_t before = m_blocks.size();
    const uint32_t align = m_format.BlockAlign();
    std::vector<uint8_t> frame(align);
    // One frame at a time until the head block is handed back: exact whatever its length.
    while (m_sink && m_blocks.size() == before && m_sink->PendingBlocks() > 0) {
        const uint32_t taken = m_sink->Render(frame.data(), align, this);
        m_played.insert(m_played.end(), frame.begin(), frame.begin() + taken);
        if (taken == 0) {
            break;  // paused
        }
    }
    m_changed.notify_all();
    // True only when at least one block was handed back; a paused sink or an empty queue gives
    // false.
    return m_blocks.size() > before;
}

bool CaptureWaveOut::WaitForPending(size_t n, uint32_t timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    // Ends with false on the deadline, and also when the stream is stopped while waiting, since
    // m_sink is then null.
    while (m_sink && m_sink->PendingBlocks() < n) {
        // Blocks arrive through the sink without waking us: poll briefly.
        if (m_changed.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(1))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end) {
            return false;
        }
    }
    return m_sink != nullptr;
}

bool CaptureWaveOut::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_sink != nullptr;
}

size_t CaptureWaveOut::PendingBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_sink ? m_sink->PendingBlocks() : 0;
}

uint32_t CaptureWaveOut::OpenCount() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

WaveFormat CaptureWaveOut::Format() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

std::vector<std::vector<uint8_t>> CaptureWaveOut::Blocks() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

std::vector<uint8_t> CaptureWaveOut::Played() const
{
    std::lock_guard lock(m_mutex);
    return m_played;
}

uint64_t CaptureWaveOut::UnderrunFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_underrun;
}

}  // namespace cx
