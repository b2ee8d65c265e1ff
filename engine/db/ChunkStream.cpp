/*
 * Keeps its own position as the truth and brings the FILE or the mapping to it only when bytes
 * actually move. Every read is first clipped by Left to the innermost ChunkLimit and the known
 * file size. A mapped read is a plain copy. A file read goes through ReadFromFile, which serves
 * bytes from the 64 KiB buffer, refills it, or reads a large span directly. Writes drop the
 * buffer, place the FILE with PlaceFile and grow the known size. The typed helpers build
 * little-endian values byte by byte, so host byte order never matters.
 */
#include "engine/db/ChunkStream.h"

#include "engine/db/MappedFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cx {

CChunkStream::CChunkStream(FILE* file, int64_t offset) : file_(file)
{
    if (!file_)
        return;
    // The size is measured by seeking to the end. If that seek fails, fileSize_ stays 0, Left
    // stays 0 and nothing can be read.
    const off_t here = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) == 0)
        fileSize_ = ftello(file_);
    // If ftello failed (negative result), the position falls back to 0.
    position_ = offset != -1 ? offset : here < 0 ? 0 : here;
    // A failed seek leaves the FILE position unknown (-1), so the next PlaceFile seeks again.
    filePosition_ = fseeko(file_, static_cast<off_t>(position_), SEEK_SET) == 0 ? position_ : -1;
}

CChunkStream::CChunkStream(std::shared_ptr<const CMappedFile> image, int64_t offset) : image_(std::move(image))
{
    if (!image_)
        return;
    fileSize_ = static_cast<int64_t>(image_->Size());
    // A negative offset counts as 0. file_ stays null, so WriteBytes moves nothing on a mapped
    // stream.
    position_ = offset < 0 ? 0 : offset;
}

std::unique_ptr<CChunkStream> CChunkStream::Open(const std::filesystem::path& path, const char* mode,
                                                 int64_t offset)
{
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f)
        return nullptr;
    auto stream = std::make_unique<CChunkStream>(f, offset);
    // The constructor only borrows the FILE; owned_ takes it afterwards, so it closes with the
    // stream.
    stream->owned_.reset(f);
    return stream;
}

std::unique_ptr<CChunkStream> CChunkStream::OpenToRead(const std::filesystem::path& path, Backing backing)
{
    if (backing == Backing::kBuffered)
        return Open(path, "rb", 0);
    auto image = CMappedFile::Open(path);
    return image ? std::make_unique<CChunkStream>(std::move(image), 0) : nullptr;
}

bool CChunkStream::Seek(int64_t target)
{
    // Without a file, Seek does nothing and reports success. Otherwise only the position moves:
    // the buffer is kept, and a later read checks whether the new position falls inside it.
    if (!HasFile())
        return true;
    if (target < 0)
        return false;
    position_ = target;
    return true;
}

int64_t CChunkStream::Left() const
{
    if (!HasFile() || position_ < 0)
        return 0;
    // Example: limit 100, file size 80 and position 60 leave 20 bytes. A stream that never got a
    // position (-1) has 0 left.
    const int64_t end = std::min(limit_, fileSize_);
    return end > position_ ? end - position_ : 0;
}

bool CChunkStream::PlaceFile(bool forWrite)
{
    // Switching between reading and writing needs a positioning call on the FILE.
    if (filePosition_ == position_ && lastWrote_ == forWrite)
        return true;
    if (fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0) {
        filePosition_ = -1;
        return false;
    }
    filePosition_ = position_;
    lastWrote_ = forWrite;
    return true;
}

size_t CChunkStream::ReadFromFile(uint8_t* out, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(buffer_.size());
        if (position_ >= bufferStart_ && position_ < bufferEnd) {
            const size_t take = std::min(n - done, static_cast<size_t>(bufferEnd - position_));
            std::memcpy(out + done, buffer_.data() + (position_ - bufferStart_), take);
            position_ += static_cast<int64_t>(take);
            done += take;
            continue;
        }
        if (!PlaceFile(false))
            break;
        // A large read bypasses the buffer and stops after one fread, so a short read returns the
        // bytes it got. The buffer still mirrors file bytes, because writes clear it.
        if (n - done >= kBufferBytes) {
            // A large read goes straight to its destination.
            const size_t got = std::fread(out + done, 1, n - done, file_);
            position_ += static_cast<int64_t>(got);
            filePosition_ = position_;
            bytesFromFile_ += static_cast<int64_t>(got);
            done += got;
            break;
        }
        // Example: with the buffer at [0, 65536) and the position at 65530, a 10-byte read takes 6
        // bytes from the buffer, then refills it from 65536 and takes the last 4.
        buffer_.resize(kBufferBytes);
        const size_t got = std::fread(buffer_.data(), 1, kBufferBytes, file_);
        buffer_.resize(got);
        bufferStart_ = position_;
        filePosition_ = position_ + static_cast<int64_t>(got);
        bytesFromFile_ += static_cast<int64_t>(got);
        // Zero bytes means end of file or an error; the read returns what it has.
        if (got == 0)
            break;
    }
    return done;
}

size_t CChunkStream::ReadBytes(void* buffer, size_t n)
{
    if (!HasFile() || n == 0)
        return 0;
    // Clipping to Left means a size taken from the file can never read past the chunk end or the
    // file end.
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), Left()));
    if (n == 0)
        return 0;
    if (image_) {
        // Left() keeps [position, position + n) inside the mapping.
        std::memcpy(buffer, image_->Data() + position_, n);
        position_ += static_cast<int64_t>(n);
        return n;
    }
    return ReadFromFile(static_cast<uint8_t*>(buffer), n);
}

size_t CChunkStream::WriteBytes(const void* buffer, size_t n)
{
    if (!file_ || n == 0)
        return 0;
    // Dropping the buffer keeps a later read from returning bytes that were there before this
    // write.
    buffer_.clear();
    if (!PlaceFile(true))
        return 0;
    const size_t put = std::fwrite(buffer, 1, n, file_);
    position_ += static_cast<int64_t>(put);
    filePosition_ = position_;
    // Growing the known size lets Left see the bytes that were just written.
    fileSize_ = std::max(fileSize_, position_);
    return put;
}

bool CChunkStream::ReadU8(uint8_t& v) { return ReadBytes(&v, 1) == 1; }

bool CChunkStream::ReadU16(uint16_t& v)
{
    uint8_t b[2];
    if (ReadBytes(b, 2) != 2)
        return false;
    // Low byte first: bytes 0x34 0x12 give 0x1234.
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool CChunkStream::ReadI16(int16_t& v)
{
    uint16_t u;
    if (!ReadU16(u))
        return false;
    v = static_cast<int16_t>(u);
    return true;
}

bool CChunkStream::ReadU32(uint32_t& v)
{
    uint8_t b[4];
    if (ReadBytes(b, 4) != 4)
        return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool CChunkStream::ReadI32(int32_t& v)
{
    uint32_t u;
    if (!ReadU32(u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool CChunkStream::ReadU64(uint64_t& v)
{
    uint32_t lo, hi;
    if (!ReadU32(lo) || !ReadU32(hi))
        return false;
    // The low word comes first in the file, as in WriteU64.
    v = uint64_t(hi) << 32 | lo;
    return true;
}

bool CChunkStream::ReadF32(float& v)
{
    uint32_t u;
    if (!ReadU32(u))
        return false;
    v = std::bit_cast<float>(u);
    return true;
}

bool CChunkStream::ReadF64(double& v)
{
    uint64_t u;
    if (!ReadU64(u))
        return false;
    v = std::bit_cast<double>(u);
    return true;
}

bool CChunkStream::WriteU8(uint8_t v) { return WriteBytes(&v, 1) == 1; }

bool CChunkStream::WriteU16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return WriteBytes(b, 2) == 2;
}

bool CChunkStream::WriteU32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return WriteBytes(b, 4) == 4;
}

// If the low word fails, the high word is never written.
bool CChunkStream::WriteU64(uint64_t v) { return WriteU32(uint32_t(v)) && WriteU32(uint32_t(v >> 32)); }

bool CChunkStream::WriteF32(float v) { return WriteU32(std::bit_cast<uint32_t>(v)); }

bool CChunkStream::WriteF64(double v) { return WriteU64(std::bit_cast<uint64_t>(v)); }

ChunkLimit::ChunkLimit(CChunkStream& stream, int64_t end) : stream_(stream), saved_(stream.limit_)
{
    // Taking the minimum means a nested limit can only narrow the readable range. The destructor
    // restores the saved limit, so limits must end in reverse order of creation, as scoped objects
    // do.
    stream_.limit_ = std::min(saved_, end);
    ++stream_.depth_;
}

bool CChunkMemoryStream::Read(void* out, size_t n)
{
    // Testing position > size first keeps size - position from wrapping around. On a shortfall,
    // nothing is copied and the position does not move.
    if (!data || position > size || size - position < n)
        return false;
    std::memcpy(out, data + position, n);
    position += n;
    return true;
}

}  // namespace cx
