// CChunk: the base of every tagged chunk of the engine's files (a 4-byte tag, a 4-byte size
// that counts the 8-byte header, then a class-defined body), with its placeholder, the routines
// that skip and copy whole chunks, and the result codes shared by the chunk classes.
// A chunk owns its name; its parent and source stream are borrowed. One thread per tree.
// Failures are result codes: a header that does not fit its file or enclosing chunk is
// kChunkCorrupt and nothing is read past it.
#pragma once

#include "engine/db/ChunkStream.h"

#include <cstdint>
#include <string>

namespace cx {

// Result codes of the chunk classes (0 done, small positive numbers for failures).
inline constexpr int kChunkOk = 0;
inline constexpr int kChunkFailed = 1;      // no file, a file that cannot be written, no source
inline constexpr int kChunkOutOfRange = 2;  // an index or kind outside its range
inline constexpr int kChunkCorrupt = 5;     // the stored bytes do not form the chunk

inline constexpr uint32_t kChunkHeaderSize = 8;
// Deeper nesting than this is refused as corrupt (it would only come from crafted bytes).
inline constexpr int kMaxChunkDepth = 64;

// The four characters of a tag in reading order, as the 32-bit number stored little-endian
// (s holds at least four characters).
constexpr uint32_t ChunkTag(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

class CChunk {
public:
    explicit CChunk(uint32_t tag);
    virtual ~CChunk();
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    // Reads the whole chunk and leaves the stream at its end (also when the class reads less).
    virtual int Read(CChunkStream& stream);
    // Writes the whole chunk; the stored size is the number of bytes written.
    virtual int Write(CChunkStream& stream);
    virtual int OnAfterRead();
    virtual int Save(int flag);
    virtual int IsRemoved() const;
    virtual int NeedsWrite() const;
    virtual void SetParent(CChunk* parent);
    virtual int WriteBody(CChunkStream& stream);
    virtual int ReadBodyFromMemory(CChunkMemoryStream& memory);
    virtual int ReadBody(CChunkStream& stream);

    // Reads tag and size at the stream position; the file offset becomes that position.
    // kChunkCorrupt when the header is short, its size below 8 or beyond the readable range.
    int ReadHeader(CChunkStream& stream);
    int WriteHeader(CChunkStream& stream);
    int ReadFromMemory(CChunkMemoryStream& memory);

    // Null clears the name; an empty text gives an empty name.
    void SetName(const char* text);
    const char* Name() const { return hasName_ ? name_.c_str() : nullptr; }
    bool HasName() const { return hasName_; }

    // The directory of the chunk, ending with "/" (see chunk storage).
    std::string GetPath() const;

    uint32_t Tag() const { return tag_; }
    uint32_t Size() const { return size_; }
    void SetSize(uint32_t size) { size_ = size; }
    int64_t FileOffset() const { return fileOffset_; }
    void SetFileOffset(int64_t offset) { fileOffset_ = offset; }
    CChunk* Parent() const { return parent_; }
    int32_t RemovedMark() const { return removed_; }
    int32_t DirtyMark() const { return dirty_; }
    void SetRemovedMark(int32_t v) { removed_ = v; }
    void SetDirtyMark(int32_t v) { dirty_ = v; }
    CChunkStream* SourceStream() const { return source_; }
    void SetSourceStream(CChunkStream* s) { source_ = s; }

protected:
    // Ends a write begun at start: stores the bytes written since as the size, rewrites the
    // header there and returns to the end. kChunkFailed for a chunk of 4 GiB or more.
    int FinishWrite(CChunkStream& stream, int64_t start);

    uint32_t tag_;
    uint32_t size_ = 0;
    int64_t fileOffset_ = -1;

private:
    std::string name_;
    bool hasName_ = false;
    CChunk* parent_ = nullptr;
    int32_t removed_ = 0;
    int32_t dirty_ = 0;
    CChunkStream* source_ = nullptr;
};

// Stands in an array for a child that was left in the file ("EMPT"): its file offset is that
// of the child's header; the write side copies the child's bytes in its place.
class CChunkPlaceholder : public CChunk {
public:
    CChunkPlaceholder();
};

inline constexpr uint32_t kTagPlaceholder = ChunkTag("EMPT");

// Reads the next chunk header (without moving) into tag and size, validated like ReadHeader.
int PeekChunkHeader(CChunkStream& stream, uint32_t& tag, uint32_t& size);
// Passes over the next chunk. 0 without a file.
int SkipChunk(CChunkStream& stream);
// Copies the next chunk of source, header included, to destination in bounded blocks.
int CopyChunk(CChunkStream& destination, CChunkStream& source);

}  // namespace cx
