// Test helpers: little-endian chunk bytes built by hand, and a temporary folder that is also
// the machine root for the test's lifetime.
#pragma once

#include "engine/db/ChunkStream.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cxtest {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, so 0x11223344 becomes 44 33 22 11, the order in which every chunk
// field in these tests is read back.
inline void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Two bytes, low byte first: 0xA1B2 becomes B2 A1.
inline void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Stores the float's raw bit pattern through PutU32, so 1.0f becomes 00 00 80 3F.
inline void PutF32(Bytes& b, float v) { PutU32(b, std::bit_cast<uint32_t>(v)); }
inline void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A whole chunk: tag, size (header included), body.
inline Bytes Chunk(const char (&tag)[5], const Bytes& body)
{
    // Only the first four characters of tag are written. The size field is the body length plus
    // the 8 header bytes, so an 8-byte body gives a size of 16.
    Bytes b;
    PutText(b, std::string(tag, 4));
    PutU32(b, static_cast<uint32_t>(body.size() + 8));
    PutBytes(b, body);
    return b;
}

// An "ARR " chunk with the given flags and named children (already whole chunks).
inline Bytes Array(uint32_t storage, uint32_t lazy, const std::vector<std::pair<std::string, Bytes>>& children)
{
    // The body is laid out as storage mode, lazy flag and child count, then for each child a name
    // length, the name bytes with no terminator, and the child chunk. The first name length
    // therefore sits at byte 20 of the whole chunk, which the tests patch directly.
    Bytes body;
    PutU32(body, storage);
    PutU32(body, lazy);
    PutU32(body, static_cast<uint32_t>(children.size()));
    for (const auto& [name, chunk] : children) {
        PutU32(body, static_cast<uint32_t>(name.size()));
        PutText(body, name);
        PutBytes(body, chunk);
    }
    return Chunk("ARR ", body);
}

// An "ENV " chunk.
inline Bytes EnvChunk(uint32_t flags, float minimum, float maximum, float def, const Bytes& data)
{
    // The body is laid out as flags, the byte count of data, then minimum, maximum and default as
    // floats, followed by the data bytes.
    Bytes body;
    PutU32(body, flags);
    PutU32(body, static_cast<uint32_t>(data.size()));
    PutF32(body, minimum);
    PutF32(body, maximum);
    PutF32(body, def);
    PutBytes(body, data);
    return Chunk("ENV ", body);
}

// A FILE over a copy of the bytes in memory, closed with the object.
class MemoryFile {
public:
    explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes))
    {
        // An empty vector gets one byte so that data() points at real storage, while fmemopen is
        // still given a size of zero, so the stream exposes no bytes.
        if (bytes_.empty())
            bytes_.push_back(0), empty_ = true;
        file_ = fmemopen(bytes_.data(), empty_ ? 0 : bytes_.size(), "rb");
    }
    // The stream is closed here, before bytes_ (the memory it reads) is destroyed.
    ~MemoryFile()
    {
        if (file_)
            std::fclose(file_);
    }
    FILE* get() const { return file_; }

private:
    Bytes bytes_;
    bool empty_ = false;
    FILE* file_ = nullptr;
};

inline Bytes ReadFile(const std::filesystem::path& path)
{
    // A missing or unreadable file yields an empty vector rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TempRoot {
public:
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder, and CANTORIX_ROOT is
    // then overwritten to point at it.
    TempRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cx-db-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        ::setenv("CANTORIX_ROOT", path_.c_str(), 1);
    }
    // Owner permissions are restored first so that a test which left the folder locked does not
    // block removal. Errors go into ec and are ignored.
    ~TempRoot()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace cxtest
