// Wave output: an open device (WaveOut) that plays the blocks its owner writes, in order, and
// hands each one back by a done notice (MM_WOM_DONE, lParam the block) posted to the thread the
// owner named at open; open and close post MM_WOM_OPEN and MM_WOM_CLOSE. Reset hands every
// pending block back at once; Pause holds playback and Restart resumes it. The device kinds
// (sound cards through PortAudio, a null device, a capture device for tests) feed themselves
// from the same block queue through Render, on their own thread. The owner keeps its blocks
// alive until they are handed back. Any thread may call; failures are WaveResult codes with
// fixed texts (WaveOutErrorText), never exceptions.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace cx {

class PostTarget;

inline constexpr uint32_t MM_WOM_OPEN = 0x3BB;
inline constexpr uint32_t MM_WOM_CLOSE = 0x3BC;
inline constexpr uint32_t MM_WOM_DONE = 0x3BD;

// Block flags.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

enum class WaveResult : uint32_t {
    Ok = 0,
    Error = 1,
    BadDeviceId = 2,
    Allocated = 4,
    InvalidHandle = 5,
    NoDriver = 6,
    NoMemory = 7,
    InvalidParam = 11,
    BadFormat = 32,
    StillPlaying = 33,
    Unprepared = 34,
};

// The text a user sees for a result.
std::string WaveOutErrorText(WaveResult result);

struct WaveFormat {
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint16_t bitsPerSample = 16;  // 8 (unsigned), 16, 24 or 32 (signed, little-endian)

    uint32_t BlockAlign() const { return channels * (bitsPerSample / 8u); }
    bool IsValid() const;
};

// One block of samples handed to a device.
struct WaveHeader {
    uint8_t* lpData = nullptr;
    uint32_t dwBufferLength = 0;
    uint32_t dwBytesRecorded = 0;
    uintptr_t dwUser = 0;
    uint32_t dwFlags = 0;
};

// Sees every block a device finished playing (the capture device records them).
class WaveBlockObserver {
public:
    virtual ~WaveBlockObserver() = default;
    virtual void BlockPlayed(const uint8_t* data, uint32_t bytes) = 0;
};

// What a device kind runs for one open device; Stop returns once no Render call can follow.
class WaveOutStream {
public:
    virtual ~WaveOutStream() = default;
    virtual void Stop() = 0;
};

class WaveOut;

struct WaveOutCaps {
    std::string name;
    uint16_t channels = 2;
};

// One device kind; it opens streams that feed a WaveOut.
class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;
    // False when the device's capabilities cannot be read (such a device is not offered).
    virtual bool GetCaps(WaveOutCaps& caps) const = 0;
    virtual WaveResult OpenStream(WaveOut& sink, const WaveFormat& format,
                                  std::unique_ptr<WaveOutStream>& stream) = 0;
};

class WaveOut {
public:
    // Opens the device for the format; callback receives the notices (may be null).
    static WaveResult Open(WaveOutDevice& device, const WaveFormat& format, PostTarget* callback,
                           std::unique_ptr<WaveOut>& out);
    // Resets and stops the device if still open; posts no close notice then.
    ~WaveOut();
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    WaveResult Prepare(WaveHeader* header);
    WaveResult Unprepare(WaveHeader* header);
    WaveResult Write(WaveHeader* header);
    WaveResult Pause();
    WaveResult Restart();
    // Every pending block is handed back (done flag and notice), the position returns to 0.
    WaveResult Reset();
    // StillPlaying while blocks are pending; otherwise stops the device and posts MM_WOM_CLOSE.
    WaveResult Close();
    // Bytes played since open or the last reset.
    WaveResult GetPosition(uint64_t& bytes) const;

    const WaveFormat& Format() const { return m_format; }
    bool IsPaused() const;
    size_t PendingBlocks() const;
    // Bytes left to play in the pending blocks.
    uint64_t PendingBytes() const;

    // For device kinds: fills out with the next bytes of the pending blocks, silence where none
    // is pending or while paused; returns the bytes taken from blocks (a prefix of out).
    uint32_t Render(uint8_t* out, uint32_t bytes, WaveBlockObserver* observer = nullptr);

private:
    WaveOut(const WaveFormat& format, PostTarget* callback);
    void Post(uint32_t message, WaveHeader* header);
    void FinishBlock(WaveHeader* header);
    void StopStream();

    const WaveFormat m_format;
    PostTarget* const m_callback;
    std::unique_ptr<WaveOutStream> m_stream;
    mutable std::mutex m_mutex;
    std::deque<WaveHeader*> m_queue;
    uint32_t m_headOffset = 0;  // bytes of the first pending block already played
    uint64_t m_position = 0;
    bool m_paused = false;
    bool m_closed = false;
};

}  // namespace cx
