#include "engine/db/ChunkStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cx {

CChunkStream::CChunkStream(FILE* file, int64_t offset) : file_(file)
{
    if (!file_)
        return;
    const off_t here = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) == 0)
        fileSize_ = ftello(file_);
    if (offset != -1) {
        position_ = offset;
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
    } else {
        position_ = here < 0 ? 0 : here;
        fseeko(file_, static_cast<off_t>(position_), SEEK_SET);
    }
}

std::unique_ptr<CChunkStream> CChunkStream::Open(const std::filesystem::path& path, const char* mode,
                                                 int64_t offset)
{
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f)
        return nullptr;
    auto stream = std::make_unique<CChunkStream>(f, offset);
    stream->owned_.reset(f);
    return stream;
}

bool CChunkStream::Seek(int64_t target)
{
    if (!file_)
        return true;
    if (target < 0)
        return false;
    if (position_ == target)
        return true;
    if (fseeko(file_, static_cast<off_t>(target), SEEK_SET) != 0)
        return false;
    position_ = target;
    return true;
}

int64_t CChunkStream::Left() const
{
    if (!file_ || position_ < 0)
        return 0;
    const int64_t end = std::min(limit_, fileSize_);
    return end > position_ ? end - position_ : 0;
}

size_t CChunkStream::ReadBytes(void* buffer, size_t n)
{
    if (!file_ || n == 0)
        return 0;
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), Left()));
    const size_t got = n ? std::fread(buffer, 1, n, file_) : 0;
    position_ += static_cast<int64_t>(got);
    return got;
}

size_t CChunkStream::WriteBytes(const void* buffer, size_t n)
{
    if (!file_ || n == 0)
        return 0;
    const size_t put = std::fwrite(buffer, 1, n, file_);
    position_ += static_cast<int64_t>(put);
    fileSize_ = std::max(fileSize_, position_);
    return put;
}

bool CChunkStream::ReadU8(uint8_t& v) { return ReadBytes(&v, 1) == 1; }

bool CChunkStream::ReadU16(uint16_t& v)
{
    uint8_t b[2];
    if (ReadBytes(b, 2) != 2)
        return false;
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

bool CChunkStream::WriteU64(uint64_t v) { return WriteU32(uint32_t(v)) && WriteU32(uint32_t(v >> 32)); }

bool CChunkStream::WriteF32(float v) { return WriteU32(std::bit_cast<uint32_t>(v)); }

bool CChunkStream::WriteF64(double v) { return WriteU64(std::bit_cast<uint64_t>(v)); }

ChunkLimit::ChunkLimit(CChunkStream& stream, int64_t end) : stream_(stream), saved_(stream.limit_)
{
    stream_.limit_ = std::min(saved_, end);
    ++stream_.depth_;
}

bool CChunkMemoryStream::Read(void* out, size_t n)
{
    if (!data || position > size || size - position < n)
        return false;
    std::memcpy(out, data + position, n);
    position += n;
    return true;
}

}  // namespace cx
