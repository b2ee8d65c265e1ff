// Reading a Standard MIDI File with lyrics into a song: files refused with their reason, the
// singer language of each track (bank select LSB and program, else the lyrics' script), notes
// made a single line (a note-on without release dropped, an overlapping note cut, a second note
// at the same time dropped), lyric events sharing a note, and the lead-in that makes room for
// the presend time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SequenceObject.h"
#include "tests/seqlib/midi/SmfBuilder.h"
#include "tests/tools/cxrender/RenderFixture.h"
#include "tools/cxrender/SongFile.h"
#include "tools/cxrender/SongRenderer.h"

namespace {

using cxtest::Bytes;
using cx::render::SongFile;

// A track body from events at absolute ticks, in the order given (ticks must not decrease).
class Track {
public:
    // Events keep the order they were added in; Body() orders them by tick with a multimap, and
    // among events of the same tick this order holds.
    Track& At(uint32_t tick, Bytes event)
    {
        m_events.push_back({tick, std::move(event)});
        return *this;
    }
    // Builds a meta event from 0xFF, the kind, a one-byte length and the text bytes; a single
    // length byte is enough for the short texts these tests use.
    Track& Meta(uint32_t tick, uint8_t kind, const std::string& text)
    {
        Bytes e = {0xFF, kind, static_cast<uint8_t>(text.size())};
        e.insert(e.end(), text.begin(), text.end());
        return At(tick, e);
    }
    // Kind 0x05 is the Standard MIDI File lyric meta event.
    Track& Lyric(uint32_t tick, const std::string& text) { return Meta(tick, 0x05, text); }
    // The lyric is added before the note-on, so at the same tick it comes first in the body; the
    // release goes to m_offs at tick + length as a note-off with velocity 0, so the channel must
    // be 0 to 15 to fit the status byte.
    Track& Note(uint32_t tick, uint32_t length, int key, const std::string& lyric = {}, int channel = 0)
    {
        if (!lyric.empty()) Lyric(tick, lyric);
        At(tick, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100});
        m_offs.insert({tick + length, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}});
        return *this;
    }
    // The releases are copied in first and the other events inserted after them, so at an equal
    // tick every note-off comes before the note-ons and lyrics; each event gets its delta time as
    // a variable-length quantity.
    Bytes Body() const
    {
        std::multimap<uint32_t, Bytes> all = m_offs;
        for (const auto& [tick, e] : m_events) all.insert({tick, e});
        Bytes out;
        uint32_t last = 0;
        for (const auto& [tick, e] : all) {
            // The multimap is sorted by tick, so the delta is never negative.
            uint32_t delta = tick - last;
            // Low seven bits last, each higher group put in front with the continuation bit: a
            // delta of 480 gives 0x83 0x60.
            Bytes v = {static_cast<uint8_t>(delta & 0x7F)};
            while (delta >>= 7) v.insert(v.begin(), static_cast<uint8_t>(0x80 | (delta & 0x7F)));
            out.insert(out.end(), v.begin(), v.end());
            out.insert(out.end(), e.begin(), e.end());
            last = tick;
        }
        // The end-of-track event closes every body.
        out.insert(out.end(), cxtest::kEndOfTrack.begin(), cxtest::kEndOfTrack.end());
        return out;
    }

private:
    std::vector<std::pair<uint32_t, Bytes>> m_events;
    std::multimap<uint32_t, Bytes> m_offs;  // releases come before note-ons of the same tick
};

// Tempo in microseconds per quarter note as three big-endian bytes (120 BPM gives 500000, 150 BPM
// 400000), followed by a 4/4 time signature.
Bytes Conductor(uint32_t bpm)
{
    const uint32_t tempo = 60000000 / bpm;
    return Track()
        .At(0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                static_cast<uint8_t>(tempo)})
        .At(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})
        .Body();
}

// Each refused image must give false, an error holding the expected reason and no sequence; a
// fresh SongFile per case keeps errors from carrying over.
TEST(SongFileParse, FilesThatCannotBeSungAreRefusedWithTheReason)
{
    const struct {
        const char* what;
        Bytes image;
        const char* message;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'},
         "is not a Standard MIDI File: it is not a MIDI file (it does not begin with \"MThd\")"},
        {"cut header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1},
         "is not a Standard MIDI File: it is cut short: it ends after 10 bytes, inside its header"},
        {"cut track", cxtest::Smf(1, 480, {Bytes{0x00, 0x90, 60}}),
         "is not a Standard MIDI File: track 1 is damaged"},
        {"no notes", cxtest::Smf(1, 480, {Conductor(120), Track().Lyric(0, "la").Body()}), "has no notes"},
        {"no lyrics", cxtest::Smf(1, 480, {Conductor(120), Track().Note(480, 480, 60).Body()}), "has no lyrics"},
        {"blank lyrics", cxtest::Smf(1, 480, {Conductor(120), Track().Note(480, 480, 60, "  ").Body()}),
         "has no lyrics"},
        {"released never", cxtest::Smf(0, 480, {Track().Lyric(0, "a").At(0, {0x90, 60, 100}).Body()}),
         "has no notes: its 1 note(s) have no release (note-off) and were left out"},
    };
    for (const auto& c : cases) {
        SongFile song;
        EXPECT_FALSE(song.Parse(c.image)) << c.what;
        EXPECT_NE(song.Error().find(c.message), std::string::npos) << c.what << ": " << song.Error();
        EXPECT_EQ(song.Sequence(), nullptr) << c.what;
    }
    // The smallest image accepted: format 0, no conductor track, 96 ticks per quarter, one
    // released note with a lyric.
    SongFile song;
    EXPECT_TRUE(song.Parse(cxtest::Smf(0, 96, {Track().Note(96, 96, 60, "a").Body()})));
    EXPECT_TRUE(song.Error().empty());
}

// Kana and kanji count as Japanese; accented Latin letters and typographic quotes do not, so text
// outside ASCII is not enough on its own.
TEST(SongFileText, JapaneseTextIsToldFromEnglish)
{
    EXPECT_TRUE(IsJapaneseText("さ"));
    EXPECT_TRUE(IsJapaneseText("カ"));
    EXPECT_TRUE(IsJapaneseText("空"));
    EXPECT_FALSE(IsJapaneseText("sing-"));
    EXPECT_FALSE(IsJapaneseText("café"));
    EXPECT_FALSE(IsJapaneseText("“quoted”"));
}

// Each test of this fixture begins with the synthetic singers installed and the singer database
// open; an ASSERT failure in SetUp stops the test before its body.
class SongFileBuild : public cxtest::RenderMachine {
protected:
    void SetUp() override
    {
        RenderMachine::SetUp();
        InstallSingers();
        std::string error;
        ASSERT_TRUE(cx::render::SongRenderer::OpenSingerDatabase(error)) << error;
    }
    // The notes of a built track: tick, length, key, the lyric elements "text:rate".
    static std::vector<std::string> Notes(CSequenceObject* track)
    {
        std::vector<std::string> out;
        CCsqEventAnote view;
        view.Attach(track);
        while (view.GetNext() == kEventNote) {
            std::string s = std::to_string(view.GetPosition()) + "+" + std::to_string(view.GetNoteLength()) + " " +
                            std::to_string(view.GetNoteNumber());
            // With no lyric object for the handle, the string ends after the key.
            const CLyricObject* lyric = track->LookupLyricObject(view.GetLyricHandle());
            for (int i = 0; lyric && i < lyric->GetElementCount(); ++i) {
                char rate[16];
                std::snprintf(rate, sizeof rate, "%.2f", lyric->GetElementAt(i)->GetDeltaRate());
                s += " " + lyric->GetElementAt(i)->GetLyricString() + ":" + rate;
            }
            out.push_back(s);
        }
        return out;
    }
};

// Language 1 goes with an English singer name and 0 with a Japanese one. Once a program change is
// present, the bank LSB sent before it decides and the lyrics do not: an LSB after the program, or
// none, gives 0 even for "la". Without a program change the script decides. An uninstalled program
// still keeps its language, with singerFound false and one warning.
TEST_F(SongFileBuild, EachTrackSingsInTheLanguageItChoosesOrThatOfItsLyrics)
{
    const struct {
        const char* what;
        Track track;
        int language;
        bool found;
    } cases[] = {
        {"bank LSB 1, program 0", Track().At(0, {0xB0, 32, 1}).At(0, {0xC0, 0}).Note(480, 480, 60, "la"), 1, true},
        {"bank LSB 0, program 0", Track().At(0, {0xB0, 32, 0}).At(0, {0xC0, 0}).Note(480, 480, 60, "la"), 0, true},
        {"bank LSB after the program", Track().At(0, {0xC0, 0}).At(0, {0xB0, 32, 1}).Note(480, 480, 60, "la"), 0,
         true},
        {"program only", Track().At(0, {0xC0, 0}).Note(480, 480, 60, "la"), 0, true},
        {"kana lyrics", Track().Note(480, 480, 60, "ら"), 0, true},
        {"English lyrics", Track().Note(480, 480, 60, "la"), 1, true},
        {"no such program", Track().At(0, {0xB0, 32, 1}).At(0, {0xC0, 9}).Note(480, 480, 60, "la"), 1, false},
    };
    for (const auto& c : cases) {
        SongFile song;
        ASSERT_TRUE(song.Parse(cxtest::Smf(1, 480, {Conductor(120), c.track.Body()}))) << c.what;
        // 2000 is the presend time in milliseconds that the lead-in must cover.
        ASSERT_TRUE(song.Build(theQPL, 2000)) << c.what << ": " << song.Error();
        ASSERT_EQ(song.Tracks().size(), 1u) << c.what;
        EXPECT_EQ(song.Tracks()[0].language, c.language) << c.what;
        EXPECT_EQ(song.Tracks()[0].singerFound, c.found) << c.what;
        EXPECT_NE(song.Tracks()[0].singer.find(c.language == 1 ? "English" : "Japanese"), std::string::npos)
            << c.what << ": " << song.Tracks()[0].singer;
        EXPECT_EQ(song.Warnings().size(), c.found ? 0u : 1u) << c.what;
        CSequenceObject* track = song.Sequence()->GetHeadObject();
        EXPECT_EQ(track->GetInitialLanguage(), c.language) << c.what;
    }
}

// The lyric at 1200 splits the note from 960 into halves of 240 ticks; "d" at 1440 is dropped
// because "c" came first; the note at 2400 gets the default lyric; the note-on at 2880 has no
// release.
TEST_F(SongFileBuild, NotesBecomeOneLineWithTheirLyricsBehindALeadIn)
{
    // 150 BPM: a measure is 1.6 s, so two measures make room for a 2 s presend time.
    Track t;
    t.Note(0, 480, 60, "hel-")
        .Note(480, 480, 62, "lo")
        .Note(960, 720, 64, "a")  // overlaps the next note: cut at its start
        .Lyric(1200, "b")         // a second lyric in the note takes the rest of it
        .Note(1440, 480, 65, "c")
        .Note(1440, 240, 67, "d")  // a second note at the same time: dropped
        .Note(2400, 240, 69);      // no lyric: the default one
    t.At(2880, {0x90, 70, 100});   // never released: no note
    // The track name meta event (kind 0x03) becomes the track's name.
    t.Meta(0, 0x03, "Melody");
    SongFile song;
    ASSERT_TRUE(song.Parse(cxtest::Smf(1, 480, {Conductor(150), t.Body()})));
    ASSERT_TRUE(song.Build(theQPL, 2000)) << song.Error();
    // One 4/4 measure at 480 ticks per quarter is 1920 ticks and 1.6 s at 150 BPM, so two measures
    // (3840 ticks, 3200 ms) are the fewest that reach 2000 ms.
    EXPECT_EQ(song.LeadInTicks(), 2u * 1920u);
    EXPECT_EQ(song.LeadInMs(), 3200u);
    // Tick 480 is one beat, 400 ms at 150 BPM, after the 3200 ms lead-in.
    EXPECT_EQ(song.TickToMs(480), 3200u + 400u);
    ASSERT_EQ(song.Tracks().size(), 1u);
    EXPECT_EQ(song.Tracks()[0].name, "Melody");
    EXPECT_EQ(song.Tracks()[0].notes, 5);
    EXPECT_EQ(song.Tracks()[0].lyrics, 4);
    ASSERT_EQ(song.Warnings().size(), 2u);
    EXPECT_EQ(song.Warnings()[0], "\"Melody\": 1 note(s) without a release (note-off) were left out.");
    EXPECT_NE(song.Warnings()[1].find("1 note(s) starting together"), std::string::npos) << song.Warnings()[1];

    CSequenceObject* track = song.Sequence()->GetHeadObject();
    // Every position is moved by the 3840-tick lead-in; the note from 960 ends at 1440, where the
    // next note starts, so its length is 480 and not 720.
    EXPECT_EQ(Notes(track), (std::vector<std::string>{"3840+480 60 hel-:1.00", "4320+480 62 lo:1.00",
                                                      "4800+480 64 a:0.50 b:0.50", "5280+480 65 c:1.00",
                                                      "6240+240 69 Ooh:1.00"}));
    // The master track starts with the file's tempo and time signature.
    CMasterTrack* master = song.Sequence()->GetMasterTrack();
    // 60000000 / 150 = 400000 microseconds per quarter, the Conductor(150) tempo.
    EXPECT_EQ(master->GetInitialTempo(), 400000u);
    EXPECT_EQ(master->GetInitialTimeSig().numerator, 4);
}

// The database opened by SetUp is closed first, so that the open call below looks at the empty
// root named by CANTORIX_ROOT.
TEST_F(SongFileBuild, AMachineWithoutSingersIsTold)
{
    theQPL.CloseDatabase();
    // A fresh machine root with the manager but no singer in it.
    const std::filesystem::path empty = Root() / "empty";
    std::filesystem::create_directories(empty);
    ::setenv("CANTORIX_ROOT", empty.c_str(), 1);
    RegisterManager();
    std::string error;
    EXPECT_FALSE(cx::render::SongRenderer::OpenSingerDatabase(error));
    EXPECT_NE(error.find("No singer is installed"), std::string::npos) << error;
    SongFile song;
    ASSERT_TRUE(song.Parse(cxtest::Smf(1, 480, {Conductor(120), Track().Note(480, 480, 60, "la").Body()})));
    EXPECT_FALSE(song.Build(theQPL, 2000));
    // CANTORIX_ROOT is set back to the fixture's own root for the rest of the run.
    EXPECT_NE(song.Error().find("No singer is installed"), std::string::npos) << song.Error();
    ::setenv("CANTORIX_ROOT", Root().c_str(), 1);
}

}  // namespace
