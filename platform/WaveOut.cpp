/*
 * Plays caller-owned wave blocks through a device stream. Open checks the format and opens the
 * stream, Prepare marks a header, and Write queues it. Render copies queued bytes into its buffer
 * and hands each finished block back, flagged done, with an MM_WOM_DONE post to the callback. One
 * mutex guards the queue, the offset into the head block, the byte position and the paused and
 * closed flags. Close needs an empty queue, so callers Reset first; the destructor closes anyway,
 * marking queued blocks done without posting.
 */
#include "platform/WaveOut.h"

#include <algorithm>
#include <cstring>

#include "platform/MessageQueue.h"

namespace cx {

std::string WaveOutErrorText(WaveResult result)
{
    switch (result) {
    case WaveResult::Ok: return "The operation completed successfully.";
    case WaveResult::Error: return "An unspecified error occurred in the sound device.";
    case WaveResult::BadDeviceId: return "The device number is out of range.";
    case WaveResult::Allocated: return "The sound device is already in use.";
    case WaveResult::InvalidHandle: return "The device handle is invalid or already closed.";
    case WaveResult::NoDriver: return "No sound driver is available.";
    case WaveResult::NoMemory: return "Not enough memory for the sound device.";
    case WaveResult::InvalidParam: return "An invalid parameter was passed to the sound device.";
    case WaveResult::BadFormat: return "The sound device does not support this wave format.";
    case WaveResult::StillPlaying: return "Blocks are still playing on the sound device.";
    case WaveResult::Unprepared: return "The block was not prepared for the sound device.";
    }
    return "Unknown sound device error.";
}

bool WaveFormat::IsValid() const
{
    const bool bitsOk = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    return bitsOk && channels >= 1 && channels <= 32 && samplesPerSec >= 1000 && samplesPerSec <= 768000;
}

WaveOut::WaveOut(const WaveFormat& format, PostTarget* callback) : m_format(format), m_callback(callback) {}

WaveResult WaveOut::Open(WaveOutDevice& device, const WaveFormat& format, PostTarget* callback,
                         std::unique_ptr<WaveOut>& out)
{
    // out stays empty on every failure.
    out.reset();
    if (!format.IsValid()) {
        return WaveResult::BadFormat;
    }
    std::unique_ptr<WaveOut> wave(new WaveOut(format, callback));
    std::unique_ptr<WaveOutStream> stream;
    // The stream gets the WaveOut before m_stream is set. On failure the unique_ptr destroys the
    // WaveOut, whose destructor finds no stream and an empty queue.
    if (WaveResult r = device.OpenStream(*wave, format, stream); r != WaveResult::Ok) {
        return r;
    }
    wave->m_stream = std::move(stream);
    wave->Post(MM_WOM_OPEN, nullptr);
    out = std::move(wave);
    return WaveResult::Ok;
}

WaveOut::~WaveOut()
{
    bool open;
    {
        // m_closed is set under the lock first, so Render and the calls that check it stop
        // touching the queue. After a successful Close the flag is already set and nothing more is
        // done.
        std::lock_guard lock(m_mutex);
        open = !m_closed;
        m_closed = true;
    }
    if (open) {
        // The stream is stopped with the lock released, as Render takes m_mutex itself.
        StopStream();
        std::lock_guard lock(m_mutex);
        for (WaveHeader* h : m_queue) {
            // Queued blocks are flagged done here without an MM_WOM_DONE post.
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        }
        m_queue.clear();
    }
}

void WaveOut::StopStream()
{
    if (m_stream) {
        m_stream->Stop();
        m_stream.reset();
    }
}

void WaveOut::Post(uint32_t message, WaveHeader* header)
{
    if (m_callback) {
        m_callback->Post(message, reinterpret_cast<uintptr_t>(this), reinterpret_cast<intptr_t>(header));
    }
}

void WaveOut::FinishBlock(WaveHeader* header)
{
    // When called from Reset and Render this runs with m_mutex held, so the callback's Post
    // happens under the lock.
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Post(MM_WOM_DONE, header);
}

WaveResult WaveOut::Prepare(WaveHeader* header)
{
    if (!header || (!header->lpData && header->dwBufferLength)) {
        return WaveResult::InvalidParam;
    }
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return WaveResult::InvalidHandle;
    }
    header->dwFlags |= WHDR_PREPARED;
    return WaveResult::Ok;
}

WaveResult WaveOut::Unprepare(WaveHeader* header)
{
    if (!header) {
        return WaveResult::InvalidParam;
    }
    std::lock_guard lock(m_mutex);
    // Unprepare does not check m_closed, so blocks can still be released after Close.
    if (header->dwFlags & WHDR_INQUEUE) {
        return WaveResult::StillPlaying;
    }
    header->dwFlags &= ~WHDR_PREPARED;
    return WaveResult::Ok;
}

WaveResult WaveOut::Write(WaveHeader* header)
{
    if (!header) {
        return WaveResult::InvalidParam;
    }
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return WaveResult::InvalidHandle;
    }
    if (!(header->dwFlags & WHDR_PREPARED)) {
        return WaveResult::Unprepared;
    }
    if (header->dwFlags & WHDR_INQUEUE) {
        return WaveResult::StillPlaying;
    }
    // A block's length is whole frames; a trailing partial frame is never played.
    if (header->dwBufferLength % m_format.BlockAlign()) {
        return WaveResult::InvalidParam;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // An empty block on an empty queue comes back done at once. Behind other blocks it waits its
    // turn, and Render hands it back when it reaches the head.
    if (header->dwBufferLength == 0) {
        // Nothing to play, but the owner still gets its block back in order.
        if (m_queue.empty()) {
            FinishBlock(header);
            return WaveResult::Ok;
        }
    }
    m_queue.push_back(header);
    return WaveResult::Ok;
}

WaveResult WaveOut::Pause()
{
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return WaveResult::InvalidHandle;
    }
    m_paused = true;
    return WaveResult::Ok;
}

WaveResult WaveOut::Restart()
{
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return WaveResult::InvalidHandle;
    }
    m_paused = false;
    return WaveResult::Ok;
}

WaveResult WaveOut::Reset()
{
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return WaveResult::InvalidHandle;
    }
    for (WaveHeader* h : m_queue) {
        FinishBlock(h);
    }
    m_queue.clear();
    // Every queued block comes back done with its post, and the position starts again from 0.
    m_headOffset = 0;
    m_position = 0;
    m_paused = false;
    return WaveResult::Ok;
}

WaveResult WaveOut::Close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return WaveResult::InvalidHandle;
        }
        // Close refuses while blocks are queued; Reset empties the queue first.
        if (!m_queue.empty()) {
            return WaveResult::StillPlaying;
        }
        m_closed = true;
    }
    StopStream();
    Post(MM_WOM_CLOSE, nullptr);
    return WaveResult::Ok;
}

WaveResult WaveOut::GetPosition(uint64_t& bytes) const
{
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return WaveResult::InvalidHandle;
    }
    bytes = m_position;
    return WaveResult::Ok;
}

bool WaveOut::IsPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

size_t WaveOut::PendingBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

uint64_t WaveOut::PendingBytes() const
{
    std::lock_guard lock(m_mutex);
    uint64_t n = 0;
    for (const WaveHeader* h : m_queue) {
        n += h->dwBufferLength;
    }
    // The part of the head block already played is taken off. Blocks of 600 and 800 bytes with 200
    // played leave 1200.
    return n - m_headOffset;
}

uint32_t WaveOut::Render(uint8_t* out, uint32_t bytes, WaveBlockObserver* observer)
{
    uint32_t taken = 0;
    {
        std::lock_guard lock(m_mutex);
        // Example: asked for 1000 bytes, with 600 left in the head and an 800-byte block behind
        // it, the head is finished first. Then 400 bytes of the next block are copied,
        // m_headOffset stays at 400, and 1000 is returned. When paused, closed or empty, the loop
        // copies nothing.
        while (!m_paused && !m_closed && taken < bytes && !m_queue.empty()) {
            WaveHeader* head = m_queue.front();
            const uint32_t n = std::min(bytes - taken, head->dwBufferLength - m_headOffset);
            std::memcpy(out + taken, head->lpData + m_headOffset, n);
            taken += n;
            m_headOffset += n;
            m_position += n;
            if (m_headOffset == head->dwBufferLength) {
                if (observer) {
                    observer->BlockPlayed(head->lpData, head->dwBufferLength);
                }
                m_queue.pop_front();
                m_headOffset = 0;
                FinishBlock(head);
                // Empty blocks behind it are handed back as soon as they reach the head.
                while (!m_queue.empty() && m_queue.front()->dwBufferLength == 0) {
                    FinishBlock(m_queue.front());
                    m_queue.pop_front();
                }
            }
        }
    }
    // Silence: unsigned 8-bit samples rest at 0x80, the others at 0.
    std::memset(out + taken, m_format.bitsPerSample == 8 ? 0x80 : 0, bytes - taken);
    return taken;
}

}  // namespace cx
