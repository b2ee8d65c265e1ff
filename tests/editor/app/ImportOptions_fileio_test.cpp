// The Import Options' logic without its window: records, rows and ticks, channel mode, the
// maximum, the offset, name cleaning and the singers of editor tracks.
#include <gtest/gtest.h>

#include "FileIOFixture.h"
#include "editor/app/ImportOptions.h"
#include "platform/MessageBox.h"

using namespace fileiotest;

namespace {

// Expects a parse result of 0 and returns the image, so it can be passed inline to the options
// constructor.
CMidiFileImage& Parse(CMidiFileImage& image, const std::vector<uint8_t>& bytes)
{
    EXPECT_EQ(image.Parse(bytes.data(), bytes.size()), 0);
    return image;
}

}  // namespace

TEST_F(FileIOTest, FortyTracksAreListedAsThirtyTwo)
{
    Smf smf(1);
    for (int t = 0; t < 40; ++t) {
        smf.Track().Meta(0, 0x03, "part " + std::to_string(t)).Note(0, 480, static_cast<uint8_t>(40 + t));
    }
    CMidiFileImage image;
    // With a maximum of 16, the ticked rows stop at 16 even though 32 tracks are listed.
    CImportOptions options(CImportOptions::kModeImport | CImportOptions::kModeOffset, Parse(image, smf.Bytes()), 16, *database);
    boxes.texts.clear();
    ASSERT_TRUE(options.Init());
    // Cutting to 32 tracks is reported by exactly one message box during Init.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "This file contains more than 32 tracks in total.\nReduced the number of tracks to 32.");
    EXPECT_EQ(options.GetRecords().size(), 32u);
    EXPECT_EQ(options.GetRows().size(), 32u);
    EXPECT_EQ(options.CountTicked(), 16);  // no more than the maximum
    EXPECT_EQ(options.GetTitle(), "Import Options");
    EXPECT_EQ(options.GetPrompt(), "Select tracks to import (max 16 tracks).");
    // Rows are labelled from 1, so row 31 shows the 32nd track.
    EXPECT_EQ(options.GetRows()[31].track, "MTrk 32");
    EXPECT_EQ(options.GetRows()[2].name, "part 2");
    EXPECT_EQ(options.GetRows()[2].notes, "1");
    EXPECT_EQ(options.GetRows()[2].singer, "Sakura");
}

TEST_F(FileIOTest, APlainTracksSingerIsTheOneItsFileNamesOrOfItsLyricsLanguage)
{
    // The fixture's singers: Sakura (Japanese 0/0), Alto (English 1/0), Bass (English 1/5).
    struct Case {
        const char* what;
        // Controller 32 is the bank select LSB and 0xC0 is a program change. -1 leaves the message
        // out.
        int bank, program;  // -1: no such message
        const char* lyric;
        const char* singer;
    };
    // A bank and program pick that exact singer. A bank alone picks program 0 of that bank. The
    // lyrics' language chooses the bank when none is given. A bank without singers, or no lyrics
    // at all, falls back to Sakura.
    const Case cases[] = {
        {"bank and program", 1, 5, "あ", "Bass"},
        {"bank alone", 1, -1, "あ", "Alto"},
        {"English lyrics", -1, -1, "sky", "Alto"},
        {"English lyrics and a program", -1, 5, "sky", "Bass"},
        {"Japanese lyrics", -1, -1, "そら", "Sakura"},
        {"no lyrics", -1, -1, nullptr, "Sakura"},
        {"a bank with no singer", 7, -1, "sky", "Sakura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Smf smf(1);
        // The first track stays empty; the messages below go to the second track, row 1.
        smf.Track();
        smf.Track();
        if (c.bank >= 0) smf.Message(0, 0xB0, 32, static_cast<uint8_t>(c.bank));
        if (c.program >= 0) smf.Message(0, 0xC0, static_cast<uint8_t>(c.program));
        if (c.lyric) smf.Lyric(0, c.lyric);
        smf.Note(0, 480, 60);
        CMidiFileImage image;
        CImportOptions options(CImportOptions::kModeOpen | CImportOptions::kModeOffset, Parse(image, smf.Bytes()), 16,
                               *database);
        ASSERT_TRUE(options.Init());
        ASSERT_EQ(options.GetRows().size(), 2u);
        EXPECT_EQ(options.GetRows()[1].singer, c.singer);
    }
}

TEST_F(FileIOTest, AFormatZeroFileSplitByChannel)
{
    Smf smf(0);
    smf.Track().Meta(0, 0x03, "All").Note(0, 480, 60, 100, 0).Note(0, 480, 62, 100, 3).Note(0, 480, 64, 100, 3);
    CMidiFileImage image;
    CImportOptions options(CImportOptions::kModeOpen | CImportOptions::kModeOffset, Parse(image, smf.Bytes()), 16, *database);
    // Init asks a question about the format-0 file; answering Yes puts the options into channel
    // mode. The previous handler is restored right after.
    cx::MessageBoxHandler previous = cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t) { return cx::IDYES; });
    const bool ok = options.Init();
    cx::SetMessageBoxHandler(previous);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(options.IsChannelMode());
    EXPECT_EQ(options.GetTitle(), "Open Options");
    ASSERT_EQ(options.GetRows().size(), 32u);
    EXPECT_EQ(options.GetRows()[3].track, "Ch. 4");
    EXPECT_EQ(options.GetRows()[3].notes, "2");
    // Channels without notes show a dash and start unticked. Channels 1 and 4, which have notes,
    // are ticked.
    EXPECT_EQ(options.GetRows()[5].notes, "-");
    EXPECT_EQ(options.CountTicked(), 2);
    EXPECT_TRUE(options.GetRows()[0].ticked && options.GetRows()[3].ticked);
    ASSERT_TRUE(options.OnOK());
    // OnOK turns the ticked rows into per-channel flags: channel 3 is set and channel 1 is not.
    EXPECT_EQ(options.GetChannelFlags()[3], 1);
    EXPECT_EQ(options.GetChannelFlags()[1], 0);
    // Opened that way: one track per ticked channel, named after the file's track.
    const std::vector<uint8_t> bytes = smf.Bytes();
    previous = cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t) { return cx::IDYES; });
    // Opening asks again, so Yes is installed again. One track is made per channel with notes, and
    // each takes the file track's name.
    std::unique_ptr<CSequence> song = io->OpenImage(bytes.data(), bytes.size());
    cx::SetMessageBoxHandler(previous);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->GetObjectCount(), 2);
    EXPECT_EQ(song->GetTailObject()->GetChannel(), 3);
    EXPECT_EQ(song->GetTailObject()->GetName(), "All");
}

TEST_F(FileIOTest, TheMaximumAndTheOffsetAreCheckedAtOK)
{
    Smf smf(1);
    smf.Track();  // a conductor track without notes
    for (int t = 0; t < 5; ++t) {
        smf.Track().Note(0, 480, 60);
    }
    CMidiFileImage image;
    CImportOptions options(CImportOptions::kModeImport | CImportOptions::kModeOffset, Parse(image, smf.Bytes()), 3, *database);
    ASSERT_TRUE(options.Init());
    EXPECT_FALSE(options.GetRows()[0].ticked);
    // A track without a name event is labelled from its position.
    EXPECT_EQ(options.GetRows()[0].name, "Track1");
    EXPECT_EQ(options.CountTicked(), 3);
    EXPECT_TRUE(options.GetRows()[3].ticked);
    EXPECT_FALSE(options.GetRows()[4].ticked);
    struct Case {
        const char* what;
        int tick;  // a row ticked first, -1 none
        std::string offset;
        std::string message;
        int result;  // the offset after OK, -1 refused
    };
    const Case cases[] = {
        {"a fourth track", 4, "0", "You tried to use more than 16 tracks in total.\nPlease reduce the number of tracks.", -1},
        {"digits followed by a letter", -1, "12a", "Invalid offset.", -1},
        {"999 measures", -1, "999", "Invalid offset.", -1},
        {"an empty offset", -1, "", "", 0},
        {"998 measures", -1, "998", "", 998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh set of options over the same parsed image.
        CImportOptions o(CImportOptions::kModeImport | CImportOptions::kModeOffset, image, 3, *database);
        ASSERT_TRUE(o.Init());
        if (c.tick >= 0) {
            o.SetTicked(c.tick, true);
        }
        o.SetOffsetText(c.offset);
        boxes.texts.clear();
        // Only an accepted case leaves no message. A refusal by invalid offset also resets the
        // offset text to 0.
        EXPECT_EQ(o.OnOK(), c.result >= 0);
        EXPECT_EQ(boxes.texts.empty() ? "" : boxes.texts.back(), c.message);
        if (c.result >= 0) {
            EXPECT_EQ(o.GetOffset(), c.result);
            EXPECT_EQ(o.GetRecords()[5].notTicked, 1);
            EXPECT_EQ(o.GetRecords()[1].notTicked, 0);
        } else if (c.message == "Invalid offset.") {
            EXPECT_EQ(o.GetOffsetText(), "0");
        }
    }
    // Unticking all six rows makes OnOK refuse with its own message.
    for (int r = 0; r < 6; ++r) {
        options.SetTicked(r, false);
    }
    boxes.texts.clear();
    EXPECT_FALSE(options.OnOK());
    EXPECT_EQ(boxes.texts.back(), "No track selected !");
    options.SetOffsetText("997");
    // Stepping clamps the offset to the 0 to 998 range: 997 + 5 gives 998, and -2000 gives 0.
    options.StepOffset(5);
    EXPECT_EQ(options.GetOffsetText(), "998");
    options.StepOffset(-2000);
    EXPECT_EQ(options.GetOffsetText(), "0");
}

TEST_F(FileIOTest, EditorTracksBringTheirSingersAndVersions)
{
    // Builds a two-track file whose second track holds a text block carrying the given version
    // string and a singer set by language and program.
    auto editorFile = [](const std::string& version, int language, int program) {
        Smf smf(1);
        smf.Track();
        smf.Track().Meta(0, 0x03, "Lead").Text(0, "KX:0000:[Common]\nVersion=" + version +
                                                      "\n[EventList]\n0=ID#0000\n5=EOS\n[ID#0000]\nType=Singer\n"
                                                      "IconHandle=h#0000\n[h#0000]\nLanguage=" +
                                                      std::to_string(language) + "\nProgram=" + std::to_string(program) + "\n");
        return smf.Bytes();
    };
    {
        CMidiFileImage image;
        // kModeNoOffset disables the offset box and leaves its text empty.
        CImportOptions options(CImportOptions::kModeImport | CImportOptions::kModeNoOffset,
                               Parse(image, editorFile("QBK202", 1, 5)), 16, *database);
        ASSERT_TRUE(options.Init());
        EXPECT_EQ(options.GetRows()[1].remarks, "CANTORIX");
        EXPECT_EQ(options.GetRows()[1].singer, "Bass");
        EXPECT_FALSE(options.IsOffsetEnabled());
        EXPECT_EQ(options.GetOffsetText(), "");
    }
    {
        // A singer the list does not have: the language's lowest program, and one message.
        CMidiFileImage image;
        // Program 9 is not in the singer list, so the language's lowest program, Alto, is used.
        // The record is flagged, and one message covers the substitution.
        CImportOptions options(CImportOptions::kModeImport, Parse(image, editorFile("QBK202", 1, 9)), 16, *database);
        boxes.texts.clear();
        ASSERT_TRUE(options.Init());
        EXPECT_EQ(options.GetRecords()[1].singerSubstituted, 1);
        EXPECT_EQ(options.GetRows()[1].singer, "Alto");
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "Some singer(s) specified in the file are not found in the singer list.\nThe singers are set to the default.");
    }
    {
        // An older version cannot be imported, but opens.
        const std::vector<uint8_t> bytes = editorFile("QBK101", 0, 0);
        CMidiFileImage image;
        CImportOptions options(CImportOptions::kModeImport, Parse(image, bytes), 16, *database);
        boxes.texts.clear();
        // Import refuses this version in Init with one message, yet OpenImage reads the same bytes
        // and reports version 101.
        EXPECT_FALSE(options.Init());
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "Cannot import Cantorix Midi file of Version 1.0.\nTo import the file, you should \"open\" it, "
                                  "save it again, and then import it.");
        std::unique_ptr<CSequence> song = io->OpenImage(bytes.data(), bytes.size());
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(io->GetVersion(), 101);
    }
}

TEST(ImportOptionsNames, NamesAreCleanedAndCut)
{
    struct Case {
        const char* what;
        std::string raw;
        std::string clean;
    };
    // Names keep printable text and drop control bytes and any lead byte without a valid trail.
    // They are cut to 31 bytes, and a character that would cross the limit is dropped whole.
    // Thirty x's plus the three-byte UTF-8 あ come to 33 bytes, and plus the two-byte pair to 32,
    // so both lose their last character.
    const Case cases[] = {
        {"printable ASCII", "Lead Vox 1", "Lead Vox 1"},
        {"control bytes dropped", "a\tb\x01" "c\x7F", "abc"},
        {"half-width katakana", "\xB1\xB2", "ｱｲ"},
        {"a Shift_JIS pair", "\x82\xA0", "あ"},
        {"a lead byte without its trail", "a\x82\x10" "b", "ab"},
        {"UTF-8 kept", "歌声 track", "歌声 track"},
        {"cut at 31 bytes", std::string(40, 'x'), std::string(31, 'x')},
        {"UTF-8 cut at a character", std::string(30, 'x') + "あ", std::string(30, 'x')},
        {"a pair that would not fit", std::string(30, 'x') + "\x82\xA0", std::string(30, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CImportOptions::CleanName(c.raw), c.clean);
    }
}
