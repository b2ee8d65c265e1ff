// CChunkStream: the byte stream every chunk reader and writer goes through (one per open file).
// It keeps its own 64-bit position, reads and writes little-endian fields explicitly, and bounds
// every read by the end of the chunk being read (a stack of limits pushed by ChunkLimit), so a
// count or size taken from a file can never make a reader run past its chunk or the file.
// It reads either a file mapped read-only (CMappedFile, shared with other streams; a read is a
// bounds-checked copy, a seek moves the position only) or a FILE, through a buffer of its own
// that seeks inside itself: a seek throws nothing away and a read asks the file only for bytes
// the buffer does not hold. The FILE handle is either borrowed (the caller closes it) or owned
// (Open), closed by RAII. One thread at a time. Failures: short reads/writes return the count
// moved; the typed helpers return false when the field was not moved whole. Without a file every
// call moves nothing; a mapped stream writes nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace cx {

class CChunk;
class CMappedFile;

class CChunkStream {
public:
    // No file: reads and writes do nothing.
    CChunkStream() = default;
    // Borrows the file. An offset other than -1 positions the file there; with -1 the stream
    // takes the file's current position.
    CChunkStream(FILE* file, int64_t offset);
    ~CChunkStream() = default;
    CChunkStream(const CChunkStream&) = delete;
    CChunkStream& operator=(const CChunkStream&) = delete;

    // Reads a mapped file (kept alive by the stream), from offset on. A null file gives a stream
    // without file.
    explicit CChunkStream(std::shared_ptr<const CMappedFile> image, int64_t offset = 0);

    // Opens a file it then owns (mode as fopen); null when it cannot be opened.
    static std::unique_ptr<CChunkStream> Open(const std::filesystem::path& path, const char* mode,
                                              int64_t offset = 0);

    // How a file opened only to be read is read.
    enum class Backing { kMapped, kBuffered };
    // Opens a file to read from its start; null when it cannot be opened (or mapped).
    static std::unique_ptr<CChunkStream> OpenToRead(const std::filesystem::path& path, Backing backing);

    bool HasFile() const { return file_ != nullptr || image_ != nullptr; }
    // The FILE of a file stream; null for a mapped one.
    FILE* File() const { return file_; }
    const std::shared_ptr<const CMappedFile>& Image() const { return image_; }
    int64_t Position() const { return position_; }
    // Moves to target (any position from 0 on; reads beyond the end move nothing). False for a
    // negative target.
    bool Seek(int64_t target);
    // Bytes a file stream has taken from its file so far (a mapped stream counts none).
    int64_t BytesFromFile() const { return bytesFromFile_; }

    size_t ReadBytes(void* buffer, size_t n);
    size_t WriteBytes(const void* buffer, size_t n);

    bool ReadU8(uint8_t& v);
    bool ReadU16(uint16_t& v);
    bool ReadI16(int16_t& v);
    bool ReadU32(uint32_t& v);
    bool ReadI32(int32_t& v);
    bool ReadU64(uint64_t& v);
    bool ReadF32(float& v);
    bool ReadF64(double& v);
    bool WriteU8(uint8_t v);
    bool WriteU16(uint16_t v);
    bool WriteI16(int16_t v) { return WriteU16(static_cast<uint16_t>(v)); }
    bool WriteU32(uint32_t v);
    bool WriteI32(int32_t v) { return WriteU32(static_cast<uint32_t>(v)); }
    bool WriteU64(uint64_t v);
    bool WriteF32(float v);
    bool WriteF64(double v);

    // Bytes that may still be read: up to the innermost chunk limit and the end of the file.
    int64_t Left() const;
    int64_t Limit() const { return limit_; }
    // Nesting depth of the chunks being read (each ChunkLimit is one level).
    int Depth() const { return depth_; }

    // Fields the track and frame readers use.
    uint32_t contentMask = 1;
    uint32_t keepOpen = 0;
    uint32_t word1 = 1;
    uint32_t word2 = 0x7FFFFF7;
    uint32_t oldFormat = 0;
    uint32_t fileId = 0x32534D53;  // "SMS2"
    uint32_t trackCounter = 0;
    CChunk* trackFile = nullptr;

private:
    friend class ChunkLimit;
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    static constexpr size_t kBufferBytes = 64 * 1024;

    // Puts the FILE at the stream position before it is read or written.
    bool PlaceFile(bool forWrite);
    size_t ReadFromFile(uint8_t* out, size_t n);

    std::unique_ptr<FILE, Closer> owned_;
    FILE* file_ = nullptr;
    std::shared_ptr<const CMappedFile> image_;
    int64_t position_ = -1;
    // The read buffer of a file stream: bytes [bufferStart_, bufferStart_ + buffer_.size()).
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;
    // Where the FILE stands (-1: not known), and whether it was last written.
    int64_t filePosition_ = -1;
    bool lastWrote_ = false;
    int64_t bytesFromFile_ = 0;
    int64_t fileSize_ = 0;
    int64_t limit_ = INT64_MAX;
    int depth_ = 0;
};

// Narrows the readable range of a stream to [.., end) for its lifetime (never widens it).
class ChunkLimit {
public:
    ChunkLimit(CChunkStream& stream, int64_t end);
    ~ChunkLimit()
    {
        stream_.limit_ = saved_;
        --stream_.depth_;
    }
    ChunkLimit(const ChunkLimit&) = delete;
    ChunkLimit& operator=(const ChunkLimit&) = delete;

private:
    CChunkStream& stream_;
    int64_t saved_;
};

// The input of a read from memory: a buffer holding chunk bytes, a position into it, and the
// tag and size of the chunk whose body the buffer holds. Reads never pass the buffer's end.
struct CChunkMemoryStream {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    uint32_t tag = 0;
    uint32_t chunkSize = 0;

    bool Read(void* out, size_t n);
};

}  // namespace cx
