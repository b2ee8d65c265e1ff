// The file object: saving and reopening whole songs, block files, the text block's sections,
// joining pieces, classifying files and converting plain Standard MIDI Files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileIOFixture.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/midi/MidiSequence.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/TypedFile.h"

using namespace fileiotest;

namespace {

// A flat copy of one note for comparisons. The lyric and phoneme strings join a lyric object's
// elements with "|", so two elements "me" and "la" give "me|la".
struct NoteView {
    uint32_t clock, length, key;
    std::string lyric;
    std::string phonemes;
};

// Walks the track's events from the start and stops at the first event that is not a note. A note
// with no lyric object gets empty lyric and phoneme strings.
std::vector<NoteView> Notes(CSequenceObject* track)
{
    std::vector<NoteView> out;
    CCsqEventAnote view;
    view.Attach(track);
    view.SeekToBegin();
    while (view.GetNext() == kEventNote) {
        NoteView n{view.GetPosition(), view.GetNoteLength(), view.GetNoteNumber(), {}, {}};
        if (const CLyricObject* lyric = track->LookupLyricObject(view.GetLyricHandle())) {
            for (int i = 0; i < lyric->GetElementCount(); ++i) {
                n.lyric += (i ? "|" : "") + lyric->GetElementAt(i)->GetLyricString();
                n.phonemes += (i ? "|" : "") + lyric->GetElementAt(i)->GetPhonemeString();
            }
        }
        out.push_back(n);
    }
    return out;
}

// Steps index + 1 times from the head. An index past the end gives the last track reached, not
// null; nullptr comes back only for an empty sequence.
CSequenceObject* TrackAt(CSequence* sequence, int index)
{
    TrackPosition pos = sequence->GetHeadObjectPosition();
    CSequenceObject* track = nullptr;
    for (int i = 0; i <= index && pos; ++i) {
        track = sequence->GetNextObject(pos);
    }
    return track;
}

}  // namespace

TEST_F(FileIOTest, ARichSongSavedAndReopenedIsTheSameSong)
{
    // The pre-measure is set before saving; after reopening, the master track must report it, as
    // checked further down.
    system.preMeasure = 4;
    std::unique_ptr<CSequence> song = RichSong();
    const std::string path = (Root() / "rich.mid").string();
    ASSERT_EQ(io->SaveFile(path, song.get(), SaveOptions()), 1);
    // A fresh reader, so the warning, file kind and version checked below come from this open
    // alone and not from the writer's state.
    auto reader = NewFileIO();
    std::unique_ptr<CSequence> back = reader->OpenFile(path);
    ASSERT_NE(back, nullptr) << (reader->GetMessages().empty() ? "" : reader->GetMessages().back());
    EXPECT_EQ(reader->GetWarning(), 0);
    // The editor's own file reads as kind 0; a plain file converted further down reads as kind 1.
    EXPECT_EQ(reader->GetFileKind(), 0);
    EXPECT_EQ(reader->GetVersion(), 202);
    EXPECT_TRUE(reader->GetMessages().empty());
    ASSERT_EQ(back->GetObjectCount(), 16);
    const std::string before = Describe(song.get());
    // FirstDifference returns an empty string when the two descriptions match, and otherwise the
    // first place where they differ, for the failure output.
    EXPECT_EQ(FirstDifference(before, Describe(back.get())), "");
    // The reader's own view, not only the writer's: names, mixer, lyrics and phonemes.
    CMasterTrack* m = back->GetMasterTrack();
    EXPECT_EQ(m->GetMasterAmplitude(), -30);
    EXPECT_EQ(m->GetMasterPanpot(), 12);
    EXPECT_EQ(m->GetOutputMode(), 2);
    EXPECT_EQ(m->GetTracks(), 16);
    EXPECT_EQ(m->GetAmplitude(15), -150);
    EXPECT_EQ(m->GetSolo(10), 1);
    EXPECT_EQ(m->GetPreMeasure(), 4);
    EXPECT_EQ(TrackAt(back.get(), 0)->GetName(), "うた 0");
    EXPECT_EQ(TrackAt(back.get(), 3)->GetPlayMode(), 1);
    EXPECT_EQ(TrackAt(back.get(), 9)->GetPlayMode(), -1);
    EXPECT_EQ(TrackAt(back.get(), 1)->GetInitialLanguage(), 1);
    const std::vector<NoteView> a = Notes(TrackAt(song.get(), 1)), b = Notes(TrackAt(back.get(), 1));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].clock, a[i].clock);
        EXPECT_EQ(b[i].lyric, a[i].lyric);
        EXPECT_EQ(b[i].phonemes, a[i].phonemes);
    }
    // The second note of track 1 keeps its phoneme string exactly.
    EXPECT_EQ(b[1].phonemes, "l V v");
    // Saved again, the file is the same bytes.
    const std::string again = (Root() / "again.mid").string();
    ASSERT_EQ(reader->SaveFile(again, back.get(), SaveOptions()), 1);
    // Reading loses nothing the writer writes: the file saved from the reopened song has the
    // original's bytes.
    EXPECT_EQ(ReadBytes(again), ReadBytes(path));
}

TEST_F(FileIOTest, ABlockFileOfThreeTracksReopensAsThreeTracks)
{
    std::unique_ptr<CSequence> song = RichSong({3, 6, true});
    const std::string path = (Root() / "three.qbk").string();
    ASSERT_EQ(io->SaveBlockFile(path, song.get()), 1);
    std::vector<std::unique_ptr<CSequenceObject>> tracks = io->LoadBlockFile(path);
    ASSERT_EQ(tracks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(io->FormatTrackText(tracks[i].get(), nullptr), io->FormatTrackText(TrackAt(song.get(), i), nullptr));
        // The saved tracks sing languages 0, 1, 0 in turn, by index modulo 2, and the block file
        // keeps each one's initial language.
        EXPECT_EQ(tracks[i]->GetInitialLanguage(), i % 2);
    }
    // The file form: no [Master] or [Mixer], "key = value" lines.
    std::ifstream in(path);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("[Master]"), std::string::npos);
    // The block file puts spaces around "=" and ends lines with CRLF.
    EXPECT_NE(all.find("Version = QBK202\r\n"), std::string::npos);
    // A block file of one track reads back as that track.
    std::unique_ptr<CSequence> one = RichSong({1, 3, false});
    ASSERT_EQ(io->SaveBlockFile(path, one.get()), 1);
    tracks = io->LoadBlockFile(path);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(io->FormatTrackText(tracks[0].get(), nullptr), io->FormatTrackText(one->GetHeadObject(), nullptr));
    // The version read from "QBK202" is 202.
    EXPECT_EQ(io->GetVersion(), 202);
    // A block without a name takes the file's title; a damaged block is left out with its
    // message, the others are read.
    const std::string named = WriteFile("folder.v2/Verse.qbk", std::string("[Common]\r\nVersion = QBK202\r\n[EventList]\r\n"
                                                                         "9 = EOS\r\n[Common]\r\nVersion = QBK202\r\n"
                                                                         "Name = broken\r\n[EventList]\r\n9 = EOS\r\n"
                                                                         "3 = ID#0000\r\n"));
    boxes.texts.clear();
    tracks = io->LoadBlockFile(named);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->GetName(), "Verse");
    // The length comes from the position of EOS, 9.
    EXPECT_EQ(tracks[0]->GetLength(), 9u);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "broken\n\nInvalid CANTORIX MIDI file !");
}

TEST_F(FileIOTest, TheTextBlockWritesEverySectionInOrder)
{
    std::unique_ptr<CSequence> song = RichSong({1, 3, true});
    CSequenceObject* track = song->GetHeadObject();
    system.preMeasure = 2;
    CxTypedFile text;
    // Writes the track together with the master track. The master's pre-measure of 2 is taken from
    // the settings when the text is written.
    io->WriteTrackTextWithMaster(text, track, song->GetMasterTrack());
    std::vector<std::string> names;
    CxSectionMap& sections = text.GetSectionMap();
    std::string name;
    CxEntryMap* map = nullptr;
    for (SectionPosition p = sections.GetStartPosition(); p;) {
        sections.GetNextAssoc(p, name, map);
        names.push_back(name);
    }
    // The first five sections come in a fixed order: common data, master, mixer, event list, then
    // the first event's section.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(names[0], "Common");
    EXPECT_EQ(names[1], "Master");
    EXPECT_EQ(names[2], "Mixer");
    EXPECT_EQ(names[3], "EventList");
    EXPECT_EQ(names[4], "ID#0000");
    EXPECT_EQ(text.ReadAt("Master", "PreMeasure", nullptr), "2");
    EXPECT_EQ(text.ReadAt("Common", "Color", nullptr), "48,32,16");
    EXPECT_EQ(text.ReadAt("ID#0000", "Type", nullptr), "Singer");
    EXPECT_EQ(text.ReadAt("ID#0001", "Type", nullptr), "Anote");
    // Handles are numbered in the order the note refers to them: head 1, lyric 2, vibrato 3.
    // Handle 0 belongs to the singer, whose section holds the Language key.
    EXPECT_EQ(text.ReadAt("ID#0001", "NoteHeadHandle", nullptr), "h#0001");
    EXPECT_EQ(text.ReadAt("ID#0001", "LyricHandle", nullptr), "h#0002");
    EXPECT_EQ(text.ReadAt("ID#0001", "VibratoHandle", nullptr), "h#0003");
    EXPECT_EQ(text.ReadAt("ID#0001", "VibratoDelay", nullptr), "120");
    EXPECT_EQ(text.ReadAt("h#0001", "IconID", nullptr), CIconObject::IconIDToText(userAttack));
    EXPECT_EQ(text.ReadAt("h#0000", "Language", nullptr), "0");
    EXPECT_EQ(text.ReadAt("EventList", "0", nullptr), "ID#0000");
    // Two events at one position share one entry.
    EXPECT_EQ(text.ReadAt("EventList", "7680", nullptr), "ID#0001");
    // Events at one position share one event-list entry, with their ids comma-separated in
    // ascending order.
    EXPECT_EQ(text.ReadAt("EventList", "8160", nullptr), "ID#0002,ID#0003,ID#0004,ID#0005");
    EXPECT_EQ(track->GetLength(), 9120u);  // the crescendo reaches furthest
    // EOS stands at the track's length, 9120, where the crescendo ends.
    EXPECT_EQ(text.ReadAt("EventList", "9120", nullptr), "EOS");
    EXPECT_EQ(text.ReadAt("Mixer", "Tracks", nullptr), "1");
    EXPECT_EQ(text.ReadAt("Mixer", "Feder0", nullptr), "0");
    EXPECT_EQ(text.ReadAt("PortamentoTimingBPList", "9617", nullptr), "47");
    EXPECT_EQ(text.ReadAt("PitchBendBPList", "7680", nullptr), "-1200");
}

TEST_F(FileIOTest, TheTextBlockReaderKeepsItsDefaultsAndReadsHexadecimal)
{
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        uint32_t color;
        int playMode;
        uint32_t length;
        int events;
    };
    // Defaults when a key is missing: name empty, colour 0xC0C0C0, play mode 1, length 0 without
    // EOS. Without Version the [Common] keys are ignored, but the event list is still read, so the
    // length is 5. The colour components are taken modulo 256 and packed with the first in the low
    // byte: 257 → 1, 2, 300 → 44 (0x2C), giving 0x2C0201. Hexadecimal: $20 gives a length of 32
    // and $3c is note 60. An unknown Type and a non-dynamics icon add no event but keep the EOS
    // length of 9.
    const Case cases[] = {
        {"an empty track", "[Common]\nVersion=QBK202\nName=a\n[EventList]\n1=EOS\n", "a", 0xC0C0C0, 1, 1, 0},
        {"no Version: [Common] skipped", "[Common]\nName=b\nColor=1,2,3\nPlayMode=0\n[EventList]\n5=EOS\n", "", 0xC0C0C0,
         1, 5, 0},
        {"colours modulo 256", "[Common]\nVersion=QBK202\nColor=257,2,300\nPlayMode=-1\n", "", 0x2C0201, -1, 0, 0},
        {"hexadecimal positions and lengths",
         "[Common]\nVersion=QBK202\n[EventList]\n$10=ID#0000\n$20=EOS\n[ID#0000]\nType=Anote\nLength=$20\nNote#=$3c\n", "",
         0xC0C0C0, 1, 32, 1},
        {"an unknown type is passed over",
         "[Common]\nVersion=QBK202\n[EventList]\n0=ID#0000\n9=EOS\n[ID#0000]\nType=Other\n", "", 0xC0C0C0, 1, 9, 0},
        {"a non-dynamics icon event is dropped",
         "[Common]\nVersion=QBK202\n[EventList]\n0=ID#0000\n9=EOS\n[ID#0000]\nType=Aicon\nIconHandle=h#0000\n"
         "[h#0000]\nIconID=$01010001\nIDS=soft\n",
         "", 0xC0C0C0, 1, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CxTypedFile text;
        text.Load(c.text.data(), c.text.size(), 0);
        std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
        // Every one of these texts reads successfully (return 1), even when its content is
        // dropped.
        EXPECT_EQ(io->ReadTrackText(text, track.get()), 1);
        EXPECT_EQ(track->GetName(), c.name);
        EXPECT_EQ(track->GetColor(), c.color);
        EXPECT_EQ(track->GetPlayMode(), c.playMode);
        EXPECT_EQ(track->GetLength(), c.length);
        EXPECT_EQ(static_cast<int>(track->GetEventBuffer()->GetEntryCount()), c.events);
    }
}

TEST_F(FileIOTest, MasterAndMixerSectionsAreReadWithinTheirLimits)
{
    struct Case {
        std::string text;
        int preMeasure;  // of the master track and the application
        int tracks;
    };
    system.storedPreMeasure = 3;
    // PreMeasure -1 is refused, and 3 from storedPreMeasure is used instead, as it is when
    // [Master] has no PreMeasure. 6 is taken as given. Tracks=4000 is held to 16 and -5 to 0. A
    // [Mixer] section without Tracks gives 1.
    const Case cases[] = {
        {"[Master]\nPreMeasure=-1\n[Mixer]\nTracks=2\nFeder1=-40\n", 3, 2},
        {"[Master]\nPreMeasure=6\n[Mixer]\n", 6, 1},
        {"[Mixer]\nTracks=4000\nFeder15=-7\nFeder16=-8\n", 3, 16},
        {"[Mixer]\nTracks=-5\n", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CxTypedFile text;
        const std::string all = "[Common]\nVersion=QBK202\n" + c.text;
        text.Load(all.data(), all.size(), 0);
        CMasterTrack master;
        master.Create();
        std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
        // The application's pre-measure is set to 9 before each read, so the expected value proves
        // the read wrote it.
        system.preMeasure = 9;
        io->ReadTrackTextWithMaster(text, track.get(), &master);
        EXPECT_EQ(master.GetPreMeasure(), c.preMeasure);
        EXPECT_EQ(system.preMeasure, c.preMeasure);
        EXPECT_EQ(master.GetTracks(), c.tracks);
    }
}

TEST_F(FileIOTest, MixerSlotsMoveUpAndDropPastSixteen)
{
    CMasterTrack master;
    master.Create();
    master.SetTracks(16);
    for (int i = 0; i < 16; ++i) {
        // Slot i is given amplitude i, so each slot's shift after an insert shows in its
        // amplitude.
        master.SetAmplitude(i, i);
    }
    CxTypedFile text;
    const std::string t = "[Mixer]\nFeder3=-99\nPanpot3=5\nMute3=1\n";
    text.Load(t.data(), t.size(), 0);
    // Copies the text's slot 3 into new slot 1. Slot 0 stays; the old slots 1 to 14 move up one
    // place, so the old slot 1 (amplitude 1) is now at 2 and the old slot 14 at 15. The old slot
    // 15 drops out, and the count stays 16.
    ASSERT_EQ(io->InsertMixerSlotFromText(text, &master, 3, 1), 1);
    EXPECT_EQ(master.GetAmplitude(0), 0);
    EXPECT_EQ(master.GetAmplitude(1), -99);
    EXPECT_EQ(master.GetPanpot(1), 5);
    EXPECT_EQ(master.GetMute(1), 1);
    // Solo is not in the text, so the inserted slot's solo is 0.
    EXPECT_EQ(master.GetSolo(1), 0);
    EXPECT_EQ(master.GetAmplitude(2), 1);
    EXPECT_EQ(master.GetAmplitude(15), 14);
    EXPECT_EQ(master.GetTracks(), 16);
    // A default slot at 0 pushes everything up again, so the slot with -99 moves from 1 to 2.
    ASSERT_EQ(CSequenceFileIO::InsertDefaultMixerSlot(&master, 0), 1);
    EXPECT_EQ(master.GetAmplitude(0), 0);
    EXPECT_EQ(master.GetAmplitude(2), -99);
    // Index 16 lies past the last slot, and nothing is inserted.
    EXPECT_EQ(CSequenceFileIO::InsertDefaultMixerSlot(&master, 16), 0);
}

TEST_F(FileIOTest, AMissingObjectLeavesOnlyItsOwnSectionEmpty)
{
    std::unique_ptr<CSequence> song = RichSong({1, 4, true});
    CSequenceObject* track = song->GetHeadObject();
    // The first note's head icon goes missing behind the record's back.
    CCsqEventAnote view;
    view.Attach(track);
    view.SeekToBegin();
    ASSERT_EQ(view.GetNext(), kEventNote);
    // The icon is detached from the track while the note's event still holds its handle.
    ASSERT_EQ(track->DetachIconObject(view.GetNoteHeadIconHandle(), 1), 1);
    CxTypedFile text;
    io->WriteTrackText(text, track);
    // The missing icon's section is created but left with no entries.
    EXPECT_EQ(text.GetEntryMap("h#0001")->GetCount(), 0);
    // Every later object is still written.
    EXPECT_NE(text.ReadAt("h#0002", "L0", nullptr), "");
    EXPECT_EQ(text.ReadAt("h#0003", "IDS", nullptr), "wide");
    std::unique_ptr<CSequenceObject> back(CSequence::CreateObject());
    // The text still reads back with all four notes, the last one's lyric intact.
    ASSERT_EQ(io->ReadTrackText(text, back.get()), 1);
    std::vector<NoteView> notes = Notes(back.get());
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[3].lyric, "あ");
}

TEST_F(FileIOTest, IconsAreFoundByNameRevertedOrLost)
{
    struct Case {
        const char* what;
        std::string section;
        int warning;
        uint32_t id;  // of the icon read, 0 for none
    };
    // An icon is looked up by its name before its id: IDS=MF gives (5,1,1) even though the id says
    // (5,1,2). A missing name falls back to the id. A lost icon with Original=2 becomes (5,1,2)
    // with warning 4; a lost one without it becomes the default (5,1,1) with warning 1.
    const Case cases[] = {
        {"by id", "IconID=$05010002\nIDS=f\n", 0, CArdelDBManager::MakeIconID(5, 1, 2)},
        {"by id, empty name", "IconID=$05010002\n", 0, CArdelDBManager::MakeIconID(5, 1, 2)},
        {"by name when the id names another", "IconID=$05010002\nIDS=MF\n", 0, CArdelDBManager::MakeIconID(5, 1, 1)},
        {"a lost user icon falls back to its original", "IconID=$05018077\nIDS=gone\nOriginal=2\n", 4,
         CArdelDBManager::MakeIconID(5, 1, 2)},
        {"a lost preset falls back to the default", "IconID=$05010077\nIDS=gone\n", 1,
         CArdelDBManager::MakeIconID(5, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string all = "[Common]\nVersion=QBK202\n[EventList]\n0=ID#0000\n9=EOS\n[ID#0000]\nType=Aicon\n"
                                "IconHandle=h#0000\nNote#=70\n[h#0000]\n" + c.section;
        CxTypedFile text;
        text.Load(all.data(), all.size(), 0);
        std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
        // The warning is cleared before each read, so the value checked is this read's alone.
        io->SetWarning(0);
        ASSERT_EQ(io->ReadTrackText(text, track.get()), 1);
        EXPECT_EQ(io->GetWarning(), c.warning);
        CCsqEventAicon view;
        view.Attach(track.get());
        view.SeekToBegin();
        if (c.id) {
            ASSERT_EQ(view.GetNext(), kEventIcon);
            EXPECT_EQ(track->LookupIconObject(view.GetIconHandle())->GetIconID(), c.id);
            // The low 16 bits of the event's parameter word carry the event's Note# of 70.
            EXPECT_EQ(view.GetAiconEventParam()->word & 0xFFFF, 70u);
        } else {
            EXPECT_NE(view.GetNext(), kEventIcon);
        }
    }
}

TEST_F(FileIOTest, PiecesJoinInNumberOrderOrNotAtAll)
{
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        int result;
        std::string joined;
    };
    const std::string longNumber = "KX:00010000:";
    // A piece is "KX:", a number, ":", then text; pieces are joined in number order. A number used
    // twice, a gap in the numbers, a missing second colon or letters in the number refuse the join
    // with 0. No pieces join to an empty string with 1. Eight-digit and four-digit numbers mix:
    // 00000001 counts as 1.
    const Case cases[] = {
        {"in order", {"KX:0000:ab", "KX:0001:cd"}, 1, "abcd"},
        {"reversed", {"KX:0002:ef", "KX:0001:cd", "KX:0000:ab"}, 1, "abcdef"},
        {"none", {}, 1, ""},
        {"a number twice", {"KX:0000:ab", "KX:0000:cd"}, 0, ""},
        {"a gap", {"KX:0000:ab", "KX:0002:cd"}, 0, ""},
        {"no colon", {"KX:0000:ab", "KX:0001" + std::string(130, 'x')}, 0, ""},
        {"letters in the number", {"KX:00a0:ab"}, 0, ""},
        {"eight-digit numbers mixed with four", {"KX:00000001:cd", "KX:0000:ab"}, 1, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Smf smf;
        smf.Track();
        for (const std::string& p : c.pieces) {
            smf.Text(0, p);
        }
        CMidiFileImage image;
        const std::vector<uint8_t> bytes = smf.Bytes();
        ASSERT_EQ(image.Parse(bytes.data(), bytes.size()), 0);
        std::string joined;
        EXPECT_EQ(CSequenceFileIO::JoinPieces(*image.ReadTrack(0), joined), c.result);
        if (c.result) {
            EXPECT_EQ(joined, c.joined);
        }
    }
}

TEST_F(FileIOTest, FilesAreClassifiedByTheirTextTracks)
{
    struct Case {
        const char* what;
        int format;
        std::vector<bool> kxTracks;  // per track
        int expected;
    };
    // A file is 1 when every track after the first in format 1 carries text, and 0 when any of
    // them lacks it. In format 0 the single track decides. A format-1 file with no tracks counts
    // as 1, having no plain track. A track that does not parse gives -1.
    const Case cases[] = {
        {"every track after the first has text", 1, {false, true, true}, 1},
        {"one plain track among them", 1, {false, true, false, true}, 0},
        {"format 0", 0, {true}, 1},
        {"format 0 plain", 0, {false}, 0},
        {"a single plain track", 1, {false}, 0},
        {"format 1 without tracks", 1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Smf smf(c.format);
        for (bool kx : c.kxTracks) {
            smf.Track();
            if (kx) {
                smf.Text(0, "KX:0000:[Common]\n");
            }
            smf.Note(0, 480, 60);
        }
        CMidiFileImage image;
        const std::vector<uint8_t> bytes = smf.Bytes();
        ASSERT_EQ(image.Parse(bytes.data(), bytes.size()), 0);
        EXPECT_EQ(CSequenceFileIO::Classify(image), c.expected);
    }
    // A track that breaks off is neither.
    std::vector<uint8_t> bytes = Smf(1).Track().Track().Note(0, 480, 60).Bytes();
    bytes[bytes.size() - 4] = 0xF4;  // an undefined status in place of the end
    CMidiFileImage image;
    ASSERT_EQ(image.Parse(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(CSequenceFileIO::Classify(image), -1);
}

TEST_F(FileIOTest, PlainFilesAreConverted)
{
    // 96 ticks per quarter note. The reader rescales to 480, five times as many, so 48 ticks
    // become 240 and 96 become 480.
    Smf smf(1, 96);
    smf.Track().Meta(0, 0x03, "Conductor").Tempo(0, 600000).Meta(0, 0x58, std::string("\x03\x02\x18\x08", 4));
    // Tempo 0 at tick 192, then 300000 at tick 384, since each delta adds 192.
    smf.Tempo(192, 0).Tempo(192, 300000);
    // Bank select (controller 32) 1 and program change 5 set up the track's singer, as checked
    // below.
    smf.Track().Meta(0, 0x03, "Lead").Message(0, 0xB0, 32, 1).Message(0, 0xC0, 5);
    // An unpaired note-on, two overlapping notes of one key, a lyric of blanks, two lyrics in
    // one note.
    smf.Message(0, 0x90, 50, 90);
    smf.Lyric(0, "love").Message(0, 0x90, 60, 100).Message(48, 0x90, 60, 80).Message(48, 0x80, 60, 0);
    smf.Message(48, 0x80, 60, 0);
    smf.Lyric(0, "   ").Note(0, 96, 62);
    smf.Lyric(0, "me").Message(0, 0x90, 64, 70).Lyric(48, "la").Message(48, 0x80, 64, 0);
    // Curves: pitch bend, expression, depth, sensitivity in both RPN orders.
    smf.Message(0, 0xE0, 0x00, 0x50).Message(0, 0xB0, 11, 90).Message(0, 0xB0, 92, 33);
    // Three pitch-bend sensitivity settings by RPN 0 at the same tick: 12, 25, and 7 with the two
    // RPN bytes in reverse order. One breakpoint remains, with the first value, 12.
    smf.Message(0, 0xB0, 101, 0).Message(0, 0xB0, 100, 0).Message(0, 0xB0, 6, 12);
    smf.Message(0, 0xB0, 101, 0).Message(0, 0xB0, 100, 0).Message(0, 0xB0, 6, 25);
    smf.Message(0, 0xB0, 100, 0).Message(0, 0xB0, 101, 0).Message(0, 0xB0, 6, 7);
    const std::string path = WriteFile("plain.mid", smf.Bytes());
    std::unique_ptr<CSequence> song = io->OpenFile(path);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(io->GetFileKind(), 1);
    ASSERT_EQ(song->GetObjectCount(), 1);
    CSequenceObject* track = song->GetHeadObject();
    EXPECT_EQ(track->GetName(), "Lead");
    // The dialog's record names the singer the file's bank select and program change name.
    EXPECT_EQ(track->GetInitialLanguage(), 1);
    CCsqEventSinger singer;
    singer.Attach(track);
    singer.SeekToBegin();
    ASSERT_EQ(singer.GetNext(), kEventSinger);
    const auto* icon = dynamic_cast<CIconSinger*>(track->LookupIconObject(singer.GetIconHandle()));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetLanguageCode(), 1);
    EXPECT_EQ(icon->GetProgramCode(), 5);
    const std::vector<NoteView> notes = Notes(track);
    ASSERT_EQ(notes.size(), 4u);
    // Ticks at 96 per quarter become 480.
    EXPECT_EQ(notes[0].clock, 0u);
    // This note's off comes 96 ticks after its start, which becomes 480.
    EXPECT_EQ(notes[0].length, 480u);  // released by the first later note-off
    EXPECT_EQ(notes[0].lyric, "love");  // kept as one syllable
    EXPECT_EQ(notes[1].clock, 240u);
    EXPECT_EQ(notes[1].length, 240u);
    // A lyric of blanks becomes the default lyric of language 1.
    EXPECT_EQ(notes[2].lyric, CLyricObject::GetDefaultLyric(1));
    // Two lyric events inside one note become two elements of that note's lyric.
    EXPECT_EQ(notes[3].lyric, "me|la");
    // The lyrics sing their words' symbols, as a typed lyric does.
    CCsqEventAnote first;
    first.Attach(track);
    first.SeekToBegin();
    ASSERT_EQ(first.GetNext(), kEventNote);
    EXPECT_EQ(track->LookupLyricObject(first.GetLyricHandle())->GetElementAt(0)->GetPhonemeString(), "l0 V v");
    const CBreakPointList* pbs = track->GetBreakPointList(CSequenceObject::kPitchBendSensitivityList);
    ASSERT_EQ(pbs->size(), 1u);
    EXPECT_EQ(pbs->front().value, 12);
    // A pitch-bend value is data2 × 128 + data1 − 8192: 0x50 × 128 + 0 − 8192 = 2048.
    EXPECT_EQ(track->GetBreakPointList(CSequenceObject::kPitchBendList)->front().value, (0x50 << 7) - 8192);
    // Controller 11 (expression) lands in the dynamics list and controller 92 in the tremolo depth
    // list.
    EXPECT_EQ(track->GetBreakPointList(CSequenceObject::kDynamicsList)->front().value, 90);
    EXPECT_EQ(track->GetBreakPointList(CSequenceObject::kTremoloDepthList)->front().value, 33);
    // The master track: a zero tempo is left out.
    std::vector<tagTempoMap> tempos;
    song->GetMasterTrack()->GetTempoMap(tempos);
    // The zero tempo at tick 192 is left out. The 300000 at tick 384 lands at 384 × 5 = 1920.
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_EQ(tempos[0].tempo, 600000u);
    EXPECT_EQ(tempos[1].startClock, 1920u);
    EXPECT_EQ(tempos[1].tempo, 300000u);
    // The time-signature meta's first data byte, 3, is the numerator.
    EXPECT_EQ(song->GetMasterTrack()->GetInitialTimeSig().numerator, 3);
}

// A track whose singer does not stand at clock 0 (a file another writer made, or one written
// before saves gave every track its singer) opens with the default singer of the language it
// sings first put there, and one message says so; its other tracks stay as they were.
TEST_F(FileIOTest, ATrackWithoutItsStartSingerOpensWithTheDefaultOne)
{
    // The singers at clock 0 of a track, as (language, later singers) for the checks below.
    auto startSingers = [](CSequenceObject* track) {
        // A singer event whose icon is not a singer is recorded as -1, so a wrong icon shows up in
        // the comparison.
        std::vector<int> languages;
        CCsqEventSinger view;
        view.Attach(track);
        view.SeekToBegin();
        for (uint32_t s = view.GetNext(); s == kEventSinger && view.GetPosition() == 0; s = view.GetNext()) {
            const auto* singer = dynamic_cast<const CIconSinger*>(track->LookupIconObject(view.GetIconHandle()));
            languages.push_back(singer ? singer->GetLanguageCode() : -1);
        }
        return languages;
    };
    auto dropStartSingers = [](CSequenceObject* track) {
        CCsqEventSinger view;
        view.Attach(track);
        view.SeekToBegin();
        while (view.GetNext() == kEventSinger && view.GetPosition() == 0) ASSERT_TRUE(view.Remove(1));
    };
    struct Case {
        const char* what;
        std::vector<int> bare;  // tracks that lose their singers at clock 0
        bool empty;             // the first bare track loses every event too
    };
    const Case cases[] = {
        {"a Japanese track whose singer comes later", {0}, false},
        {"an English track whose singer comes later", {1}, false},
        {"two tracks", {1, 2}, false},
        {"a track without events", {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tracks alternate between Japanese (0) and English (1) by index, and each carries a
        // singer change later on.
        std::unique_ptr<CSequence> song = RichSong({3, 4, true});  // a singer change in each track
        for (int k : c.bare) dropStartSingers(TrackAt(song.get(), k));
        // For this case the first bare track loses every singer and every note as well, so nothing
        // in it names a language.
        if (c.empty) {
            CSequenceObject* track = TrackAt(song.get(), c.bare[0]);
            CCsqEventSinger view;
            view.Attach(track);
            view.SeekToBegin();
            while (view.GetNext() == kEventSinger) ASSERT_TRUE(view.Remove(1));
            CCsqEventAnote notes;
            notes.Attach(track);
            notes.SeekToBegin();
            while (notes.GetNext() == kEventNote) ASSERT_TRUE(notes.Remove(1));
        }
        const std::string before = Describe(song.get());
        const std::string path = (Root() / "bare.mid").string();
        ASSERT_EQ(io->SaveFile(path, song.get(), SaveOptions()), 1);
        boxes.texts.clear();
        std::unique_ptr<CSequence> opened = io->OpenFile(path);
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(opened->GetObjectCount(), 3);
        // The open succeeds with the start-singer warning set and the invalid-file warning clear.
        EXPECT_NE(io->GetWarning() & CSequenceFileIO::kWarnStartSingerAdded, 0);
        EXPECT_EQ(io->GetWarning() & CSequenceFileIO::kWarnInvalidFile, 0);
        // Only one message appears, even when two tracks are mended.
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                                   "Some track(s) have no singer at their start.\nThe default singer is set there."}));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // Tracks sing Japanese and English by turns; an empty track sings Japanese.
            const bool bare = std::find(c.bare.begin(), c.bare.end(), k) != c.bare.end();
            // A bare track gets the default singer of its own language. A track with no events
            // gets Japanese, language 0.
            const int language = bare && c.empty && k == c.bare[0] ? 0 : k % 2;
            EXPECT_EQ(startSingers(TrackAt(opened.get(), k)), std::vector<int>{language});
        }
        // Saved again, the song opens without a word, and as it was opened.
        const std::string mended = Describe(opened.get());
        // The mended song differs from the one saved, since singers were added at clock 0.
        EXPECT_NE(mended, before);
        ASSERT_EQ(io->SaveFile(path, opened.get(), SaveOptions()), 1);
        boxes.texts.clear();
        std::unique_ptr<CSequence> again = io->OpenFile(path);
        ASSERT_NE(again, nullptr);
        // Once saved with its start singers, the song opens with no warning, no message and no
        // change.
        EXPECT_EQ(io->GetWarning(), 0);
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(Describe(again.get()), mended);
    }
}

TEST_F(FileIOTest, AHeaderOf128BytesBeforeTheFileIsPassedOver)
{
    // The same file opens both bare and behind 128 bytes of 0xEE, and the two sequences must
    // match.
    std::vector<uint8_t> bytes = Smf(1).Track().Track().Note(0, 480, 60).Bytes();
    std::vector<uint8_t> padded(128, 0xEE);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    std::unique_ptr<CSequence> a = io->OpenImage(bytes.data(), bytes.size());
    std::unique_ptr<CSequence> b = io->OpenImage(padded.data(), padded.size());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Describe(a.get()), Describe(b.get()));
    // One more byte in front, 129 in all, and the file is refused with the not-MIDI message.
    padded.insert(padded.begin(), 0);
    EXPECT_EQ(io->OpenImage(padded.data(), padded.size()), nullptr);
    EXPECT_EQ(io->GetMessages().back(),
              "Cannot open the specified file.\n\n-> Invalid File\n\nit is not a MIDI file (it does not begin with \"MThd\")");
}

TEST_F(FileIOTest, ImportingAddsTheChosenTracksAfterTheGivenOne)
{
    std::unique_ptr<CSequence> source = RichSong({3, 4, true});
    const std::string path = (Root() / "source.mid").string();
    ASSERT_EQ(io->SaveFile(path, source.get(), SaveOptions()), 1);
    std::unique_ptr<CSequence> target = RichSong({2, 2, false});
    const std::string first = TrackAt(target.get(), 0)->GetName();
    // Importing after track 0 returns the number of tracks added, 3. The target's 2 tracks grow to
    // 5, with source track 0 at index 1 and source track 2 at index 3.
    EXPECT_EQ(io->ImportFile(path, target.get(), 0), 3);
    ASSERT_EQ(target->GetObjectCount(), 5);
    EXPECT_EQ(TrackAt(target.get(), 0)->GetName(), first);
    EXPECT_EQ(io->FormatTrackText(TrackAt(target.get(), 1), nullptr),
              io->FormatTrackText(TrackAt(source.get(), 0), nullptr));
    EXPECT_EQ(io->FormatTrackText(TrackAt(target.get(), 3), nullptr),
              io->FormatTrackText(TrackAt(source.get(), 2), nullptr));
    // Mixer slots follow the source's entries.
    EXPECT_EQ(target->GetMasterTrack()->GetAmplitude(2), -10);
    EXPECT_EQ(target->GetMasterTrack()->GetTracks(), 5);
    // 4 × 1920 = 7680 ticks.
    EXPECT_EQ(io->GetPreMeasureTicks(), 4 * 1920);
    // A sequence of 16 tracks takes no more, before any dialog.
    std::unique_ptr<CSequence> full = RichSong({16, 1, false});
    // The target already holds 16 tracks, so the import is refused with the track-limit message
    // and the target is left as it was.
    EXPECT_EQ(io->ImportFile(path, full.get(), 15), 0);
    EXPECT_EQ(io->GetMessages().back(), "You tried to use more than 16 tracks in total.\nPlease reduce the number of tracks.");
    EXPECT_EQ(full->GetObjectCount(), 16);
}

TEST_F(FileIOTest, SmallHelpers)
{
    // Only the file name's last extension is replaced; the dot in the folder "b.c" is not touched.
    // A name without an extension gets one, and the new extension may be given with or without its
    // dot.
    EXPECT_EQ(CSequenceFileIO::ReplaceExtension("/a/b.c/song.mid", "qbk"), "/a/b.c/song.qbk");
    EXPECT_EQ(CSequenceFileIO::ReplaceExtension("/a/b.c/song", ".mid"), "/a/b.c/song.mid");
    EXPECT_EQ(CSequenceFileIO::ReplaceExtension("song.tar.gz", "mid"), "song.tar.mid");
    // A folder does not count as an existing file.
    EXPECT_EQ(FileExists(Root().string(), 0), 0);
    EXPECT_EQ(FileExists(WriteFile("x.mid", std::string("x")), 0), 1);
    boxes.texts.clear();
    // With 1 as the second argument, a missing file also shows a "File not found" message naming
    // the path.
    EXPECT_EQ(FileExists((Root() / "none.mid").string(), 1), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "File not found !\n\n" + (Root() / "none.mid").string());
    // "$" marks hexadecimal, so "$ff" is 255. Parsing stops at the first character that is not a
    // digit, so "-12x" gives -12.
    EXPECT_EQ(ParseDecOrHexLong("$ff"), 255);
    EXPECT_EQ(ParseDecOrHexLong("-12x"), -12);
    // Values too large for an int are held at INT32_MAX, and text with no digits gives 0.
    EXPECT_EQ(ParseInteger("99999999999"), INT32_MAX);
    EXPECT_EQ(ParseInteger("abc"), 0);
}

// The text tracks of a file are read on several threads but built in file order: past sixteen
// they are read and left out with the message, and one that does not join or read, wherever it
// lies (after the sixteenth too), refuses the whole file. A small file is read on the calling
// thread alone, a big one (here a long text in the tempo track) on several.
class TextTracksTest : public FileIOTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TextTracksTest, TextTracksAreBuiltInFileOrderAndOneBadTrackRefusesTheFile)
{
    // The padding is either 0 or 300 KiB of text in the tempo track. The larger file is read on
    // several threads, the smaller one on the calling thread.
    const size_t padding = GetParam();
    std::unique_ptr<CSequence> song = RichSong({2, 4, true});
    constexpr int kTracks = 18;
    std::vector<std::string> texts;
    for (int k = 0; k < kTracks; ++k) {
        // 18 texts, each from track 0 or 1 in turn but renamed T0 to T17. Only the first carries
        // the master track's sections.
        CSequenceObject* track = TrackAt(song.get(), k % 2);
        track->SetName("T" + std::to_string(k));
        texts.push_back(io->FormatTrackText(track, k == 0 ? song->GetMasterTrack() : nullptr));
    }
    // Pieces of 119 bytes, written last to first (their numbers put them in order).
    auto file = [&](int damaged, const std::string& how) {
        Smf smf;
        smf.Track().Tempo(0, 500000);
        if (padding > 0) {
            smf.Text(0, std::string(padding, 'x'));
        }
        for (int k = 0; k < kTracks; ++k) {
            smf.Track();
            std::vector<std::string> pieces;
            // Each text is cut into 119-byte pieces numbered from 0: a text of 300 bytes gives
            // pieces 0, 1 and 2, of 119, 119 and 62 bytes.
            for (size_t at = 0; at < texts[k].size(); at += 119) {
                char label[16];
                std::snprintf(label, sizeof label, "KX:%04d:", static_cast<int>(pieces.size()));
                pieces.push_back(label + texts[k].substr(at, 119));
            }
            if (k == damaged && how == "a missing piece") {
                // Drops piece 1, leaving a gap the join refuses.
                pieces.erase(pieces.begin() + 1);
            } else if (k == damaged && how == "no singer") {
                pieces = {"KX:0000:[Common]\nVersion=QBK202\nName=bad\n[EventList]\n9=EOS\n"};
            }
            // The pieces are written last to first, so the reader must order them by number.
            for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
                smf.Text(0, *p);
            }
        }
        return smf.Bytes();
    };

    const std::vector<uint8_t> whole = file(-1, "");
    boxes.texts.clear();
    std::unique_ptr<CSequence> opened = io->OpenImage(whole.data(), whole.size());
    ASSERT_NE(opened, nullptr);
    // Only the first 16 of the 18 tracks are built, in file order and under their own names. The
    // last two are left out with the track-limit message.
    ASSERT_EQ(opened->GetObjectCount(), 16);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        CSequenceObject* track = TrackAt(opened.get(), k);
        EXPECT_EQ(track->GetName(), "T" + std::to_string(k));
        EXPECT_EQ(io->FormatTrackText(track, k == 0 ? opened->GetMasterTrack() : nullptr), texts[k]);
    }
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "You tried to use more than 16 tracks in total.\nPlease reduce the number of tracks.");

    // A missing piece refuses the whole file wherever its track lies: first, in the middle, last
    // of the 16, or past them at 17.
    for (int damaged : {0, 5, 15, 17}) {
        {
            const char* how = "a missing piece";
            SCOPED_TRACE(std::to_string(damaged) + ", " + how);
            const std::vector<uint8_t> image = file(damaged, how);
            boxes.texts.clear();
            EXPECT_EQ(io->OpenImage(image.data(), image.size()), nullptr);
            // A refusal sets the invalid-file warning and shows "Invalid CANTORIX MIDI file !".
            EXPECT_NE(io->GetWarning() & CSequenceFileIO::kWarnInvalidFile, 0);
            ASSERT_FALSE(boxes.texts.empty());
            EXPECT_EQ(boxes.texts.back(), "Invalid CANTORIX MIDI file !");
        }
    }
}
// The suite runs twice: once with no padding and once with 300 × 1024 = 307200 bytes of padding.
INSTANTIATE_TEST_SUITE_P(SmallAndBig, TextTracksTest, ::testing::Values(size_t{0}, size_t{300} * 1024));
