// The demo song kept in examples/ as a sequence MIDI file is what the converter makes of the
// demo Standard MIDI File, with singers named as the synthetic singers of an installed system.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileIOFixture.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "tools/cxdemoseq/DemoSong.h"

using namespace fileiotest;

namespace {

const std::filesystem::path kExamples = CX_EXAMPLES_DIR;

}  // namespace

TEST_F(FileIOTest, TheKeptDemoSongIsWhatTheConverterMakes)
{
    const std::filesystem::path source = kExamples / "twinkle.mid";
    const std::filesystem::path kept = kExamples / "twinkle-sequence.mid";
    ASSERT_TRUE(std::filesystem::exists(source));
    ASSERT_TRUE(std::filesystem::exists(kept));
    // The synthetic singers as the installer registers them: Japanese at 0/0, English at 1/0,
    // under their voices' names.
    Write("fakeqpl/state.txt", "V\t0\t0\tCantorix Japanese\nV\t1\t0\tCantorix English\n");
    database = Open();
    const std::string out = (Root() / "demo.mid").string();
    std::string error;
    ASSERT_EQ(ConvertDemoSong(source.string(), out, *database, error), 0) << error;
    EXPECT_EQ(ReadBytes(out), ReadBytes(kept.string()));
    // It opens as the editor's own file: two singing tracks, Japanese and English.
    io = NewFileIO();
    std::unique_ptr<CSequence> song = io->OpenFile(kept.string());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(io->GetFileKind(), 0);
    ASSERT_EQ(song->GetObjectCount(), 2);
    EXPECT_EQ(song->GetHeadObject()->GetInitialLanguage(), 0);
    EXPECT_EQ(song->GetTailObject()->GetInitialLanguage(), 1);
    CCsqEventAnote note;
    note.Attach(song->GetTailObject());
    note.SeekToBegin();
    ASSERT_EQ(note.GetNext(), kEventNote);
    const CLyricObject* lyric = song->GetTailObject()->LookupLyricObject(note.GetLyricHandle());
    ASSERT_NE(lyric, nullptr);
    EXPECT_FALSE(lyric->GetElementAt(0)->GetPhonemeString().empty());
}
