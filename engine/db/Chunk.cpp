/*
 * Implements the framing shared by every chunk. Read takes the header, reads the class body inside
 * the chunk's bounds, and then always moves the stream to the chunk's end. Write first puts down a
 * header with size 0, then the body, and FinishWrite goes back to store the real size. The virtual
 * hooks succeed without doing anything, so a subclass overrides only the parts it has. The free
 * functions peek at, skip and copy whole chunks without building objects, and GetPath walks the
 * parent links.
 */
#include "engine/db/Chunk.h"

#include "engine/db/ChunkStorage.h"

#include <algorithm>
#include <vector>

namespace cx {

CChunk::CChunk(uint32_t tag) : tag_(tag) {}

CChunk::~CChunk() = default;

int CChunk::ReadHeader(CChunkStream& stream)
{
    // The offset is taken before the header is read, so it is the header's position and offset
    // plus size is the chunk's end.
    fileOffset_ = stream.Position();
    uint32_t tag = 0, size = 0;
    if (!stream.ReadU32(tag) || !stream.ReadU32(size))
        return kChunkCorrupt;
    tag_ = tag;
    size_ = size;
    // The size counts the header, so it must be at least 8, and its size-8 body bytes must fit in
    // what is left after the header; size 8 is an empty body.
    if (size < kChunkHeaderSize || size - kChunkHeaderSize > static_cast<uint64_t>(stream.Left()))
        return kChunkCorrupt;
    return kChunkOk;
}

int CChunk::WriteHeader(CChunkStream& stream)
{
    fileOffset_ = stream.Position();
    if (!stream.WriteU32(tag_) || !stream.WriteU32(size_))
        return kChunkFailed;
    return kChunkOk;
}

int CChunk::Read(CChunkStream& stream)
{
    // Without a file there is no header, and the body is read from the current position.
    if (!stream.HasFile())
        return ReadBody(stream);
    int rc = ReadHeader(stream);
    if (rc != kChunkOk)
        return rc;
    const int64_t end = fileOffset_ + size_;
    {
        // The limit lives only for the body and OnAfterRead; the Seek to the end below happens
        // after it is gone.
        ChunkLimit limit(stream, end);
        rc = stream.Depth() > kMaxChunkDepth ? kChunkCorrupt : ReadBody(stream);
        if (rc == kChunkOk)
            rc = OnAfterRead();
    }
    // Seeking to the end passes over whatever the body left unread. A failed seek replaces only a
    // success, so the body's own code is kept.
    if (!stream.Seek(end) && rc == kChunkOk)
        rc = kChunkCorrupt;
    return rc;
}

int CChunk::Write(CChunkStream& stream)
{
    const int64_t start = stream.Position();
    size_ = 0;
    int rc = WriteHeader(stream);
    if (rc == kChunkOk)
        rc = WriteBody(stream);
    // FinishWrite runs even after a failed body, and a body failure is returned ahead of a header
    // failure.
    const int rcHeader = FinishWrite(stream, start);
    return rc != kChunkOk ? rc : rcHeader;
}

int CChunk::FinishWrite(CChunkStream& stream, int64_t start)
{
    const int64_t end = stream.Position();
    // For example, start 200 and end 260 give size 60, which includes the 8 header bytes. A span
    // above UINT32_MAX fails before anything is rewritten.
    if (end - start > int64_t(UINT32_MAX))
        return kChunkFailed;
    stream.Seek(start);
    size_ = static_cast<uint32_t>(end - start);
    const int rc = WriteHeader(stream);
    stream.Seek(end);
    return rc;
}

int CChunk::OnAfterRead() { return kChunkOk; }

int CChunk::Save(int)
{
    // The base chunk has no file of its own, so saving only clears the dirty mark; the flag is
    // ignored.
    dirty_ = 0;
    return kChunkOk;
}

int CChunk::IsRemoved() const { return removed_; }

int CChunk::NeedsWrite() const { return removed_ != 0 || dirty_ != 0; }

void CChunk::SetParent(CChunk* parent) { parent_ = parent; }

int CChunk::WriteBody(CChunkStream&) { return kChunkOk; }

int CChunk::ReadBodyFromMemory(CChunkMemoryStream&) { return kChunkOk; }

int CChunk::ReadBody(CChunkStream&) { return kChunkOk; }

int CChunk::ReadFromMemory(CChunkMemoryStream& memory)
{
    const size_t offset = memory.position;
    // At position 0 the header comes from the memory stream's tag and chunkSize fields; elsewhere
    // its 8 bytes are decoded little-endian.
    if (offset == 0) {
        tag_ = memory.tag;
        size_ = memory.chunkSize;
    } else {
        uint8_t b[8];
        if (!memory.Read(b, 8))
            return kChunkCorrupt;
        tag_ = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        size_ = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    }
    fileOffset_ = static_cast<int64_t>(offset);
    const int rc = ReadBodyFromMemory(memory);
    // The position moves to the chunk's end whatever the body consumed, clamped to the buffer:
    // offset 100 and size 40 in a 120-byte buffer give 120.
    memory.position = std::min<size_t>(memory.size, offset + size_);
    return rc;
}

void CChunk::SetName(const char* text)
{
    hasName_ = text != nullptr;
    name_ = text ? text : "";
}

std::string CChunk::GetPath() const
{
    // The root's name is used unencoded. Each descendant appends its encoded name (if it has one)
    // and then a slash.
    if (!parent_)
        return name_ + "/";
    std::string path = parent_->GetPath();
    if (hasName_)
        path += EncodeChunkFileName(name_);
    return path + "/";
}

CChunkPlaceholder::CChunkPlaceholder() : CChunk(kTagPlaceholder) {}

int PeekChunkHeader(CChunkStream& stream, uint32_t& tag, uint32_t& size)
{
    const int64_t start = stream.Position();
    const bool whole = stream.ReadU32(tag) && stream.ReadU32(size);
    const int64_t left = stream.Left();
    // The position is restored even for a short header. Left is taken after the 8 bytes, so the
    // check matches ReadHeader's.
    stream.Seek(start);
    if (!whole || size < kChunkHeaderSize || size - kChunkHeaderSize > static_cast<uint64_t>(left))
        return kChunkCorrupt;
    return kChunkOk;
}

int SkipChunk(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkOk;
    uint32_t tag, size;
    if (PeekChunkHeader(stream, tag, size) != kChunkOk)
        return kChunkCorrupt;
    // The peek left the position on the header, and the size counts the header, so this lands on
    // the chunk's end.
    return stream.Seek(stream.Position() + size) ? kChunkOk : kChunkCorrupt;
}

int CopyChunk(CChunkStream& destination, CChunkStream& source)
{
    uint32_t tag, size;
    if (PeekChunkHeader(source, tag, size) != kChunkOk)
        return kChunkCorrupt;
    // The buffer is at most 64 KiB whatever the chunk's size. The peek ensures size is at least 8,
    // so the header is always copied too.
    std::vector<uint8_t> block(std::min<uint32_t>(size, 1u << 16));
    uint32_t left = size;
    while (left > 0) {
        const size_t n = std::min<size_t>(left, block.size());
        if (source.ReadBytes(block.data(), n) != n)
            return kChunkCorrupt;
        if (destination.WriteBytes(block.data(), n) != n)
            return kChunkFailed;
        left -= static_cast<uint32_t>(n);
    }
    return kChunkOk;
}

}  // namespace cx
