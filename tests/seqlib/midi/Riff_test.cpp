// Chunk files: sizes counted into every enclosing chunk, reading the children of one chunk,
// and chunks that claim more than their parent or the file holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/midi/Riff.h"
#include "seqlib/model/ExtendBuffer.h"

namespace {

// FourCC codes that the tests compare with CHUNK_INFO::id and CHUNK_INFO::form, next to kRiff and
// kList from the library header.
constexpr uint32_t kWave = MakeFourCC("WAVE");
constexpr uint32_t kFmt = MakeFourCC("fmt ");
constexpr uint32_t kData = MakeFourCC("data");

class RiffTest : public cxtest::TestMachineRoot {
protected:
    // Every test in this fixture writes and reads its wave file at this one path under Root().
    std::string Path() const { return (Root() / "file.wav").string(); }
    // A RIFF WAVE with fmt (16 bytes) and data (n bytes), a LIST between them.
    void WriteWave(uint32_t n)
    {
        // Each CreateChunk opens a chunk inside the innermost open one, and each CloseChunk ends
        // the innermost. The seven CloseChunk calls below therefore close fmt, INAM, LIST, data
        // and RIFF in that nesting order.
        CxRiff r;
        ASSERT_EQ(r.Open(Path(), CFile::modeCreate | CFile::modeReadWrite), 1);
        ASSERT_EQ(r.CreateChunk(kRiff, kWave), 1);
        ASSERT_EQ(r.CreateChunk(kFmt, 0), 1);
        // Sixteen bytes of value 7 give fmt a known body size of 16, which the size sum in the
        // first test relies on.
        std::vector<uint8_t> fmt(16, 7);
        ASSERT_EQ(r.AddData(fmt.data(), 16), 1);
        ASSERT_EQ(r.CloseChunk(), 1);
        // A LIST with form INFO holding one INAM child, so the reader has a form chunk nested
        // inside the RIFF to step over or enter.
        ASSERT_EQ(r.CreateChunk(kList, MakeFourCC("INFO")), 1);
        ASSERT_EQ(r.CreateChunk(MakeFourCC("INAM"), 0), 1);
        ASSERT_EQ(r.AddData("song", 4), 1);
        ASSERT_EQ(r.CloseChunk(), 1);
        ASSERT_EQ(r.CloseChunk(), 1);
        ASSERT_EQ(r.CreateChunk(kData, 0), 1);
        std::vector<uint8_t> data(n, 1);
        // The data body goes in as two halves with an empty write between them, so the size
        // counted is n either way: for n = 100 that is 50 + 0 + 50.
        ASSERT_EQ(r.AddData(data.data(), n / 2), 1);
        ASSERT_EQ(r.AddData(data.data(), 0), 1);
        ASSERT_EQ(r.AddData(data.data(), n - n / 2), 1);
        ASSERT_EQ(r.CloseChunk(), 1);
        ASSERT_EQ(r.CloseChunk(), 1);
        EXPECT_EQ(r.AddData(data.data(), 1), 0);  // nothing open any more
    }
};

// The file from WriteWave is read back: first the top-level RIFF, then its children in order, then
// entry into the data and LIST chunks by id.
TEST_F(RiffTest, SizesCountIntoEveryEnclosingChunk)
{
    WriteWave(100);
    CxRiff r;
    ASSERT_EQ(r.Open(Path(), CFile::modeRead), 1);
    CHUNK_INFO riff{};
    // Before any Descend the reader is at file level, so the first chunk it finds is the RIFF
    // header itself.
    ASSERT_EQ(r.FindFirstChunk(&riff), 1);
    EXPECT_EQ(riff.id, kRiff);
    EXPECT_EQ(riff.form, kWave);
    // 4 (form) + 24 (fmt) + 24 (LIST INFO with INAM) + 8 + 100 (data); stored without the form
    EXPECT_EQ(riff.size + 4, 4u + 24 + 24 + 8 + 100);
    // Descend enters the RIFF WAVE chunk, so FindFirstChunk and FindNextChunk then walk its
    // children instead of the top level.
    ASSERT_EQ(r.Descend(&riff, kRiff, kWave), 1);
    std::vector<uint32_t> ids;
    CHUNK_INFO c{};
    // The walk stays at one level: LIST shows up as a single entry and its INAM child is not
    // listed. The loop ends when FindNextChunk returns 0 after data.
    for (int ok = r.FindFirstChunk(&c); ok; ok = r.FindNextChunk(&c)) {
        ids.push_back(c.id);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{kFmt, kList, kData}));
    CHUNK_INFO data{};
    // Descend looks up data by id among the RIFF's children and leaves the reader at the start of
    // its body, so the next Read returns the first data byte, which WriteWave filled with 1.
    ASSERT_EQ(r.Descend(&data, kData, 0), 1);
    EXPECT_EQ(data.size, 100u);
    uint8_t byte = 0;
    EXPECT_EQ(r.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 1);
    // Ascend returns to the RIFF level, where Descend can find the LIST sibling even though it
    // lies before data.
    ASSERT_EQ(r.Ascend(), 1);
    CHUNK_INFO list{};
    ASSERT_EQ(r.Descend(&list, kList, MakeFourCC("INFO")), 1);
    CHUNK_INFO inam{};
    ASSERT_EQ(r.FindFirstChunk(&inam), 1);
    EXPECT_EQ(inam.size, 4u);
    EXPECT_EQ(r.FindNextChunk(&inam), 0);  // the LIST holds nothing more
    EXPECT_EQ(r.Descend(&inam, kFmt, 0), 0);  // fmt is not inside the LIST
}

// Hand-made images in memory. For each one the test records whether the top chunk header can be
// read, whether the RIFF WAVE can be entered, and whether a chunk follows the first one.
TEST_F(RiffTest, ChunksThatClaimTooMuch)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int firstOk;
        int descendOk;
        int nextOk;
    };
    // RIFF sizes are stored little-endian: le(14) gives the bytes 14, 0, 0, 0.
    auto le = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F'};
    const std::vector<uint8_t> wave = {'W', 'A', 'V', 'E'};
    // In the size-past-the-file case the header reads but Descend is refused, because 1000 exceeds
    // the 16 bytes after it. In the well-formed case, 14 = 4 (form) + 8 (data header) + 2 (body).
    // nextOk is 0 there because the RIFF is the only top-level chunk.
    const std::vector<Case> cases = {
        {"size past the file", cat({riff, le(1000), wave, {'d', 'a', 't', 'a'}, le(2)}), 1, 0, 0},
        {"form chunk too small for its form", cat({riff, le(2), wave}), 0, 0, 0},
        {"header cut short", {'R', 'I', 'F'}, 0, 0, 0},
        {"well formed", cat({riff, le(14), wave, {'d', 'a', 't', 'a'}, le(2), {1, 2}}), 1, 1, 0},
    };
    for (const Case& c : cases) {
        CFile mem;
        ASSERT_EQ(mem.OpenMemory(c.bytes.data(), c.bytes.size()), 1);
        // The reader works on the caller's memory CFile rather than opening a path.
        CxRiff r(&mem);
        CHUNK_INFO info{};
        EXPECT_EQ(r.FindFirstChunk(&info), c.firstOk) << c.name;
        EXPECT_EQ(r.Descend(&info, kRiff, kWave), c.descendOk) << c.name;
        CHUNK_INFO first{};
        // Rereading the header at offset 0 into a fresh CHUNK_INFO makes FindNextChunk step from
        // the top-level chunk, whatever the Descend above did to the reader. It is only tried
        // where the first header could be read.
        if (c.firstOk && r.ReadCkHeadAt(0, &first)) {
            EXPECT_EQ(r.FindNextChunk(&first), c.nextOk) << c.name;
        }
    }
    // A child larger than its parent is not entered either.
    const auto nested = cat({riff, le(16), wave, {'L', 'I', 'S', 'T'}, le(500), {'I', 'N', 'F', 'O'}});
    CFile mem;
    ASSERT_EQ(mem.OpenMemory(nested.data(), nested.size()), 1);
    CxRiff r(&mem);
    CHUNK_INFO info{};
    ASSERT_EQ(r.Descend(&info, kRiff, kWave), 1);
    EXPECT_EQ(r.Descend(&info, kList, MakeFourCC("INFO")), 0);
}

// The message box handler is swapped for one that records the text and answers IDOK. The old
// handler is put back before the checks, so a failing assertion cannot leave it installed.
TEST_F(RiffTest, ErrorsAreKeptAndShownOnce)
{
    std::vector<std::string> shown;
    auto old = cx::SetMessageBoxHandler([&](const std::string& text, const std::string&, uint32_t) {
        shown.push_back(text);
        return cx::IDOK;
    });
    CxRiff r;
    // The directory "none" is never created under Root(), so opening for reading fails and the
    // reader keeps an error code.
    EXPECT_EQ(r.Open((Root() / "none" / "x.wav").string(), CFile::modeRead), 0);
    EXPECT_NE(r.GetError(0), 0);
    r.ErrorMessageBox();
    // The second call shows nothing: the first one cleared the kept error, which is why
    // GetError(0) reads 0 afterwards.
    r.ErrorMessageBox();
    cx::SetMessageBoxHandler(old);
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 checks only for a prefix, so the message has to start with this text.
    EXPECT_EQ(shown[0].rfind("'Riff' error ! : ", 0), 0u);
    EXPECT_EQ(r.GetError(0), 0);
    EXPECT_EQ(r.Close(), 0);  // nothing owned
}

// A data chunk is filled from a 40-byte buffer, then from 9000 bytes of a 10000-byte file at
// offset 100, then from a request for 5000 bytes at offset 9000 that can only get 1000. The size
// read back is 40 + 9000 + 1000 = 10040.
TEST_F(RiffTest, BufferAndFileCopiesCountLikeData)
{
    CExtendBuffer buffer(16, CExtendBuffer::kHeap);
    std::vector<uint8_t> bytes(40, 9);
    buffer.Append(bytes.data(), 40);
    const auto srcPath = (Root() / "src.bin").string();
    {
        CFile src;
        ASSERT_EQ(src.Open(srcPath, CFile::modeCreate | CFile::modeWrite), 1);
        std::vector<uint8_t> big(10000, 3);
        ASSERT_EQ(src.Write(big.data(), 10000), 1);
    }
    CFile src;
    ASSERT_EQ(src.Open(srcPath, CFile::modeRead), 1);
    {
        CxRiff r;
        ASSERT_EQ(r.Open(Path(), CFile::modeCreate | CFile::modeReadWrite), 1);
        ASSERT_EQ(r.CreateChunk(kRiff, kWave), 1);
        ASSERT_EQ(r.CreateChunk(kData, 0), 1);
        EXPECT_EQ(r.AddData(buffer), 1);
        EXPECT_EQ(r.AddData(src, 100, 9000), 1);
        EXPECT_EQ(r.AddData(src, 9000, 5000), 0);  // the source runs short: what was there counts
        ASSERT_EQ(r.CloseChunk(), 1);
        ASSERT_EQ(r.CloseChunk(), 1);
    }
    CxRiff r;
    ASSERT_EQ(r.Open(Path(), CFile::modeRead), 1);
    CHUNK_INFO info{};
    ASSERT_EQ(r.Descend(&info, kRiff, kWave), 1);
    ASSERT_EQ(r.Descend(&info, kData, 0), 1);
    EXPECT_EQ(info.size, 40u + 9000 + 1000);
}

}  // namespace
