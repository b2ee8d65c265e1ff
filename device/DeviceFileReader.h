// CDeviceFileReader: the walk over the editor's device file, record by record, handing what it
// finds to a sink: the tempo pairs (record 100), the live-track mask and sequence image (200),
// the output mode (300) and each channel's audio (types 0..17) in pieces of whole samples.
// Every record is passed by its length whatever became of it; a length beyond the rest of the
// file is refused before anything is allocated, and a channel record cut short hands over what
// is there. A record 200 shorter than its two words, or whose size word claims more than it
// holds, is left alone, as is a record 300 shorter than its word.
//
// The bytes come from a source (a file, or bytes in memory), so the walk runs without threads,
// the cache folder or a synthesis. The reader owns its copy buffer (allocated at the first
// channel record; without it channel records are passed unread). One thread at a time; a
// reading ends early when the sink asks it to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/DeviceCommand.h"
#include "device/DeviceTempoList.h"

// Record types of the device file; any other type below 18 is a channel's audio.
inline constexpr uint32_t kRecordTempo = 100;
inline constexpr uint32_t kRecordSequence = 200;
inline constexpr uint32_t kRecordOutputMode = 300;

class IDeviceFileSource {
public:
    virtual ~IDeviceFileSource() = default;
    virtual uint64_t Size() const = 0;
    // Up to size bytes from offset; the count read (short at the end or on a failure).
    virtual size_t ReadAt(uint64_t offset, void* data, size_t size) = 0;
};

// Bytes in memory, kept by the caller.
class CDeviceFileBytes : public IDeviceFileSource {
public:
    explicit CDeviceFileBytes(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    size_t ReadAt(uint64_t offset, void* data, size_t size) override;

private:
    std::span<const uint8_t> m_bytes;
};

// A file, read with positioned reads; its size is taken when it opens.
class CDeviceFileOnDisk : public IDeviceFileSource {
public:
    CDeviceFileOnDisk() = default;
    ~CDeviceFileOnDisk() override;
    CDeviceFileOnDisk(const CDeviceFileOnDisk&) = delete;
    CDeviceFileOnDisk& operator=(const CDeviceFileOnDisk&) = delete;

    bool Open(const char* path);
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, void* data, size_t size) override;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

class IDeviceFileSink {
public:
    virtual ~IDeviceFileSink() = default;
    virtual void OnTempo(std::span<const tagDeviceTempo> pairs) = 0;
    virtual void OnSequence(uint32_t liveTrackMask, std::span<const uint8_t> image) = 0;
    virtual void OnOutputMode(uint32_t mode) = 0;
    // A channel record starts (also an empty one); false passes it unread.
    virtual bool BeginChannel(uint32_t channel) = 0;
    // A piece of the channel's audio, an even number of bytes; false ends the record.
    virtual bool OnChannelAudio(uint32_t channel, std::span<const uint8_t> audio) = 0;
    // Asked between audio pieces and after every record: true ends the reading.
    virtual bool StopRequested() = 0;
    // After every record that did not stop the reading.
    virtual void AfterRecord() {}
};

class CDeviceFileReader {
public:
    static constexpr size_t kCopyPiece = 0x100000;

    // piece: the most audio bytes handed over at once (even, at least 2).
    explicit CDeviceFileReader(size_t piece = kCopyPiece);

    // Walks the whole source: true at its end, false when the sink stopped it.
    bool Read(IDeviceFileSource& source, IDeviceFileSink& sink);
    // The largest payload buffer the last reading allocated.
    size_t LargestPayload() const { return m_largestPayload; }

private:
    void ReadPayloadRecord(IDeviceFileSource& source, IDeviceFileSink& sink, uint32_t type, uint64_t at,
                           uint64_t length);
    void CopyChannel(IDeviceFileSource& source, IDeviceFileSink& sink, uint32_t channel, uint64_t at,
                     uint64_t length);

    const size_t m_piece;
    std::vector<uint8_t> m_buffer;
    size_t m_largestPayload = 0;
};
