// CChannelAudioFile: one of the device's 18 channels of received audio. It owns the channel's
// file (16-bit mono samples, no header, in the audio temporary folder, removed with the object),
// the enabled flag that PANELMSG_SELECT_CHANNELS sets, and the conversion buffers the audio
// thread fills for one period: floats read from the file and floats of the device's own
// synthesis (samples / 32767).
//
// Threads: the worker writes the file (BeginRecord, AppendAudio) and the idle side empties it,
// each under the file's lock; the audio thread reads (ReadAt, TakeSynthesized) and never waits
// for that lock: when the worker holds it, the channel is silent for that period. The buffers
// are sized by Prepare on the control thread (at open and at a rate change), so the audio thread
// never allocates; it converts at most Capacity() samples a call.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "device/DeviceTempFile.h"

class CDeviceApp;

class CChannelAudioFile {
public:
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void Enable(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }

    // Sizes the conversion buffers for periods of up to frames samples; false when the memory
    // cannot be had (the buffers then hold nothing and the channel stays silent).
    bool Prepare(uint32_t frames);
    uint32_t Capacity() const { return m_capacity.load(std::memory_order_acquire); }
    // Forgets what the buffers hold (their room stays for the audio thread).
    void Reset();
    // Empties the file (length 0) when it is open.
    void Empty();
    // File length / 2; 0 when not open.
    uint32_t GetSampleCount();
    bool IsOpen();

    // The worker's side of a channel record: the file emptied, or made when it is not open
    // yet; false when it cannot be made.
    bool BeginRecord(const CDeviceApp& app);
    bool AppendAudio(const void* data, size_t size);

    // The audio thread's side. ReadAt converts up to frames samples from sample r of the file
    // (nothing, and success, when the file is closed or empty, frames is 0 or r lies past its
    // end); false when the file was busy or the buffers are missing.
    bool ReadAt(uint64_t r, uint32_t frames);
    // Converts bytes / 2 synthesized samples (at most Capacity()); null or 0 bytes do nothing.
    bool TakeSynthesized(const int16_t* samples, uint32_t bytes);
    void ClearSynthesized() { m_synthCount = 0; }
    const float* FileSamples() const { return m_fileFloats.data(); }
    uint32_t FileCount() const { return m_fileCount; }
    const float* SynthesizedSamples() const { return m_synthFloats.data(); }
    uint32_t SynthesizedCount() const { return m_synthCount; }

private:
    std::mutex m_lock;  // the file and its length
    CDeviceTempFile m_file;
    std::atomic<bool> m_enabled {false};
    std::atomic<uint32_t> m_capacity {0};
    std::vector<float> m_fileFloats;
    std::vector<int16_t> m_fileShorts;
    std::vector<float> m_synthFloats;
    uint32_t m_fileCount = 0;
    uint32_t m_synthCount = 0;
};
