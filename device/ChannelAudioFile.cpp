/*
 * Keeps the channel's file behind m_lock and turns 16-bit samples into floats in buffers sized
 * ahead of time. Prepare only ever grows the buffers and publishes their size through m_capacity
 * with release order. ReadAt and TakeSynthesized read m_capacity with acquire order and fail when
 * it is 0, which holds while buffers are being reassigned or after an allocation failed. ReadAt
 * only tries the lock, so the audio thread never waits on the worker or the idle side.
 */
#include "device/ChannelAudioFile.h"

#include <new>

bool CChannelAudioFile::Prepare(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    // Buffers never shrink: for example, Prepare(512) after Prepare(1024) returns true and changes
    // nothing.
    if (frames <= m_capacity.load()) {
        return true;
    }
    // Zeroed before reassigning, so the audio thread's readers refuse to touch the buffers while
    // they move; after a bad_alloc it stays 0.
    m_capacity = 0;
    try {
        m_fileFloats.assign(frames, 0.0f);
        m_fileShorts.assign(frames, 0);
        m_synthFloats.assign(frames, 0.0f);
    } catch (const std::bad_alloc&) {
        m_fileFloats = {};
        m_fileShorts = {};
        m_synthFloats = {};
        return false;
    }
    m_fileCount = 0;
    m_synthCount = 0;
    m_capacity.store(frames, std::memory_order_release);
    return true;
}

void CChannelAudioFile::Reset()
{
    // Only the counts are cleared; the memory stays allocated for the audio thread.
    m_fileCount = 0;
    m_synthCount = 0;
}

void CChannelAudioFile::Empty()
{
    std::lock_guard lock(m_lock);
    m_file.SetLength(0);
}

uint32_t CChannelAudioFile::GetSampleCount()
{
    std::lock_guard lock(m_lock);
    // Length is in bytes at two per sample, so 4410 bytes give 2205 samples.
    return uint32_t(m_file.GetLength() / 2);
}

bool CChannelAudioFile::IsOpen()
{
    std::lock_guard lock(m_lock);
    return m_file.IsOpen();
}

bool CChannelAudioFile::BeginRecord(const CDeviceApp& app)
{
    std::lock_guard lock(m_lock);
    if (m_file.IsOpen()) {
        return m_file.SetLength(0);
    }
    return m_file.Create(app, "PQ", "wav");
}

bool CChannelAudioFile::AppendAudio(const void* data, size_t size)
{
    std::lock_guard lock(m_lock);
    return m_file.Append(data, size);
}

bool CChannelAudioFile::ReadAt(uint64_t r, uint32_t frames)
{
    // Cleared before the lock attempt, so a busy or empty file leaves no samples from the previous
    // period.
    m_fileCount = 0;
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        return false;  // the worker is filling the file: silent this period
    }
    const uint64_t length = m_file.GetLength();
    // r counts samples and 2 * r is its byte offset: r = 100 needs at least 200 bytes.
    if (!m_file.IsOpen() || length == 0 || frames == 0 || length < 2 * r) {
        return true;
    }
    const uint32_t capacity = m_capacity.load(std::memory_order_acquire);
    if (capacity == 0) {
        return false;
    }
    if (frames > capacity) {
        frames = capacity;
    }
    const size_t bytes = m_file.ReadAt(2 * r, m_fileShorts.data(), size_t(frames) * 2);
    // Counts what was actually read, so a read near the end of the file converts fewer samples and
    // an odd trailing byte is dropped.
    m_fileCount = uint32_t(bytes / 2);
    for (uint32_t i = 0; i < m_fileCount; ++i) {
        // The file is little-endian 16-bit, as is every host this builds for.
        m_fileFloats[i] = float(m_fileShorts[i] / 32767.0);
    }
    return true;
}

bool CChannelAudioFile::TakeSynthesized(const int16_t* samples, uint32_t bytes)
{
    // Returns without touching m_synthCount, so the previous period's count stays.
    if (samples == nullptr || bytes == 0) {
        return true;
    }
    const uint32_t capacity = m_capacity.load(std::memory_order_acquire);
    if (capacity == 0) {
        m_synthCount = 0;
        return false;
    }
    // For example, 512 bytes make 256 samples, then clamped to the buffers' capacity.
    uint32_t count = bytes / 2;
    if (count > capacity) {
        count = capacity;
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_synthFloats[i] = float(samples[i] / 32767.0);
    }
    m_synthCount = count;
    return true;
}
