/*
 * Walks the device file as little-endian {type, length} records and hands their contents to a
 * sink. The walk reads through either an in-memory or an on-disk source. Payload records are read
 * whole into a fresh vector and parsed. Channel records stream through one copy buffer that the
 * reader keeps across records and readings. The sink's StopRequested is asked after each record
 * and between audio pieces.
 */
#include "device/DeviceFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

}  // namespace

size_t CDeviceFileBytes::ReadAt(uint64_t offset, void* data, size_t size)
{
    if (size == 0 || offset >= m_bytes.size()) {
        return 0;
    }
    // Clamped to the bytes left, e.g. 10 bytes asked at offset 6 of an 8-byte span gives 2.
    const size_t count = size_t(std::min<uint64_t>(size, m_bytes.size() - offset));
    std::memcpy(data, m_bytes.data() + offset, count);
    return count;
}

CDeviceFileOnDisk::~CDeviceFileOnDisk()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CDeviceFileOnDisk::Open(const char* path)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A failed open leaves no descriptor and size 0, so later reads return 0.
    m_size = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Only regular files are accepted, so a directory or device node is refused and its descriptor
    // closed.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = uint64_t(st.st_size);
    return true;
}

size_t CDeviceFileOnDisk::ReadAt(uint64_t offset, void* data, size_t size)
{
    size_t done = 0;
    while (m_fd >= 0 && done < size) {
        const ssize_t got = ::pread(m_fd, static_cast<uint8_t*>(data) + done, size - done, off_t(offset + done));
        // An interrupted pread is retried; 0 (end of file) or another error ends the loop with
        // what was read so far.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += size_t(got);
    }
    return done;
}

// Rounds down to even with a floor of 2: 7 gives 6, 1 gives 2, so every piece holds whole 16-bit
// samples.
CDeviceFileReader::CDeviceFileReader(size_t piece) : m_piece(std::max<size_t>(2, piece & ~size_t(1))) {}

bool CDeviceFileReader::Read(IDeviceFileSource& source, IDeviceFileSink& sink)
{
    m_largestPayload = 0;
    const uint64_t fileSize = source.Size();
    uint64_t at = 0;  // the start of the next record
    uint8_t header[8];
    // Testing at <= fileSize first keeps fileSize - at from wrapping; fewer than 8 bytes left ends
    // the walk.
    while (at <= fileSize && fileSize - at >= sizeof header && source.ReadAt(at, header, sizeof header) == sizeof header) {
        const uint32_t type = ReadU32(header);
        // Widened to 64 bits so payloadAt + length cannot overflow.
        const uint64_t length = ReadU32(header + 4);
        const uint64_t payloadAt = at + sizeof header;
        const uint64_t rest = fileSize - payloadAt;
        if (type == kRecordTempo || type == kRecordSequence || type == kRecordOutputMode) {
            // A length beyond the rest of the file is refused before anything is allocated.
            if (length <= rest) {
                ReadPayloadRecord(source, sink, type, payloadAt, length);
            }
        } else if (type < kDeviceChannelCount) {
            // With fileSize 20 and a channel record claiming 100 bytes at 0, rest is 12, so 12
            // bytes are copied and the break below ends the walk. Types 18..99 and any other
            // unknown type are stepped over by their length.
            CopyChannel(source, sink, type, payloadAt, std::min(length, rest));
        }
        if (sink.StopRequested()) {
            return false;
        }
        if (length > rest) {
            break;  // the last record was cut short
        }
        at = payloadAt + length;
        sink.AfterRecord();
    }
    return true;
}

void CDeviceFileReader::ReadPayloadRecord(IDeviceFileSource& source, IDeviceFileSink& sink, uint32_t type,
                                          uint64_t at, uint64_t length)
{
    std::vector<uint8_t> payload;
    try {
        // A length too large to allocate skips the record instead of failing the reading.
        payload.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return;
    }
    if (source.ReadAt(at, payload.data(), payload.size()) != payload.size()) {
        return;
    }
    // Counted only for payloads fully read.
    m_largestPayload = std::max(m_largestPayload, payload.size());
    if (type == kRecordTempo) {
        std::vector<tagDeviceTempo> pairs;
        pairs.reserve(payload.size() / 8);
        // Eight bytes per pair; a 20-byte payload gives 2 pairs and its last 4 bytes are dropped.
        for (size_t i = 0; i + 8 <= payload.size(); i += 8) {
            pairs.push_back({ReadU32(&payload[i]), ReadU32(&payload[i + 4])});
        }
        sink.OnTempo(pairs);
    } else if (type == kRecordSequence) {
        // {live-track mask, size, size bytes}
        if (payload.size() < 8) {
            return;
        }
        const uint32_t size = ReadU32(&payload[4]);
        // Safe from underflow because the payload holds at least 8 bytes here.
        if (size > payload.size() - 8) {
            return;
        }
        sink.OnSequence(ReadU32(&payload[0]), std::span<const uint8_t>(payload).subspan(8, size));
    } else if (payload.size() >= 4) {
        sink.OnOutputMode(ReadU32(payload.data()));
    }
}

void CDeviceFileReader::CopyChannel(IDeviceFileSource& source, IDeviceFileSink& sink, uint32_t channel, uint64_t at,
                                    uint64_t length)
{
    if (!sink.BeginChannel(channel) || length == 0) {
        return;
    }
    // Allocated once and kept, so later channel records and readings reuse it.
    if (m_buffer.empty()) {
        try {
            m_buffer.resize(m_piece);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    uint64_t left = length;
    while (left > 0) {
        const size_t piece = size_t(std::min<uint64_t>(m_buffer.size(), left));
        const size_t got = source.ReadAt(at, m_buffer.data(), piece);
        // Whole samples only, so that the channel stays 16-bit aligned after a short read.
        const size_t whole = got & ~size_t(1);
        if (whole == 0 || !sink.OnChannelAudio(channel, std::span<const uint8_t>(m_buffer.data(), whole))) {
            break;
        }
        // Advances by got, not whole, so an odd last byte (left 3, got 3, whole 2) is dropped
        // rather than reread.
        at += got;
        left -= got;
        // A short read means the end of the file or a failure. The stop question is skipped once
        // the record is done, since Read asks it next.
        if (got < piece || (left > 0 && sink.StopRequested())) {
            break;
        }
    }
}
