// The chunk stream's two ways of reading a file (mapped read-only, or through its own buffer
// that seeks inside itself) against a FILE in memory: the same bytes, positions and bounds under
// the same seeks and reads; a buffered stream asks its file only for bytes it does not hold, and
// never hands out bytes it wrote over.
#include "engine/db/ChunkStream.h"
#include "engine/db/MappedFile.h"

#include "engine/db/ChunkBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace cx {
namespace {

using namespace cxtest;

// 200 KB of bytes that tell their position (more than three buffers' worth).
Bytes Pattern()
{
    Bytes b(200 * 1024);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t((i * 7 + i / 251) & 0xFF);
    return b;
}

struct Step {
    int64_t seek;   // -2: no seek
    size_t read;    // bytes asked
    int64_t limit;  // a chunk limit for this read (-1: none)
};

// What a stream gives back for a script of seeks and reads.
struct Trace {
    std::vector<Bytes> reads;
    std::vector<int64_t> positions;
    std::vector<bool> seeks;
    bool operator==(const Trace&) const = default;
};

Trace Replay(CChunkStream& stream, const std::vector<Step>& script)
{
    Trace t;
    for (const Step& s : script) {
        if (s.seek != -2)
            t.seeks.push_back(stream.Seek(s.seek));
        Bytes got(s.read, 0xEE);
        size_t n = 0;
        if (s.limit >= 0) {
            ChunkLimit limit(stream, s.limit);
            n = stream.ReadBytes(got.data(), got.size());
        } else {
            n = stream.ReadBytes(got.data(), got.size());
        }
        got.resize(n);
        t.reads.push_back(got);
        t.positions.push_back(stream.Position());
    }
    return t;
}

// What any stream must give: the bytes from the position up to the nearer of the limit and the
// end of the file.
Trace Expected(const Bytes& bytes, const std::vector<Step>& script)
{
    Trace t;
    int64_t position = 0;
    const int64_t size = int64_t(bytes.size());
    for (const Step& s : script) {
        if (s.seek != -2) {
            t.seeks.push_back(s.seek >= 0);
            if (s.seek >= 0)
                position = s.seek;
        }
        const int64_t end = s.limit >= 0 ? std::min(s.limit, size) : size;
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(int64_t(s.read), end - position));
        t.reads.emplace_back(bytes.begin() + std::min(position, size), bytes.begin() + std::min(position + n, size));
        position += n;
        t.positions.push_back(position);
    }
    return t;
}

TEST(ChunkStreamSources, MappedBufferedAndMemoryFilesReadAlike)
{
    const Bytes bytes = Pattern();
    const int64_t size = int64_t(bytes.size());
    const struct Case {
        const char* what;
        std::vector<Step> script;
    } cases[] = {
        {"front to back in small reads", {{0, 4, -1}, {-2, 13, -1}, {-2, 64 * 1024, -1}, {-2, 9, -1}}},
        {"back inside what was read", {{1000, 100, -1}, {1010, 20, -1}, {990, 30, -1}}},
        {"across a buffer's end", {{65530, 12, -1}, {131070, 4, -1}}},
        {"one read larger than a buffer", {{5, 150 * 1024, -1}, {7, 3, -1}}},
        {"far jumps both ways", {{190000, 8, -1}, {16, 8, -1}, {150000, 8, -1}, {20, 8, -1}}},
        {"up to and past the end", {{size - 3, 10, -1}, {size, 4, -1}, {size + 100, 4, -1}}},
        {"a chunk limit cuts the read", {{100, 50, 120}, {-2, 4, 120}, {-2, 4, -1}}},
        {"a negative seek is refused and moves nothing", {{50, 2, -1}, {-1, 2, -1}}},
    };
    TempRoot root;
    const auto path = root.path() / "pattern.bin";
    WriteFile(path, bytes);
    for (const Case& c : cases) {
        const Trace expected = Expected(bytes, c.script);
        MemoryFile memory(bytes);
        CChunkStream inMemory(memory.get(), 0);
        EXPECT_TRUE(Replay(inMemory, c.script) == expected) << c.what << " (FILE in memory)";
        for (auto backing : {CChunkStream::Backing::kMapped, CChunkStream::Backing::kBuffered}) {
            auto stream = CChunkStream::OpenToRead(path, backing);
            ASSERT_TRUE(stream);
            EXPECT_TRUE(Replay(*stream, c.script) == expected)
                << c.what << (backing == CChunkStream::Backing::kMapped ? " (mapped)" : " (buffered)");
        }
    }
}

TEST(ChunkStreamSources, BufferedStreamTakesFromItsFileOnlyWhatItDoesNotHold)
{
    const Bytes bytes = Pattern();
    TempRoot root;
    const auto path = root.path() / "pattern.bin";
    WriteFile(path, bytes);
    auto stream = CChunkStream::OpenToRead(path, CChunkStream::Backing::kBuffered);
    ASSERT_TRUE(stream);
    uint32_t v = 0;
    // Small reads anywhere inside the first buffer: one fill.
    for (int64_t at : {0, 4000, 100, 60000, 8})
        ASSERT_TRUE(stream->Seek(at) && stream->ReadU32(v));
    EXPECT_EQ(stream->BytesFromFile(), 64 * 1024);
    // Front to back through the whole file: each byte once.
    for (int64_t at = 0; at + 4 <= int64_t(bytes.size()); at += 4)
        ASSERT_TRUE(stream->Seek(at) && stream->ReadU32(v));
    EXPECT_EQ(stream->BytesFromFile(), int64_t(bytes.size()));
    // Keys far apart, front to back (as a database's index keys are read): never more than once.
    auto sparse = CChunkStream::OpenToRead(path, CChunkStream::Backing::kBuffered);
    for (int64_t at = 16; at + 4 <= int64_t(bytes.size()); at += 3001)
        ASSERT_TRUE(sparse->Seek(at) && sparse->ReadU32(v));
    EXPECT_LE(sparse->BytesFromFile(), int64_t(bytes.size()));
    // A mapped stream reads no file at all.
    auto mapped = CChunkStream::OpenToRead(path, CChunkStream::Backing::kMapped);
    ASSERT_TRUE(mapped && mapped->ReadU32(v));
    EXPECT_EQ(mapped->BytesFromFile(), 0);
}

TEST(ChunkStreamSources, ReadsAfterWritesSeeWhatWasWritten)
{
    TempRoot root;
    const auto path = root.path() / "rw.bin";
    WriteFile(path, Pattern());
    auto stream = CChunkStream::Open(path, "r+b");
    ASSERT_TRUE(stream);
    uint32_t v = 0;
    ASSERT_TRUE(stream->Seek(100) && stream->ReadU32(v));  // the buffer now holds offset 100
    ASSERT_TRUE(stream->Seek(100) && stream->WriteU32(0xA1B2C3D4));
    EXPECT_EQ(stream->Position(), 104);
    ASSERT_TRUE(stream->Seek(100) && stream->ReadU32(v));
    EXPECT_EQ(v, 0xA1B2C3D4u);
    // Writing past the end grows what may be read.
    const int64_t end = int64_t(Pattern().size());
    ASSERT_TRUE(stream->Seek(end) && stream->WriteU32(0x01020304));
    ASSERT_TRUE(stream->Seek(end) && stream->ReadU32(v));
    EXPECT_EQ(v, 0x01020304u);
    // Read, then write where the read stopped: the write lands there.
    ASSERT_TRUE(stream->Seek(8) && stream->ReadU32(v));
    ASSERT_TRUE(stream->WriteU32(0xCAFEF00D));
    stream.reset();
    const Bytes after = ReadFile(path);
    ASSERT_EQ(after.size(), Pattern().size() + 4);
    EXPECT_EQ(after[12], 0x0D);
    EXPECT_EQ(after[15], 0xCA);
    EXPECT_EQ(after[100], 0xD4);
}

TEST(ChunkStreamSources, MappedFilesRefuseWhatTheyCannotMapAndNeverWrite)
{
    TempRoot root;
    EXPECT_EQ(CMappedFile::Open(root.path() / "missing.bin"), nullptr);
    EXPECT_EQ(CMappedFile::Open(root.path()), nullptr);  // a folder
    EXPECT_EQ(CChunkStream::OpenToRead(root.path() / "missing.bin", CChunkStream::Backing::kMapped), nullptr);

    const auto empty = root.path() / "empty.bin";
    WriteFile(empty, {});
    auto stream = CChunkStream::OpenToRead(empty, CChunkStream::Backing::kMapped);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->HasFile());
    uint8_t b = 0;
    EXPECT_EQ(stream->ReadBytes(&b, 1), 0u);

    const auto path = root.path() / "data.bin";
    WriteFile(path, {1, 2, 3, 4});
    auto mapped = CChunkStream::OpenToRead(path, CChunkStream::Backing::kMapped);
    ASSERT_TRUE(mapped);
    EXPECT_FALSE(mapped->WriteU32(7));
    EXPECT_EQ(mapped->File(), nullptr);
    uint32_t v = 0;
    ASSERT_TRUE(mapped->ReadU32(v));
    EXPECT_EQ(v, 0x04030201u);
    EXPECT_EQ(ReadFile(path), (Bytes{1, 2, 3, 4}));
}

TEST(ChunkStreamSources, FileIdentityTellsARewrittenFileFromTheSame)
{
    TempRoot root;
    const auto path = root.path() / "id.bin";
    WriteFile(path, {1, 2, 3});
    FileIdentity a, b, c;
    ASSERT_TRUE(FileIdentity::Of(path, a));
    ASSERT_TRUE(FileIdentity::Of(path, b));
    EXPECT_EQ(a, b);
    // Replaced as installers replace files: a new file renamed over the old one.
    WriteFile(root.path() / "new.bin", {1, 2, 3});
    std::filesystem::rename(root.path() / "new.bin", path);
    ASSERT_TRUE(FileIdentity::Of(path, c));
    EXPECT_NE(a, c);
    EXPECT_FALSE(FileIdentity::Of(root.path() / "missing.bin", c));
    auto mapped = CMappedFile::Open(path);
    ASSERT_TRUE(mapped);
    FileIdentity now;
    ASSERT_TRUE(FileIdentity::Of(path, now));
    EXPECT_EQ(mapped->Identity(), now);
}

}  // namespace
}  // namespace cx
