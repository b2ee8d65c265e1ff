// The block buffer against a plain byte vector: positions, insertions and removals that split
// and empty blocks, and file transfer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <vector>

#include "seqlib/model/ExtendBuffer.h"
#include "seqlib/model/File.h"

namespace {

// Reads the whole buffer from index 0 and then restores the previous index, so a check does not
// move the position the test depends on.
std::vector<uint8_t> Contents(CExtendBuffer& b)
{
    std::vector<uint8_t> out(b.GetSize());
    uint32_t keep = b.GetIndex();
    b.SeekTo(0);
    EXPECT_EQ(b.Read(out.data(), static_cast<uint32_t>(out.size())), out.size());
    b.SeekTo(keep);
    return out;
}

// n consecutive byte values starting at first, wrapping past 255, so shifted or lost bytes show up
// in comparisons.
std::vector<uint8_t> Bytes(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(ExtendBuffer, CreateRefusesZeroBlocksAndSecondCreate)
{
    CExtendBuffer b;
    // A block size of 0 is refused; after one successful Create a second is refused. The empty
    // buffer is at both top and bottom.
    EXPECT_EQ(b.Create(0, CExtendBuffer::kHeap), 0);
    EXPECT_EQ(b.Create(16, CExtendBuffer::kHeap), 1);
    EXPECT_EQ(b.Create(16, CExtendBuffer::kHeap), 0);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_TRUE(b.IsTop());
    EXPECT_TRUE(b.IsBottom());
}

TEST(ExtendBuffer, SeekOrigins)
{
    CExtendBuffer b(16, CExtendBuffer::kHeap);
    auto data = Bytes(100, 0);
    b.Append(data.data(), 100);
    struct Case {
        uint32_t from;
        int64_t offset;
        int origin;
        uint32_t expected;
    };
    // Origin 0 counts from the start, 1 from the current index and 2 from the end, and the result
    // is clamped to the range 0 to size. For example 50 + (-60) from current gives 0, and 100 - 10
    // from the end gives 90.
    const Case cases[] = {
        {50, -5, 0, 0},    // negative results become 0
        {50, 10, 7, 50},   // unknown origin: nothing moves
        {50, 10, 1, 60},
        {50, -60, 1, 0},
        {50, -10, 2, 90},
        {50, 10, 2, 100},  // clamped to the size
        {50, 1000, 0, 100},
    };
    for (const Case& c : cases) {
        b.SeekTo(c.from);
        EXPECT_EQ(b.Seek(c.offset, c.origin), c.expected) << c.offset << " origin " << c.origin;
        EXPECT_EQ(b.GetIndex(), c.expected);
    }
    b.SeekTo(30);
    b.SeekTo(70);
    // SeekToPrev returns to the index held before the last SeekTo, here 30 rather than 70.
    b.SeekToPrev();
    EXPECT_EQ(b.GetIndex(), 30u);
}

TEST(ExtendBuffer, ReadAndWriteCrossBlocksAndExtend)
{
    CExtendBuffer b(16, CExtendBuffer::kHeap);
    auto data = Bytes(40, 1);
    EXPECT_EQ(b.Write(data.data(), 40), 40u);
    // 40 bytes in 16-byte blocks take three blocks: 16 + 16 + 8.
    EXPECT_EQ(b.GetBlockCount(), 3u);
    // Overwrite across the border of the first two blocks and past the end.
    auto patch = Bytes(30, 200);
    b.SeekTo(14);
    // The write covers indices 14 to 43 and so grows the buffer from 40 to 44 bytes, the bytes
    // past the old end coming from the patch.
    EXPECT_EQ(b.Write(patch.data(), 30), 30u);
    auto expected = data;
    expected.resize(44);
    std::copy(patch.begin(), patch.end(), expected.begin() + 14);
    EXPECT_EQ(Contents(b), expected);
    std::vector<uint8_t> tail(10);
    b.SeekTo(40);
    EXPECT_EQ(b.Read(tail.data(), 10), 4u);  // fewer at the end
}

// Random insertions and removals with tiny blocks, compared byte for byte after every step.
TEST(ExtendBuffer, RandomEditsMatchByteVector)
{
    // A 7-byte block forces frequent splits and merges. Seeding the generator with the block size
    // makes each run repeat exactly.
    for (uint32_t blockSize : {7u, 16u, 64u}) {
        CExtendBuffer b(blockSize, CExtendBuffer::kHeap);
        std::vector<uint8_t> model;
        std::mt19937 rng(blockSize);
        for (int step = 0; step < 2000; ++step) {
            uint32_t pos = model.empty() ? 0 : rng() % (model.size() + 1);
            uint32_t n = 1 + rng() % (blockSize * 3);
            b.SeekTo(pos);
            // About one step in three removes bytes, and only once the model holds at least 50, so
            // the content keeps growing.
            if (rng() % 3 != 0 || model.size() < 50) {
                auto bytes = Bytes(n, static_cast<uint8_t>(step));
                ASSERT_EQ(b.Insert(bytes.data(), n), n);
                model.insert(model.begin() + pos, bytes.begin(), bytes.end());
                ASSERT_EQ(b.GetIndex(), pos + n);
            } else {
                // Remove returns only the bytes up to the end: at position 90 of 100, asking for
                // 20 removes 10.
                uint32_t gone = std::min<uint32_t>(n, static_cast<uint32_t>(model.size()) - pos);
                ASSERT_EQ(b.Remove(n), gone);
                model.erase(model.begin() + pos, model.begin() + pos + gone);
                ASSERT_EQ(b.GetIndex(), pos);
            }
            ASSERT_EQ(b.GetSize(), model.size());
            ASSERT_EQ(Contents(b), model) << "step " << step << " block " << blockSize;
        }
        // Removing everything leaves one empty block that takes new bytes.
        b.SeekTo(0);
        b.Remove(b.GetSize());
        EXPECT_EQ(b.GetBlockCount(), 1u);
        uint8_t one = 9;
        EXPECT_EQ(b.Insert(&one, 1), 1u);
        EXPECT_EQ(Contents(b), std::vector<uint8_t>{9});
    }
}

TEST(ExtendBuffer, SaveAndLoadThroughAFile)
{
    // The process id in the name keeps parallel test runs from sharing the file.
    auto path = std::filesystem::temp_directory_path() / ("cxbuf-" + std::to_string(::getpid()));
    CExtendBuffer out(16, CExtendBuffer::kHeap);
    auto data = Bytes(100, 3);
    out.Append(data.data(), 100);
    {
        CFile f;
        ASSERT_EQ(f.Open(path.string(), CFile::modeCreate | CFile::modeWrite), 1);
        int err = -1;
        // Save reports the number of bytes written to the file.
        EXPECT_EQ(out.Save(&f, &err), 100u);
    }
    CFile f;
    ASSERT_EQ(f.Open(path.string(), CFile::modeRead), 1);
    // Starting 20 bytes in leaves 80 bytes for Load to read.
    f.Seek(20, 0);
    CExtendBuffer in(16, CExtendBuffer::kHeap);
    int err = 0;
    // A count above 0x7FFFFFFF reads the rest of the file, not that many bytes.
    EXPECT_EQ(in.Load(&f, 0xFFFFFFFF, &err), 80u);
    EXPECT_EQ(Contents(in), std::vector<uint8_t>(data.begin() + 20, data.end()));
    f.Close();
    std::filesystem::remove(path);

    CFile missing;
    int cause = 0;
    // A path below a regular file cannot be opened, and the cause is reported. Load on that
    // unopened CFile then returns 0 and sets err to invalidFile.
    EXPECT_EQ(missing.Open((path / "none").string(), CFile::modeRead, &cause), 0);
    EXPECT_NE(cause, CFile::none);
    EXPECT_EQ(in.Load(&missing, 10, &err), 0u);
    EXPECT_EQ(err, CFile::invalidFile);
}

}  // namespace
