/*
 * Tests the chunk format in both directions: a chunk's Read and Write, the factory that maps tags
 * to classes, and how CChunkArray reads children, makes lazy placeholders, removes children and
 * rejects corrupt input. It also covers CChunkStream with no file, bounded copying and
 * little-endian wide fields. Inputs are built with the ChunkBytes helpers and read through a FILE
 * in memory. Writes go to files inside a TempRoot and are compared byte for byte. Three rules
 * recur: a chunk's size field counts its 8-byte header, a read always ends at the chunk's declared
 * end however much the class consumed, and a bad size gives kChunkCorrupt.
 */
#include "engine/db/ChunkArray.h"
#include "engine/db/ChunkFactory.h"
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"
#include "engine/db/PhonemeDictionary.h"

#include "engine/db/ChunkBytes.h"

#include <gtest/gtest.h>

using namespace cx;
using namespace cxtest;

namespace {

// A chunk class that reads only the first word of its body.
class OneWordChunk : public CChunk {
public:
    OneWordChunk() : CChunk(ChunkTag("ONEW")) {}
    int ReadBody(CChunkStream& s) override { return s.ReadU32(word) ? kChunkOk : kChunkCorrupt; }
    // WriteBody adds a second word after the one ReadBody reads, so a written chunk is 16 bytes:
    // an 8-byte header plus two words.
    int WriteBody(CChunkStream& s) override { return s.WriteU32(word) && s.WriteU32(0xABCDEF01) ? 0 : 1; }
    uint32_t word = 0;
};

}  // namespace

TEST(Chunk, ReadLeavesStreamAtChunkEndAndWriteStoresItsSize)
{
    Bytes body;
    PutU32(body, 42);
    PutU32(body, 7);  // trailing bytes that the class does not read
    Bytes file = Chunk("ONEW", body);
    PutU32(file, 0x11223344);
    MemoryFile mem(file);
    CChunkStream stream(mem.get(), 0);
    OneWordChunk chunk;
    // Read consumes only four body bytes, yet the stream ends at 16, the declared size, so the
    // next read returns the word after the chunk.
    ASSERT_EQ(chunk.Read(stream), kChunkOk);
    EXPECT_EQ(chunk.word, 42u);
    EXPECT_EQ(chunk.Size(), 16u);
    EXPECT_EQ(chunk.FileOffset(), 0);
    EXPECT_EQ(stream.Position(), 16);
    uint32_t next = 0;
    ASSERT_TRUE(stream.ReadU32(next));
    EXPECT_EQ(next, 0x11223344u);

    TempRoot root;
    const auto path = root.path() / "one.bin";
    {
        auto out = CChunkStream::Open(path, "wb");
        ASSERT_TRUE(out);
        // Write records where the chunk starts, so FileOffset becomes 4 afterwards.
        ASSERT_TRUE(out->WriteU32(0));  // the chunk starts at offset 4
        ASSERT_EQ(chunk.Write(*out), kChunkOk);
        EXPECT_EQ(out->Position(), 20);
    }
    const Bytes written = ReadFile(path);
    ASSERT_EQ(written.size(), 20u);
    // The chunk starts at offset 4, so byte 8 is the low byte of its size field. The value 16 is
    // the header plus two words.
    EXPECT_EQ(written[8], 16);  // size field counts the header
    EXPECT_EQ(chunk.Size(), 16u);
    EXPECT_EQ(chunk.FileOffset(), 4);
}

TEST(ChunkFactory, RegistryCreatesFirstRegisteredClass)
{
    auto& factory = ChunkFactory::Instance();
    // The ARR, ENV and PHDC tags create their classes. The last three tags below have no
    // registered class and give null.
    EXPECT_NE(dynamic_cast<CChunkArray*>(factory.Create(ChunkTag("ARR ")).get()), nullptr);
    EXPECT_NE(dynamic_cast<CEnvelope*>(factory.Create(ChunkTag("ENV ")).get()), nullptr);
    EXPECT_NE(dynamic_cast<CPhonemeDictionary*>(factory.Create(ChunkTag("PHDC")).get()), nullptr);
    EXPECT_EQ(factory.Create(ChunkTag("PHG ")), nullptr);
    EXPECT_EQ(factory.Create(ChunkTag("EMPT")), nullptr);
    EXPECT_EQ(factory.Create(ChunkTag("ZZZZ")), nullptr);
}

TEST(ChunkArray, ReadsNamedChildrenSkipsUnknownTagsAndKeepsEmptyNamesUnset)
{
    const Bytes env = EnvChunk(0x60000, 0.0f, 10.0f, 1.0f, {});
    // Covers two edge cases, an empty name and an unknown ZZZZ tag with a 5-byte body, followed by
    // a nested empty array.
    Bytes file = Array(0, 0,
                       {{"first", env}, {"", env}, {"odd", Chunk("ZZZZ", Bytes(5, 1))}, {"last", Array(0, 0, {})}});
    MemoryFile mem(file);
    CChunkStream stream(mem.get(), 0);
    CChunkArray array;
    ASSERT_EQ(array.Read(stream), kChunkOk);
    // The ZZZZ child is skipped using its size field and not kept, so "last" moves to index 2.
    ASSERT_EQ(array.Count(), 3);  // the unknown tag is dropped
    EXPECT_STREQ(array.ChildAt(0)->Name(), "first");
    // A zero-length name leaves the child unnamed rather than named "".
    EXPECT_FALSE(array.ChildAt(1)->HasName());
    EXPECT_NE(dynamic_cast<CEnvelope*>(array.ChildAt(1)), nullptr);
    EXPECT_EQ(array.FindChildByName("last"), array.ChildAt(2));
    EXPECT_EQ(array.ChildAt(0)->Parent(), &array);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(file.size()));
}

TEST(ChunkArray, LazyArrayYieldsPlaceholdersAtChildHeaders)
{
    const Bytes env = EnvChunk(0x60000, 0.0f, 10.0f, 1.0f, Bytes(8, 0));
    Bytes file = Array(0, 1, {{"a", env}, {"bb", env}});
    MemoryFile mem(file);
    CChunkStream stream(mem.get(), 0);
    CChunkArray array;
    ASSERT_EQ(array.Read(stream), kChunkOk);
    ASSERT_EQ(array.Count(), 2);
    // header 8 + mode 4 + lazy 4 + count 4, then length 4 + "a"
    const int64_t first = 8 + 12 + 4 + 1;
    EXPECT_EQ(array.ChildAt(0)->Tag(), kTagPlaceholder);
    EXPECT_EQ(array.ChildAt(0)->FileOffset(), first);
    // env is 8 header bytes, 20 field bytes and 8 data bytes, 36 in all, so the second header sits
    // at 25 + 36 + 4 + 2 = 67.
    EXPECT_EQ(array.ChildAt(1)->FileOffset(), first + static_cast<int64_t>(env.size()) + 4 + 2);
    EXPECT_STREQ(array.ChildAt(1)->Name(), "bb");

    // A placeholder is read on demand and takes its place in the array.
    int rc = -1;
    CChunk* loaded = array.LoadChildAt(1, stream, &rc);
    ASSERT_EQ(rc, kChunkOk);
    ASSERT_NE(dynamic_cast<CEnvelope*>(loaded), nullptr);
    EXPECT_EQ(array.ChildAt(1), loaded);
    EXPECT_STREQ(loaded->Name(), "bb");
    // The 8 data bytes written above come back as 2 samples.
    EXPECT_EQ(static_cast<CEnvelope*>(loaded)->sampleCount(), 2);
    // A second load returns the chunk already in place instead of reading again.
    EXPECT_EQ(array.LoadChildAt(1, stream), loaded);
    EXPECT_EQ(array.LoadChildAt(2, stream, &rc), nullptr);
    EXPECT_EQ(rc, kChunkOutOfRange);
    EXPECT_EQ(array.ChildAt(0)->Tag(), kTagPlaceholder);
}

TEST(ChunkArray, CountBeyondChunkEndsAtChunkEnd)
{
    Bytes file = Array(0, 0, {{"x", Array(0, 0, {})}});
    // Byte 16 is the low byte of the child count, which follows the 8-byte header and the storage
    // and lazy words.
    file[8 + 8] = 9;  // child count 9, one present
    PutU32(file, 0xDEADBEEF);
    MemoryFile mem(file);
    CChunkStream stream(mem.get(), 0);
    CChunkArray array;
    // Reading stops at the array's declared end, so the overstated count is not an error and the
    // trailing word is left unread.
    EXPECT_EQ(array.Read(stream), kChunkOk);
    EXPECT_EQ(array.Count(), 1);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(file.size()) - 4);
}

TEST(ChunkArray, CorruptBytesFailClearly)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Bytes child = Array(0, 0, {});
    Bytes hugeName = Array(0, 0, {{"n", child}});
    // Bytes 20 to 23 are the first child's name length.
    for (int i = 0; i < 4; ++i)
        hugeName[20 + i] = 0xFF;  // name length 0xFFFFFFFF
    Bytes childTooBig = Array(0, 0, {{"n", child}});
    // The child header starts at 20 + 4 + 1 = 25, so byte 29 is the low byte of its size. This
    // raises the size from 20 to 240, past the array's end.
    childTooBig[20 + 4 + 1 + 4] = 0xF0;  // child size beyond the array
    Bytes childTooSmall = Array(0, 0, {{"n", child}});
    // The child's size becomes 3, smaller than its own 8-byte header.
    childTooSmall[20 + 4 + 1 + 4] = 3;
    childTooSmall[20 + 4 + 1 + 5] = 0;
    Bytes lazyTooSmall = Array(0, 1, {{"n", child}});
    // The lazy child's size becomes 0.
    lazyTooSmall[20 + 4 + 1 + 4] = 0;
    Bytes sizeBeyondFile = Array(0, 0, {});
    // Byte 5 is the second byte of the array's size, adding 4096 to the 20-byte size of a file
    // that is only 20 bytes long.
    sizeBeyondFile[5] = 0x10;
    Bytes deep = Array(0, 0, {});
    for (int i = 0; i < 100; ++i)
        deep = Array(0, 0, {{"", deep}});
    const Case cases[] = {
        {"truncated header", Bytes{'A', 'R', 'R', ' ', 20}},
        {"name length 0xFFFFFFFF", hugeName},
        {"child larger than the array", childTooBig},
        {"child size below its header", childTooSmall},
        {"lazy child of size 0", lazyTooSmall},
        {"array size beyond the file", sizeBeyondFile},
        {"nesting beyond the limit", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile mem(c.bytes);
        CChunkStream stream(mem.get(), 0);
        CChunkArray array;
        // Each case must report kChunkCorrupt, not success and not kChunkFailed.
        EXPECT_EQ(array.Read(stream), kChunkCorrupt);
    }
}

TEST(ChunkArray, RemoveChildAtOutsideRangeChangesNothing)
{
    CChunkArray array;
    array.AddChild(std::make_unique<CEnvelope>());
    array.AddChild(std::make_unique<CEnvelope>());
    // Both -1 and 2 lie outside the two children, so the count stays at 2.
    EXPECT_EQ(array.RemoveChildAt(-1), kChunkOutOfRange);
    EXPECT_EQ(array.RemoveChildAt(2), kChunkOutOfRange);
    EXPECT_EQ(array.Count(), 2);
    CChunk* second = array.ChildAt(1);
    // Removing index 0 shifts the second child down to index 0.
    EXPECT_EQ(array.RemoveChildAt(0), kChunkOk);
    EXPECT_EQ(array.ChildAt(0), second);
    // DetachChildAt hands ownership to the caller and leaves the array empty, so index 0 then
    // gives null.
    auto detached = array.DetachChildAt(0);
    EXPECT_EQ(detached.get(), second);
    EXPECT_EQ(array.ChildAt(0), nullptr);
}

TEST(ChunkArray, LazyWriteLeavesPlaceholdersAndRewriteIsByteIdentical)
{
    TempRoot root;
    CChunkArray array;
    array.lazy = 1;
    auto inner = std::make_unique<CChunkArray>();
    inner->AddChild(std::make_unique<CEnvelope>(0));
    inner->ChildAt(0)->SetName("env");
    array.AddChild(std::move(inner));
    array.ChildAt(0)->SetName("Inner Array");
    array.AddChild(std::make_unique<CPhonemeDictionary>());

    const auto first = root.path() / "first.bin";
    {
        auto out = CChunkStream::Open(first, "wb");
        // Writing a lazy array turns each child into a placeholder that points into first.bin, and
        // the names are kept.
        ASSERT_EQ(array.Write(*out), kChunkOk);
    }
    for (int i = 0; i < array.Count(); ++i)
        EXPECT_EQ(array.ChildAt(i)->Tag(), kTagPlaceholder);
    EXPECT_STREQ(array.ChildAt(0)->Name(), "Inner Array");

    // Without a source the placeholders cannot be written: nothing is.
    {
        auto out = CChunkStream::Open(root.path() / "nosource.bin", "wb");
        // Write fails before emitting any byte, so the output stays at position 0.
        EXPECT_EQ(array.Write(*out), kChunkFailed);
        EXPECT_EQ(out->Position(), 0);
    }
    const auto second = root.path() / "second.bin";
    {
        auto source = CChunkStream::Open(first, "rb");
        auto out = CChunkStream::Open(second, "wb");
        // With first.bin as the source, the placeholders are copied from it, so second.bin must
        // match it byte for byte.
        array.SetSourceStream(source.get());
        ASSERT_EQ(array.Write(*out), kChunkOk);
        array.SetSourceStream(nullptr);
    }
    EXPECT_EQ(ReadFile(first), ReadFile(second));

    // Reading the file lazily and writing it again reproduces it too.
    const auto third = root.path() / "third.bin";
    {
        auto source = CChunkStream::Open(second, "rb");
        CChunkArray reread;
        // The lazy flag stored in the file makes the read produce placeholders again, which need
        // the source stream to be written.
        ASSERT_EQ(reread.Read(*source), kChunkOk);
        ASSERT_EQ(reread.Count(), 2);
        auto out = CChunkStream::Open(third, "wb");
        reread.SetSourceStream(source.get());
        ASSERT_EQ(reread.Write(*out), kChunkOk);
    }
    EXPECT_EQ(ReadFile(first), ReadFile(third));
}

TEST(ChunkStream, WithoutFileMovesNothing)
{
    CChunkStream stream;
    uint8_t buffer[4] = {};
    EXPECT_EQ(stream.ReadBytes(buffer, 4), 0u);
    EXPECT_EQ(stream.WriteBytes(buffer, 4), 0u);
    // A stream with no file reports position -1.
    EXPECT_EQ(stream.Position(), -1);
    // SkipChunk reports ok with nothing to skip, while an array read reports kChunkFailed rather
    // than corrupt.
    EXPECT_EQ(SkipChunk(stream), kChunkOk);
    CChunkArray array;
    EXPECT_EQ(array.Read(stream), kChunkFailed);
}

TEST(ChunkStream, CopyChunkIsBoundedByTheSource)
{
    Bytes file = Chunk("DATA", Bytes(100, 7));
    file[4] = 0xFF;
    file[5] = 0xFF;
    file[6] = 0xFF;
    // The size field becomes 0x7FFFFFFF while the source holds only 108 bytes.
    file[7] = 0x7F;  // claims about 2 GB
    MemoryFile in(file);
    CChunkStream source(in.get(), 0);
    TempRoot root;
    auto out = CChunkStream::Open(root.path() / "copy.bin", "wb");
    // The copy fails as corrupt and writes nothing, so the output stays at 0.
    EXPECT_EQ(CopyChunk(*out, source), kChunkCorrupt);
    EXPECT_EQ(out->Position(), 0);
}

TEST(ChunkStream, WideFieldsAreLittleEndianAndShortReadsFail)
{
    TempRoot root;
    const auto path = root.path() / "fields.bin";
    {
        auto out = CChunkStream::Open(path, "wb");
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->WriteU16(0xA1B2));
        // -2 is stored in two's complement as FE FF.
        EXPECT_TRUE(out->WriteI16(-2));
        EXPECT_TRUE(out->WriteU64(0x0102030405060708ull));
        // 1.0 as a double is the bit pattern 0x3FF0000000000000, stored low byte first.
        EXPECT_TRUE(out->WriteF64(1.0));
    }
    const Bytes expected = {0xB2, 0xA1, 0xFE, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03,
                            0x02, 0x01, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F};
    ASSERT_EQ(ReadFile(path), expected);

    MemoryFile in(expected);
    CChunkStream stream(in.get(), 0);
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint64_t u64 = 0;
    double f64 = 0;
    EXPECT_TRUE(stream.ReadU16(u16) && stream.ReadI16(i16) && stream.ReadU64(u64) && stream.ReadF64(f64));
    EXPECT_EQ(u16, 0xA1B2);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f64, 1.0);

    // One byte short of each width: the field is not moved and the read answers false.
    for (size_t width : {2, 8}) {
        // The file holds one byte fewer than the field needs.
        MemoryFile shortFile(Bytes(width - 1, 0xFF));
        CChunkStream s(shortFile.get(), 0);
        uint16_t a = 7;
        uint64_t b = 7;
        EXPECT_FALSE(width == 2 ? s.ReadU16(a) : s.ReadU64(b)) << width;
        // The failed read leaves the output variable at its earlier value of 7.
        EXPECT_EQ(width == 2 ? uint64_t(a) : b, 7u) << width;
    }
}
