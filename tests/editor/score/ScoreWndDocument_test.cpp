// The score window as the document, through the file fake: new, open, import and save with the
// modified state and the title, the mode question, the limit of tracks played with synthesis,
// Save As by extension, the block file opened while playing, the event check's report, and what
// opening does to plain and old files (the pre-measure shift, the trim after the last measure,
// the lead-in conversion).
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <algorithm>
#include <deque>
#include <fstream>
#include <tuple>

#include "../model/TrackFixture.h"
#include "DocumentFakes.h"
#include "ScoreWndFixture.h"
#include "editor/model/UndoManager.h"
#include "editor/score/MasterEventList.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace cxtest {
namespace {

// The clocks of one measure in these tests. With Song's default of four pre-measures, 4 * kBar =
// 7680 is the first clock after them, which is why most notes below start there.
constexpr uint32_t kBar = 1920;
// Compared whole against the recorded box texts, so every character counts, including the space
// before the line break. A test expects it exactly once for a song that opened with six synthesis
// tracks.
constexpr const char* kLimitReport =
    "\"Play With Synthesis\" mode can be assigned to 4 tracks. \n\"Play After Synthesis\" mode is assigned to the "
    "other tracks.";

// Dialog fake that answers the mode question and the singer editor from fields a test sets
// beforehand. It also records how often and with what it was opened.
class DocumentDialogs : public FakeDialogs {
public:
    int modeAnswer = 2;  // cancelled
    // Written back through the reference only when the answer is 1. On any other answer the
    // caller's mode is left as it was.
    int modeChosen = 0;
    // Counts the questions, so a test can tell that one open asked once and not once per track.
    int modeAsked = 0;
    int DynamicsMode(QWidget*, int& mode) override
    {
        ++modeAsked;
        if (modeAnswer == 1) mode = modeChosen;
        return modeAnswer;
    }

    // The singer editor: the answers in turn (the result and the singer it leaves chosen), then
    // "nothing changed"; what it was opened with as "mode bank program".
    struct SingerAnswer {
        // Either -1 or a set of kSinger* bits. The language and program below are handed back only
        // when the bits include kSingerChosen.
        int result = 0;
        int language = 0;
        int program = 0;
    };
    // Consumed front first, one entry per call. Once it is empty every further call answers 0 and
    // changes nothing.
    std::deque<SingerAnswer> singerAnswers;
    // Recorded before any answer is applied, so each entry shows the singer the editor was opened
    // on, not the one it chose.
    std::vector<std::string> singerShown;
    int SingerEditor(QWidget*, int mode, int& language, int& program, uint8_t* cells) override
    {
        singerShown.push_back(std::to_string(mode) + " " + std::to_string(language) + " " + std::to_string(program));
        // Every call requires the cell buffer to arrive all zero over kSingerCells bytes.
        // Otherwise the test fails here, inside the fake.
        EXPECT_TRUE(std::all_of(cells, cells + CScoreWnd::kSingerCells, [](uint8_t c) { return c == 0; }));
        if (singerAnswers.empty()) return 0;
        const SingerAnswer answer = singerAnswers.front();
        singerAnswers.pop_front();
        // -1 is tested first because all of its bits are set. Without that test it would pass the
        // kSingerChosen check and overwrite the caller's language and program.
        if (answer.result != -1 && (answer.result & CScoreWnd::kSingerChosen)) {
            language = answer.language;
            program = answer.program;
        }
        return answer.result;
    }
};

// The stand-in voice database under the test's machine root, with the singers Sakura (bank 0,
// program 0), Alto (1, 0) and Bass (1, 5); it has no icon database (and says so in a message).
std::unique_ptr<CArdelDBManager> OpenSingerDatabase(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "fakeqpl");
    // One tab-separated line per singer: a marker, the bank, the program and the name. The tests
    // below look singers up by these bank and program pairs.
    std::ofstream(root / "fakeqpl" / "state.txt") << "V\t0\t0\tSakura\nV\t1\t0\tAlto\nV\t1\t5\tBass\n";
    cx::RegKey key;
    EXPECT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, CArdelDBManager::kManagerKey), 0);
    const std::string library = (cx::ProgramFolder() / "libtrux_fakeqpl.so").string();
    // The length passed counts the terminating null, as REG_SZ values carry it.
    EXPECT_EQ(key.SetValue("PATH", cx::REG_SZ, library.c_str(), static_cast<uint32_t>(library.size() + 1)), 0);
    DBManagerEnvironment environment;
    environment.iconFolder = (root / "icons").string();
    environment.userFolder = (root / "user").string();
    // No lyric converters: they would stay loaded for the rest of the process.
    environment.japaneseLibrary = "NOSUCHK4RO_JPN.DLL";
    environment.englishLibrary = "NOSUCHK4RO_ENG.DLL";
    auto database = std::make_unique<CArdelDBManager>(environment);
    // Checked with EXPECT, so a database that fails to open still comes back. The tests then fail
    // at their own checks on singer names.
    EXPECT_EQ(database->OpenDatabase(), 1);
    return database;
}

// The singers of a track as "clock bank program name".
std::vector<std::string> SingersOf(CEditTrack& track)
{
    std::vector<std::string> singers;
    for (POSITION pos = track.GetFirstSingerPosition(); pos;) {
        CEditSingerItem* singer = track.GetNextSinger(pos);
        // A singer whose icon object is not a CIconSinger has no codes to print. It becomes "?" in
        // place of "bank program name", after its clock.
        const auto* icon = dynamic_cast<const CIconSinger*>(singer->GetIconObject());
        singers.push_back(std::to_string(singer->GetClock()) + " " +
                          (icon ? std::to_string(icon->GetLanguageCode()) + " " + std::to_string(icon->GetProgramCode()) +
                                      " " + icon->GetIDString()
                                : std::string("?")));
    }
    return singers;
}

// A track of notes (clock, length) with a singer at clock 0.
std::unique_ptr<CSequenceObject> Track(const std::string& name, int playMode, std::vector<std::pair<uint32_t, uint32_t>> notes,
                                       int dynamicsMode = 0)
{
    TrackBuilder b;
    b.Singer(0, 0, 0);
    // The pitch starts at 60 and rises by one per note, so the notes of a track stay distinct.
    uint16_t pitch = 60;
    for (auto [clock, length] : notes) b.Note({clock, length, pitch++, {"a"}});
    std::unique_ptr<CSequenceObject> track = b.Build();
    track->SetName(name);
    track->SetPlayMode(playMode);
    track->SetDynamicsMode(dynamicsMode);
    return track;
}

// A song with its own master track (4/4; tempos as given) and the tracks.
std::unique_ptr<CSequence> Song(std::vector<std::unique_ptr<CSequenceObject>> tracks, int preMeasure = 4,
                                std::vector<TempoAt> tempos = {})
{
    auto song = std::make_unique<CSequence>();
    // The song is created first. The master track is then replaced by value with one from
    // MakeMaster that holds only the given tempos.
    song->Create(nullptr);
    *song->GetMasterTrack() = *MakeMaster(std::move(tempos), {});
    // The pre-measure count is set after the master is assigned, so the copied master's own count
    // does not remain in place of the requested one.
    song->GetMasterTrack()->SetPreMeasure(preMeasure);
    // release hands each track to the song by raw pointer. The vector is left holding empty
    // pointers that destroy nothing when it goes.
    for (auto& track : tracks) song->AddObject(track.release());
    return song;
}

std::vector<uint32_t> NoteClocks(CEditTrack& track)
{
    std::vector<uint32_t> clocks;
    // Note clocks in list order, which the tests compare against the expected order after shifts
    // and trims.
    for (POSITION pos = track.GetFirstNotePosition(); pos;) clocks.push_back(track.GetNextNote(pos)->GetClock());
    return clocks;
}

class ScoreWndDocumentTest : public ScoreWndTest {
protected:
    void SetUp() override
    {
        ScoreWndTest::SetUp();
        settings.vibrato.on = 0;
        // Every message box is recorded as text and flags. It is answered from the front of
        // answers, or with its default button once the queue is empty. The previous handler is
        // kept so TearDown can put it back.
        m_previous = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t flags) {
            boxes.push_back(text);
            boxFlags.push_back(flags);
            if (answers.empty()) return cx::DefaultButton(flags);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        // The handler is restored before the base teardown, so boxes raised while the window is
        // torn down no longer reach this fixture's members.
        cx::SetMessageBoxHandler(m_previous);
        ScoreWndTest::TearDown();
    }

    // Each call builds a new window on the fixture's fakes, which replaces and destroys any
    // earlier one. The layout gives the panes their rectangles at 1000×700 before tests read
    // positions from them.
    CScoreWnd& MakeEmpty()
    {
        ScoreWndServices s = Services();
        s.playback = &fakePlayback;
        s.dialogs = &docDialogs;
        s.mainFrame = &frame;
        s.files = &files;
        s.app = &app;
        window = std::make_unique<CScoreWnd>(s);
        window->resize(1000, 700);
        window->CalcLayout(window->rect());
        window->ApplyLayout();
        return *window;
    }

    // Opens a song handed out by the file fake (editor data, this version).
    CSequence* OpenSong(std::unique_ptr<CSequence> song, const std::string& path = "/songs/song.mid", int version = 202)
    {
        // std::function needs a copyable callable, so the move-only song is held through a
        // shared_ptr. The first read moves the song out, and any later read gets an empty pointer,
        // which the window treats as a failed read.
        auto shared = std::make_shared<std::unique_ptr<CSequence>>(std::move(song));
        files.song = [shared] { return std::move(*shared); };
        // info is reset first, so fields a previous open or import set (measure offset,
        // pre-measure ticks) do not carry over. Only the editor flag and the version are then set.
        files.info = {};
        files.info.editorData = true;
        files.info.version = version;
        EXPECT_EQ(window->OpenSequenceFile(path), 1);
        return window->GetSequence();
    }

    // This member hides the free function Track of the same name, which is why the tests call
    // ::cxtest::Track to build tracks.
    CEditTrack& Track(int i) { return *window->GetPianoRoll().GetTrackAt(i); }
    int TrackCount() { return window->GetPianoRoll().GetTrackCount(); }

    // The five lists name the same tracks.
    void ExpectListsAgree()
    {
        const int count = TrackCount();
        ASSERT_NE(window->GetSequence(), nullptr);
        // Counts are compared across the song's objects, the tab bar, the playback's waves and the
        // mixer channels. The loop then checks that objects and tab names follow the piano roll's
        // order one by one.
        EXPECT_EQ(window->GetSequence()->GetObjectCount(), count);
        EXPECT_EQ(window->GetTabBar().GetCount(), count);
        EXPECT_EQ(static_cast<int>(fakePlayback.waves.size()), count);
        EXPECT_EQ(static_cast<int>(frame.mixer.channels.size()), count);
        TrackPosition object = window->GetSequence()->GetHeadObjectPosition();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(window->GetSequence()->GetNextObject(object), Track(i).GetSequenceObject()) << i;
            EXPECT_EQ(window->GetTabBar().GetTabName(i).toStdString(), Track(i).GetName()) << i;
        }
    }

    DocumentPlayback fakePlayback;
    DocumentDialogs docDialogs;
    DocumentFrame frame;
    FakeFiles files;
    DocumentApp app;
    std::vector<std::string> boxes;
    std::vector<uint32_t> boxFlags;
    std::deque<int> answers;

private:
    cx::MessageBoxHandler m_previous;
};

// ---- round trips

TEST_F(ScoreWndDocumentTest, NewOpenImportAndSaveKeepTheModifiedStateAndTitle)
{
    // Set before the window is made, so the new song's master and the ruler both take 3
    // pre-measures.
    settings.preMeasure = 3;
    MakeEmpty();
    ASSERT_EQ(window->NewSequence(), 1);
    CSequence* song = window->GetSequence();
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(TrackCount(), 1);
    EXPECT_EQ(Track(0).GetName(), "Voice1");
    EXPECT_EQ(Track(0).GetPlayMode(), 1);
    EXPECT_EQ(Track(0).GetDynamicsMode(), 0);
    ASSERT_NE(Track(0).GetFirstSingerPosition(), nullptr);
    EXPECT_EQ(Track(0).GetItemAt(Track(0).GetFirstSingerPosition())->GetClock(), 0u);
    EXPECT_EQ(song->GetMasterTrack()->GetPreMeasure(), 3);
    EXPECT_EQ(window->GetRuler().GetPreMeasures(), 3);
    EXPECT_EQ(window->GetFileKind(), CScoreWnd::kFileNew);
    EXPECT_FALSE(window->IsModified());
    // New songs are numbered in turn per window. This is the first, and the second new song later
    // shows "Untitled2".
    EXPECT_EQ(frame.Title(), "Untitled1");
    ExpectListsAgree();

    // An edit marks the track and the title; its waves go.
    window->SetModified(0, 1, true);
    EXPECT_EQ(frame.Title(), "Untitled1 *");
    // The edited track's wave, index 0, is the only one made stale.
    EXPECT_EQ(fakePlayback.invalidated, std::vector<int>{0});

    // The save question, Yes: a new song goes through Save As; a .txt name is saved as .mid.
    answers = {cx::IDYES};
    files.savePaths = {"/songs/first.txt"};
    EXPECT_EQ(window->SaveModified(), 1);
    // The fake records each write as "kind path". The .txt name chosen in the dialog was written
    // as .mid, and the path, the kind, the recent list and the title all follow that name.
    EXPECT_EQ(files.saved, std::vector<std::string>{"mid /songs/first.mid"});
    EXPECT_EQ(window->GetPathName(), "/songs/first.mid");
    EXPECT_EQ(window->GetFileKind(), CScoreWnd::kFileSequence);
    EXPECT_EQ(app.recent, std::vector<std::string>{"/songs/first.mid"});
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(frame.Title(), "first.mid");
    // Not modified: no question.
    boxes.clear();
    // An unmodified song returns 1 at once, without a box.
    EXPECT_EQ(window->SaveModified(), 1);
    EXPECT_TRUE(boxes.empty());

    // Open: a song of two tracks.
    std::vector<std::unique_ptr<CSequenceObject>> two;
    // Track A plays with synthesis (mode 1) and B after it (mode 0). Their notes sit just after
    // Song's four pre-measures.
    two.push_back(::cxtest::Track("A", 1, {{4 * kBar, 480}}));
    two.push_back(::cxtest::Track("B", 0, {{4 * kBar + 480, 480}}));
    // The song opens as this version's editor data, so it keeps its clocks and is not modified by
    // opening.
    OpenSong(Song(std::move(two)), "/songs/two.mid");
    EXPECT_EQ(TrackCount(), 2);
    EXPECT_EQ(window->GetFileKind(), CScoreWnd::kFileSequence);
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(frame.Title(), "two.mid");
    EXPECT_EQ(window->GetCurrentTrackIndex(), 0);
    ExpectListsAgree();

    // Import of a plain file's track after the current one: named, shifted past the pre-measures,
    // the song modified.
    window->SelectTrack(0);
    // Resetting info makes the import a plain file (no editor data). The track's note at clock 0
    // therefore moves past the song's four pre-measures to 4 * kBar = 7680, and its empty name
    // becomes "Voice1".
    files.info = {};
    files.importTracks = [] {
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("", 0, {{0, 480}}));
        return tracks;
    };
    EXPECT_EQ(window->ImportSequenceFile("/songs/plain.mid"), 1);
    EXPECT_EQ(files.importAfter, std::vector<int>{0});
    ASSERT_EQ(TrackCount(), 3);
    EXPECT_EQ(Track(1).GetName(), "Voice1");
    EXPECT_EQ(Track(2).GetName(), "B");
    EXPECT_EQ(NoteClocks(Track(1)), std::vector<uint32_t>{4 * kBar});
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(frame.Title(), "two.mid *");
    // The import marks the song modified but leaves nothing on the undo stack.
    EXPECT_FALSE(window->GetUndoManager()->CanUndo());
    ExpectListsAgree();

    // Save (a sequence file): the same path, the title clean again.
    files.saved.clear();
    // A song opened as a sequence file saves to its own path without the dialog.
    window->OnDocumentCommand(CScoreWnd::kCmdFileSave);
    EXPECT_EQ(files.saved, std::vector<std::string>{"mid /songs/two.mid"});
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(frame.Title(), "two.mid");

    // A second new song counts on.
    ASSERT_EQ(window->NewSequence(), 1);
    EXPECT_EQ(frame.Title(), "Untitled2");
    EXPECT_TRUE(window->GetPathName().empty());
    ExpectListsAgree();
}

TEST_F(ScoreWndDocumentTest, FailedReadsAndWritesKeepTheSong)
{
    MakeEmpty();
    ASSERT_EQ(window->NewSequence(), 1);
    CSequence* song = window->GetSequence();
    // Marks the song modified, so the failed reads below can be seen not to clear that state.
    window->SetModified(-1, 1);
    // With the fake's readers empty, open, block open and import all return 0, and the current
    // song stays the same object.
    files.song = nullptr;
    EXPECT_EQ(window->OpenSequenceFile("/songs/broken.mid"), 0);
    EXPECT_EQ(window->OpenBlockFile("/songs/broken.qbk"), 0);
    files.importTracks = nullptr;
    EXPECT_EQ(window->ImportSequenceFile("/songs/broken.mid"), 0);
    EXPECT_EQ(window->GetSequence(), song);
    EXPECT_TRUE(window->IsModified());

    // A failed save leaves the path and the modified state.
    files.saveResult = 0;
    files.savePaths = {"/songs/x.mid"};
    EXPECT_EQ(window->SaveAs(), 0);
    EXPECT_TRUE(window->GetPathName().empty());
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(frame.Title(), "Untitled1 *");
    EXPECT_TRUE(app.recent.empty());
    // Cancel at the save question stops the caller.
    answers = {cx::IDCANCEL};
    // Cancel at the question returns 0 so the caller stops. No returns 1 without writing anything.
    EXPECT_EQ(window->SaveModified(), 0);
    answers = {cx::IDNO};
    EXPECT_EQ(window->SaveModified(), 1);
}

// ---- the edge cases

TEST_F(ScoreWndDocumentTest, MixedModesAskForOneAndCancelKeepsTheFormerSong)
{
    MakeEmpty();
    std::vector<std::unique_ptr<CSequenceObject>> first;
    first.push_back(::cxtest::Track("Old", 1, {{4 * kBar, 480}}));
    CSequence* former = OpenSong(Song(std::move(first)), "/songs/old.mid");
    // A copy of the wave list, to show that a cancelled open leaves the playback exactly as it
    // was.
    const std::vector<int> waves = fakePlayback.waves;

    // The lambda builds a fresh song on each call, since every open consumes the song it is
    // handed.
    auto mixed = [] {
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        // The two tracks differ in dynamics mode, 0 and 1, and that difference is what makes
        // opening ask the mode question.
        tracks.push_back(::cxtest::Track("S", 1, {{4 * kBar, 480}}, 0));
        tracks.push_back(::cxtest::Track("E", 1, {{4 * kBar, 480}}, 1));
        return Song(std::move(tracks));
    };
    auto shared = std::make_shared<std::unique_ptr<CSequence>>(mixed());
    files.song = [shared] { return std::move(*shared); };
    // modeAnswer is still 2, so the question is cancelled. The open returns 0, and the former
    // song, path, title, clean state and waves all stay.
    EXPECT_EQ(window->OpenSequenceFile("/songs/mixed.mid"), 0);
    EXPECT_EQ(docDialogs.modeAsked, 1);
    EXPECT_EQ(window->GetSequence(), former);
    EXPECT_EQ(window->GetPathName(), "/songs/old.mid");
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(frame.Title(), "old.mid");
    EXPECT_EQ(fakePlayback.waves, waves);

    // OK: the chosen mode for every track.
    docDialogs.modeAnswer = cx::IDOK;
    docDialogs.modeChosen = 1;
    OpenSong(mixed(), "/songs/mixed.mid");
    ASSERT_EQ(TrackCount(), 2);
    EXPECT_EQ(Track(0).GetDynamicsMode(), 1);
    EXPECT_EQ(Track(1).GetDynamicsMode(), 1);
}

TEST_F(ScoreWndDocumentTest, SixTracksWithSynthesisOpenWithTheLastTwoSwitchedAndOneReport)
{
    MakeEmpty();
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    // All six tracks ask for synthesis playback (mode 1).
    for (int i = 0; i < 6; ++i) tracks.push_back(::cxtest::Track("T" + std::to_string(i), 1, {{4 * kBar, 480}}));
    OpenSong(Song(std::move(tracks)), "/songs/six.mid");
    ASSERT_EQ(TrackCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // Tracks 0 to 3 keep mode 1. Tracks 4 and 5 are switched to mode 0 and marked modified,
        // and their waves are made in mode 0.
        EXPECT_EQ(Track(i).GetPlayMode(), i < 4 ? 1 : 0) << i;
        EXPECT_EQ(Track(i).GetModified(), i < 4 ? 0 : 1) << i;
    }
    EXPECT_EQ(fakePlayback.wavePlayModes, (std::vector<int>{1, 1, 1, 1, 0, 0}));
    // One report covers both switched tracks. The switch also leaves the song modified, so the
    // title carries the star.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kLimitReport), 1);
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(frame.Title(), "six.mid *");
}

TEST_F(ScoreWndDocumentTest, SaveAsGoesByTheExtension)
{
    struct Case {
        const char* chosen;
        const char* written;  // "" nothing
        const char* path;     // the document's path afterwards
        int kind;
    };
    // In order: .txt is replaced by .mid; .MID is kept as typed; a missing extension gets .mid; a
    // dot in a folder name is not taken as an extension; .QBK writes a block file but leaves the
    // document's path and kind; an empty name is a cancelled dialog and writes nothing.
    const Case cases[] = {
        {"/s/x.txt", "mid /s/x.mid", "/s/x.mid", CScoreWnd::kFileSequence},
        {"/s/x.MID", "mid /s/x.MID", "/s/x.MID", CScoreWnd::kFileSequence},
        {"/s/x", "mid /s/x.mid", "/s/x.mid", CScoreWnd::kFileSequence},
        {"/s.d/x", "mid /s.d/x.mid", "/s.d/x.mid", CScoreWnd::kFileSequence},
        {"/s/x.QBK", "qbk /s/x.QBK", "/songs/song.mid", CScoreWnd::kFilePlainMidi},
        {"", "", "/songs/song.mid", CScoreWnd::kFilePlainMidi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // A fresh window and fresh fakes for each case, so asked and saved hold this case's
        // entries only.
        MakeEmpty();
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("A", 1, {{4 * kBar, 480}}));
        auto shared = std::make_shared<std::unique_ptr<CSequence>>(Song(std::move(tracks)));
        files = FakeFiles();
        files.song = [shared] { return std::move(*shared); };
        ASSERT_EQ(window->OpenSequenceFile("/songs/song.mid"), 1);
        // The default info has no editor data, so the song opens as a plain MIDI file.
        ASSERT_EQ(window->GetFileKind(), CScoreWnd::kFilePlainMidi);
        files.savePaths = {c.chosen};
        window->OnDocumentCommand(CScoreWnd::kCmdFileSaveAs);
        ASSERT_EQ(files.asked.size(), 1u);
        // The dialog is offered the .mid extension and the file's own name.
        EXPECT_EQ(files.asked[0].defaultExtension, "mid");
        EXPECT_EQ(files.asked[0].proposedName, "song.mid");
        EXPECT_EQ(files.saved, *c.written ? std::vector<std::string>{c.written} : std::vector<std::string>{});
        EXPECT_EQ(window->GetPathName(), c.path);
        EXPECT_EQ(window->GetFileKind(), c.kind);
    }
}

TEST_F(ScoreWndDocumentTest, SaveStopsAtACheckThatFails)
{
    MakeEmpty();
    ASSERT_EQ(window->NewSequence(), 1);
    // The fake verifier fails on track 0 with code 1, so SaveAs returns 0 before the dialog and
    // writes nothing.
    files.verifier.failTrack = 0;
    files.verifier.code = 1;
    files.savePaths = {"/s/x.mid"};
    EXPECT_EQ(window->SaveAs(), 0);
    EXPECT_TRUE(files.asked.empty()) << "the check comes before the dialog";
    EXPECT_TRUE(files.saved.empty());
    EXPECT_EQ(files.verifierRuns, 1);
    // Save of a sequence file likewise writes nothing.
    files.verifier = FakeVerifier();
    files.savePaths = {"/s/x.mid"};
    ASSERT_EQ(window->SaveAs(), 1);
    files.saved.clear();
    files.verifier.failTrack = 0;
    files.verifier.code = 5;
    window->SetModified(-1, 1);
    answers = {cx::IDYES};
    EXPECT_EQ(window->SaveModified(), 0) << "a save that did not happen stops the caller";
    EXPECT_TRUE(files.saved.empty());
    EXPECT_TRUE(window->IsModified());
}

// A track without its singer at clock 0 would give a file that no longer opens: the save puts
// the default singer of the track's language there, as a step the track's Undo takes back, or
// refuses to save and names the track.
TEST_F(ScoreWndDocumentTest, ASaveGivesEveryTrackItsSingerAtTheStart)
{
    // Returns -1 when no singer sits at clock 0, and -2 when the singer there has no CIconSinger.
    // Otherwise it returns that singer's language code.
    auto startLanguage = [](CEditTrack& track) {
        const CEditSingerItem* singer = track.FindSingerAt(0);
        if (!singer || singer->GetClock() != 0) return -1;
        const auto* icon = dynamic_cast<const CIconSinger*>(singer->GetIconObject());
        return icon ? icon->GetLanguageCode() : -2;
    };
    MakeEmpty();
    ASSERT_EQ(window->NewSequence(), 1);
    // An added track has no singer until the singer editor gives it one.
    ASSERT_EQ(window->AddTrackWithUndo(), 1);
    ASSERT_EQ(TrackCount(), 2);
    ASSERT_EQ(startLanguage(Track(1)), -1);
    // The track's initial language decides which default singer the save puts at its start:
    // language 1 here, against track 0's 0.
    Track(1).GetSequenceObject()->SetInitialLanguage(1);
    files.savePaths = {"/s/song.mid"};
    ASSERT_EQ(window->SaveAs(), 1);
    EXPECT_EQ(files.saved, std::vector<std::string>{"mid /s/song.mid"});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(startLanguage(Track(0)), 0);
    EXPECT_EQ(startLanguage(Track(1)), 1);
    // The singer put there is the track's last step: its Undo takes it away again.
    ASSERT_EQ(Track(1).Undo(), 1);
    EXPECT_EQ(startLanguage(Track(1)), -1);

    // No default singer to give: nothing is written, and the message names the track.
    files.saved.clear();
    files.noDefaultSinger = true;
    // With no default singer available, the direct save returns 0, writes nothing and raises one
    // box.
    EXPECT_EQ(window->SaveSequenceFile("/s/song.mid", true), 0);
    EXPECT_TRUE(files.saved.empty());
    ASSERT_EQ(boxes.size(), 1u);
    // Tracks are numbered from 1 in the message, so index 1 reads "Track 2".
    EXPECT_EQ(boxes[0], "Failed to save Cantorix MIDI file !\n\n-> Track 2 : " + Track(1).GetName() +
                            " has no singer at its start, and none could be set there.");
}

TEST_F(ScoreWndDocumentTest, NewOnAnExpertSongAsksForTheMode)
{
    struct Case {
        int answer;
        int mode;        // of the new song's track
        bool replaced;
    };
    // Yes makes a new song whose track is in mode 1, and No one in mode 0. Cancel keeps the expert
    // song, yet CreateNewSequence still returns 1 in all three cases.
    for (const Case c : {Case{cx::IDYES, 1, true}, Case{cx::IDNO, 0, true}, Case{cx::IDCANCEL, 1, false}}) {
        SCOPED_TRACE(c.answer);
        MakeEmpty();
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("Expert", 1, {{4 * kBar, 480}}, 1));
        OpenSong(Song(std::move(tracks)), "/songs/expert.mid");
        boxes.clear();
        answers = {c.answer};
        EXPECT_EQ(window->CreateNewSequence(), 1);
        EXPECT_EQ(boxes, std::vector<std::string>{"Create new sequence by \"Expert Mode\" ?"});
        // The song is known by its file: a new one has none (the freed song's address may be reused).
        EXPECT_EQ(window->GetPathName().empty(), c.replaced);
        EXPECT_EQ(Track(0).GetDynamicsMode(), c.mode);
        EXPECT_EQ(Track(0).GetName(), c.replaced ? "Voice1" : "Expert");
    }
}

TEST_F(ScoreWndDocumentTest, ImportIntoASongWithoutACurrentTrackDoesNothing)
{
    MakeEmpty();
    // A song with no tracks has no current track, so an import has nowhere to go. It returns 0
    // before reading, and the fake's import list stays empty.
    window->SetSequence(Song({}));
    files.importTracks = [] {
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("New", 0, {{0, 480}}));
        return tracks;
    };
    EXPECT_EQ(window->ImportSequenceFile("/songs/plain.mid"), 0);
    EXPECT_TRUE(files.imported.empty());
    EXPECT_EQ(window->GetSequence()->GetObjectCount(), 0);
    // Without a song there is nothing to import into either.
    MakeEmpty();
    EXPECT_EQ(window->ImportSequenceFile("/songs/plain.mid"), 0);
}

TEST_F(ScoreWndDocumentTest, BlockFileOpenedWhilePlayingStopsPlayBeforeAnyWaveGoes)
{
    MakeEmpty();
    ASSERT_EQ(window->NewSequence(), 1);
    ASSERT_EQ(fakePlayback.waves.size(), 1u);
    // Marks playback as running, so opening a block must stop it before it removes the old waves.
    fakePlayback.playing = true;
    files.blockTracks = [] {
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("B1", 0, {{4 * kBar, 480}}));
        tracks.push_back(::cxtest::Track("B2", 0, {{4 * kBar, 480}}));
        return tracks;
    };
    // Each wave removal is recorded with whether play was still on at that moment. None may be
    // true, and the list must not be empty, or the count check would prove nothing.
    fakePlayback.removedWhilePlaying.clear();
    ASSERT_EQ(window->OpenBlockFile("/blocks/x.QBK"), 1);
    EXPECT_GE(fakePlayback.stops, 1);
    ASSERT_FALSE(fakePlayback.removedWhilePlaying.empty());
    EXPECT_EQ(std::count(fakePlayback.removedWhilePlaying.begin(), fakePlayback.removedWhilePlaying.end(), true), 0);
    // The block file becomes the document's path, kind and title, keeping its upper-case
    // extension.
    EXPECT_EQ(window->GetPathName(), "/blocks/x.QBK");
    EXPECT_EQ(window->GetFileKind(), CScoreWnd::kFileBlock);
    EXPECT_EQ(frame.Title(), "x.QBK");
    ExpectListsAgree();
    // A block file that cannot be read leaves play alone.
    fakePlayback.playing = true;
    const int stops = fakePlayback.stops;
    // With no block tracks to read, the open fails before touching play, so the stop count stays
    // the same.
    files.blockTracks = nullptr;
    EXPECT_EQ(window->OpenBlockFile("/blocks/broken.qbk"), 0);
    EXPECT_TRUE(fakePlayback.playing);
    EXPECT_EQ(fakePlayback.stops, stops);
}

// ---- the check's report

TEST_F(ScoreWndDocumentTest, TheReportNamesTheErrorTrackAndPositionAndShowsThePlace)
{
    struct Case {
        int code;
        int list;
        const char* text;
        int lane;  // 0: unchanged
    };
    // B's note at 5 * kBar + 480 = 10080 sits one measure and one 480-clock beat past the four
    // pre-measures of 4 * kBar = 7680, shown as [2:2:000]. Code 1 prints no position. A lane of 0
    // means the pane keeps its lane, and code 13 picks its lane by the list.
    const Case cases[] = {
        {2, 0, "Some notes are overlapped.\nTrack 2 : B\nPosition [2:2:000]\nPlease modify the notes or run [Job]-->[Normalize Objects]", 0},
        {3, 0, "Dynamics icons are overlapped.\nTrack 2 : B\nPosition [2:2:000]\nPlease modify the icons.", 0},
        {10, 0, "Invalid Note Data.\nTrack 2 : B\nPosition [2:2:000]\n-> Controll Parameter : error 10 !", 6},
        {12, 0, "Invalid Note Data.\nTrack 2 : B\nPosition [2:2:000]\n-> Controll Parameter : error 12 !", 6},
        {13, 21, "Invalid Note Data.\nTrack 2 : B\nPosition [2:2:000]\n-> Controll Parameter : error 13 !", 3},
        {13, 5, "Invalid Note Data.\nTrack 2 : B\nPosition [2:2:000]\n-> Controll Parameter : error 13 !", 11},
        {6, 0, "Invalid Note Data.\nTrack 2 : B\nPosition [2:2:000]\n-> Pianoroll : error 6 !", 0},
        {1, 0, "Invalid Note Data.\nTrack 2 : B\n\n-> Pianoroll : error 1 !", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MakeEmpty();
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("A", 0, {{4 * kBar, 480}}));
        tracks.push_back(::cxtest::Track("B", 1, {{5 * kBar + 480, 480}}));
        OpenSong(Song(std::move(tracks)));
        const int lane = window->GetCtrlPane().GetLaneType();
        files.verifier = FakeVerifier();
        files.verifier.failTrack = 1;
        files.verifier.code = c.code;
        files.verifier.clock = 5 * kBar + 480;
        files.verifier.list = c.list;
        boxes.clear();
        // Mask 3 covers tracks in modes 0 and 1, as the next test's cases show, so both A and B
        // are checked. The fake fails on B, index 1.
        EXPECT_EQ(window->VerifyEvents(CScoreWnd::kMaskSave, true, 3), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.text);
        EXPECT_EQ(boxFlags[0], cx::MB_OK | cx::MB_ICONEXCLAMATION | cx::MB_SYSTEMMODAL);
        // The failure selects the failed track in both the window and the tab bar, and moves the
        // ruler's cursor. For code 1 the cursor goes to 3 * kBar = 5760 and not to the note.
        EXPECT_EQ(window->GetCurrentTrackIndex(), 1);
        EXPECT_EQ(window->GetTabBar().GetSelectedIndex(), 1);
        EXPECT_EQ(window->GetCtrlPane().GetLaneType(), c.lane ? c.lane : lane);
        EXPECT_EQ(window->GetRuler().m_cursorClock, c.code == 1 ? 3 * kBar : 5 * kBar + 480);
        // Without report: no message, the same answer.
        boxes.clear();
        // Without the report the same check returns the same 0 but shows no box.
        EXPECT_EQ(window->VerifyEvents(CScoreWnd::kMaskSave, false, 3), 0);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(ScoreWndDocumentTest, TheCheckTakesTheTracksOfThePlayModesAndKeepsAnAdjustedPresend)
{
    MakeEmpty();
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    tracks.push_back(::cxtest::Track("Off", -1, {{4 * kBar, 480}}));
    tracks.push_back(::cxtest::Track("After", 0, {{4 * kBar, 480}}));
    tracks.push_back(::cxtest::Track("With", 1, {{4 * kBar, 480}}));
    OpenSong(Song(std::move(tracks)));
    using Names = std::vector<std::string>;
    // Mask bit 1 takes the mode 0 track, bit 2 the mode 1 track and bit 4 the mode -1 track.
    // Tracks are checked in song order. Mask 0 checks none, yet the adjusted presend of 800 is
    // still stored.
    const std::pair<int, Names> cases[] = {
        {1, {"After"}}, {2, {"With"}}, {3, {"After", "With"}}, {4, {"Off"}}, {7, {"Off", "After", "With"}}, {0, {}}};
    for (const auto& [mask, expected] : cases) {
        SCOPED_TRACE(mask);
        Names checked;
        files.verifier = FakeVerifier();
        files.verifier.checked = &checked;
        files.verifier.presendAdjusted = true;
        files.presends.clear();
        EXPECT_EQ(window->VerifyEvents(CScoreWnd::kMaskPlay, true, mask), 1);
        EXPECT_EQ(checked, expected);
        EXPECT_EQ(files.presends, std::vector<int>{800});
    }
    // The first error stops the check: the tracks after it are not looked at.
    Names checked;
    files.verifier = FakeVerifier();
    files.verifier.checked = &checked;
    files.verifier.failTrack = 0;
    files.verifier.code = 2;
    files.verifier.presendAdjusted = true;
    files.presends.clear();
    // The fake fails on the first track, "Off", under mask 7. No later track is checked, and no
    // presend is stored.
    EXPECT_EQ(window->VerifyEvents(CScoreWnd::kMaskPlay, false, 7), 0);
    EXPECT_EQ(checked, Names{"Off"});
    EXPECT_TRUE(files.presends.empty()) << "a failed check keeps nothing";
}

// ---- what opening does to plain and old files

TEST_F(ScoreWndDocumentTest, PlainFileIsShiftedPastThePreMeasuresAndTrimmedAfterTheLastMeasure)
{
    settings.preMeasure = 4;
    MakeEmpty();
    constexpr uint32_t kShift = 5 * kBar;  // four pre-measures and the chosen offset of one
    // 4 pre-measures plus 999 measures gives 1003 * kBar = 1925760, the last clock any item may
    // keep after the shift.
    constexpr uint32_t kLimit = (4 + 999) * kBar;
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    TrackBuilder b;
    b.Singer(0, 0, 0)
        .Note({0, 480, 60, {"a"}})
        .Note({997 * kBar, 480, 62, {"b"}})                    // ends inside after the shift
        .Note({998 * kBar + 960, 960, 64, {"c"}})              // crosses the last measure after it
        .Points(21, {{0, 0, 0}, {997 * kBar, 10, 0}, {999 * kBar, 20, 0}});
    std::unique_ptr<CSequenceObject> track = b.Build();
    track->SetPlayMode(0);
    tracks.push_back(std::move(track));
    // After the 5-measure shift, the note at 997 * kBar starts at 1002 * kBar and ends inside the
    // limit. The note at 998 * kBar + 960 would start at 1003 * kBar + 960, past it, so it goes.
    // Likewise the point at 999 * kBar would land at 1004 * kBar and goes.
    auto shared = std::make_shared<std::unique_ptr<CSequence>>(
        Song(std::move(tracks), 0, {{kBar, 400000}, {999 * kBar, 300000}}));
    files.song = [shared] { return std::move(*shared); };
    files.info = {};
    // No editor data makes this a plain file. Its measure offset of 1 plus the settings' 4
    // pre-measures gives the 5-measure shift, while the song's own pre-measure count of 0 is
    // replaced by 4.
    files.info.editorData = false;
    files.info.measureOffset = 1;
    ASSERT_EQ(window->OpenSequenceFile("/songs/plain.MID"), 1);
    EXPECT_EQ(window->GetFileKind(), CScoreWnd::kFilePlainMidi);
    EXPECT_EQ(window->GetSequence()->GetMasterTrack()->GetPreMeasure(), 4);
    EXPECT_EQ(window->GetRuler().GetPreMeasures(), 4);
    EXPECT_EQ(NoteClocks(Track(0)), (std::vector<uint32_t>{kShift, 997 * kBar + kShift}));
    // The singer at the start stays there.
    EXPECT_EQ(Track(0).GetItemAt(Track(0).GetFirstSingerPosition())->GetClock(), 0u);
    std::vector<uint32_t> points;
    for (const tagBreakPoint& p : *Track(0).GetBreakPointList(21, 0)) points.push_back(p.clock);
    EXPECT_EQ(points, (std::vector<uint32_t>{kShift, 997 * kBar + kShift}));
    for (uint32_t clock : points) EXPECT_LE(clock, kLimit);
    std::vector<uint32_t> tempos;
    for (const MasterEvent& e : ReadMasterEvents(*window->GetSequence()->GetMasterTrack())) {
        if (e.Is(kMasterTempo)) tempos.push_back(e.clock);
    }
    // The tempo at kBar moves to 6 * kBar = 11520. The one at 999 * kBar would land past the limit
    // and goes. One tempo at clock 0 is expected as well.
    EXPECT_EQ(tempos, (std::vector<uint32_t>{0, kBar + kShift}));
    // An empty result means the track's items still agree with its stream after the shift and the
    // trim.
    EXPECT_TRUE(CheckItemsMatchStream(Track(0)).empty());
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(frame.Title(), "plain.MID");
}

TEST_F(ScoreWndDocumentTest, ImportedEditorTracksMoveFromTheirPreMeasuresToTheSongs)
{
    MakeEmpty();
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    tracks.push_back(::cxtest::Track("A", 0, {{4 * kBar, 480}}));
    OpenSong(Song(std::move(tracks)));
    files.info = {};
    files.info.editorData = true;
    // The source track had two measures of lead-in, against the song's four. Its items therefore
    // move by 2 * kBar: the note at 2 * kBar to 4 * kBar = 7680, and the singer at 2 * kBar
    // likewise. The singer at kBar, inside the source's lead-in, is dropped while the one at 0
    // stays.
    files.info.preMeasureTicks = 2 * kBar;
    files.importTracks = [] {
        TrackBuilder b;
        b.Singer(0, 0, 0).Singer(kBar, 1, 2).Singer(2 * kBar, 0, 1).Note({2 * kBar, 480, 60, {"a"}});
        std::unique_ptr<CSequenceObject> track = b.Build();
        track->SetName("Two bars ahead");
        std::vector<std::unique_ptr<CSequenceObject>> out;
        out.push_back(std::move(track));
        return out;
    };
    ASSERT_EQ(window->ImportSequenceFile("/songs/other.mid"), 1);
    ASSERT_EQ(TrackCount(), 2);
    EXPECT_EQ(NoteClocks(Track(1)), std::vector<uint32_t>{4 * kBar});
    std::vector<uint32_t> singers;
    for (POSITION pos = Track(1).GetFirstSingerPosition(); pos;) singers.push_back(Track(1).GetNextSinger(pos)->GetClock());
    EXPECT_EQ(singers, (std::vector<uint32_t>{0, 4 * kBar})) << "the source's lead-in singer goes";
    EXPECT_EQ(NoteClocks(Track(0)), std::vector<uint32_t>{4 * kBar}) << "the song's own tracks stay";
}

TEST_F(ScoreWndDocumentTest, OldFileLeadInBecomesTheConfiguredPreMeasures)
{
    settings.preMeasure = 4;
    MakeEmpty();
    TrackBuilder b;
    b.Singer(0, 0, 0).Singer(960, 1, 1).Note({2 * kBar, 480, 60, {"a"}}).Note({2 * kBar + 960, 480, 62, {"b"}});
    std::unique_ptr<CSequenceObject> track = b.Build();
    track->SetName("Old");
    track->SetPlayMode(0);
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    tracks.push_back(std::move(track));
    // Version 150 marks an older file, which opening converts and reports in a box. Its one
    // pre-measure is replaced by the settings' four.
    OpenSong(Song(std::move(tracks), 1), "/songs/old.mid", 150);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "This sequence is converted to new CANTORIX Midi format.");
    EXPECT_EQ(window->GetSequence()->GetMasterTrack()->GetPreMeasure(), 4);
    EXPECT_EQ(window->GetRuler().GetPreMeasures(), 4);
    // Two whole measures before the first note were the lead-in; four take their place.
    EXPECT_EQ(NoteClocks(Track(0)), (std::vector<uint32_t>{4 * kBar, 4 * kBar + 960}));
    std::vector<uint32_t> singers;
    for (POSITION pos = Track(0).GetFirstSingerPosition(); pos;) singers.push_back(Track(0).GetNextSinger(pos)->GetClock());
    EXPECT_EQ(singers, (std::vector<uint32_t>{0, 4 * kBar})) << "the lead-in's singer now starts the song";
    EXPECT_TRUE(CheckItemsMatchStream(Track(0)).empty());
    // The conversion changes the track's clocks, so at least one wave is made stale.
    EXPECT_FALSE(fakePlayback.invalidated.empty());
}

TEST_F(ScoreWndDocumentTest, TheMixerStateTravelsBetweenThePlayerAndTheHeader)
{
    MakeEmpty();
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    tracks.push_back(::cxtest::Track("A", 1, {{4 * kBar, 480}}));
    tracks.push_back(::cxtest::Track("B", 1, {{4 * kBar, 480}}));
    auto song = Song(std::move(tracks));
    CMasterTrack* header = song->GetMasterTrack();
    // Header values the open must pass to the player and the mixer. The mixer's text shows -60 as
    // -6, a pan of 32 as 0.5 and -64 as -1.
    header->SetMasterAmplitude(-60);
    header->SetMasterPanpot(32);
    header->SetMasterMute(1);
    header->SetOutputMode(2);
    header->SetTracks(2);
    header->SetAmplitude(1, -120);
    header->SetPanpot(1, -64);
    header->SetSolo(1, 1);
    header->SetMute(0, 1);
    OpenSong(std::move(song));
    ASSERT_FALSE(fakePlayback.masters.empty());
    EXPECT_EQ(fakePlayback.masters.back().masterVolume, -60);
    EXPECT_EQ(fakePlayback.masters.back().masterPan, 32);
    EXPECT_EQ(fakePlayback.masters.back().outputMode, 2);
    ASSERT_EQ(fakePlayback.trackStates.size(), 2u);
    EXPECT_EQ(fakePlayback.trackStates[1].second.volume, -120);
    EXPECT_EQ(fakePlayback.trackStates[1].second.solo, 1);
    EXPECT_EQ(frame.mixer.shown, (std::vector<std::string>{"master -6.000000 0.500000 1", "0 1 0.000000 0.000000",
                                                           "1 2 -12.000000 -1.000000"}));

    // Saving takes the player's values and the waves' play modes into the header.
    fakePlayback.hasState = true;
    fakePlayback.state.masterVolume = 20;
    // One state per track, for tracks 0 and 1. The checks below show which of them the header and
    // the tracks' play modes take.
    fakePlayback.state.tracks = {{-10, 5, 0, 1, 0}, {0, 0, 1, 0, -1}};
    ASSERT_EQ(window->SaveSequenceFile("/songs/song.mid", true), 1);
    CMasterTrack* master = window->GetSequence()->GetMasterTrack();
    EXPECT_EQ(master->GetMasterAmplitude(), 20);
    EXPECT_EQ(master->GetTracks(), 2);
    EXPECT_EQ(master->GetAmplitude(0), -10);
    EXPECT_EQ(master->GetPanpot(0), 5);
    EXPECT_EQ(master->GetMute(1), 1);
    EXPECT_EQ(Track(0).GetPlayMode(), 0);
    EXPECT_EQ(Track(1).GetPlayMode(), -1);
}

// ---- the singer editor

TEST_F(ScoreWndDocumentTest, ANewSongAndAnAddedTrackOpenTheSingerEditorOnTheirTrack)
{
    MakeEmpty();
    std::unique_ptr<CArdelDBManager> database = OpenSingerDatabase(Root());
    window->GetPianoRoll().SetIconDatabase(database.get());

    // The new song's default singer is offered; the chosen one replaces it and its bank becomes
    // the track's language. A fresh song stays unmodified; its wave is stale.
    docDialogs.singerAnswers = {{CScoreWnd::kSingerChosen, 1, 5}};
    ASSERT_EQ(window->NewSequence(), 1);
    EXPECT_EQ(docDialogs.singerShown, std::vector<std::string>{"1 0 0"});
    EXPECT_EQ(SingersOf(Track(0)), std::vector<std::string>{"0 1 5 Bass"});
    EXPECT_EQ(Track(0).GetInitialLanguage(), 1);
    // The chosen singer makes wave 0 stale without marking the fresh song modified.
    EXPECT_EQ(fakePlayback.invalidated, std::vector<int>{0});
    EXPECT_FALSE(window->IsModified());

    // An added track gets the editor too, as its current track, and stays added whatever the
    // editor answers (here a singer the track, without a singer of its own, cannot take).
    docDialogs.singerAnswers = {{CScoreWnd::kSingerChosen, 1, 0}};
    EXPECT_EQ(window->AddTrackWithUndo(), 1);
    ASSERT_EQ(docDialogs.singerShown.size(), 2u);
    // Only the mode, the first field, is checked: 1, the mode in which a choice is applied.
    EXPECT_EQ(docDialogs.singerShown[1].front(), '1') << "choosing the track's singer";
    EXPECT_EQ(window->GetCurrentTrackIndex(), 1);
    // Adding the track is an undo step, whatever the editor did.
    EXPECT_TRUE(window->GetUndoManager()->CanUndo());
    ExpectListsAgree();

    // The singer list (32911) opens the editor in its list mode, where a choice changes nothing.
    docDialogs.singerAnswers = {{CScoreWnd::kSingerChosen, 0, 0}};
    window->SelectTrack(0);
    EXPECT_TRUE(window->OnCommand(CScoreWnd::kCmdSingerList));
    // The editor opens in mode 0 on Bass, and the choice of bank 1 program 0 leaves the track as
    // it was.
    EXPECT_EQ(docDialogs.singerShown.back(), "0 1 5");
    EXPECT_EQ(SingersOf(Track(0)), std::vector<std::string>{"0 1 5 Bass"});
}

TEST_F(ScoreWndDocumentTest, TheSingerEditorsResultDecidesWhatChanges)
{
    struct Case {
        const char* name;
        int mode;
        DocumentDialogs::SingerAnswer answer;
        int result;
        const char* singer;          // the first singer after
        std::vector<int> invalidated;  // the waves made stale
    };
    // In order: -1 and 0 change nothing; kSingerNoChange overrides the other bits; a choice
    // applies only in mode 1; a choice the database lacks returns 0; a change of voices makes
    // every wave stale (-1), after wave 0 when a singer was chosen as well.
    const int chosen = CScoreWnd::kSingerChosen;
    const int changed = CScoreWnd::kSingerVoicesChanged;
    const Case cases[] = {
        {"the editor cannot run", 1, {-1, 1, 5}, 1, "0 0 0 Sakura", {}},
        {"nothing changed", 1, {0}, 1, "0 0 0 Sakura", {}},
        {"no change whatever else it says", 1, {CScoreWnd::kSingerNoChange | chosen | changed, 1, 5}, 1, "0 0 0 Sakura", {}},
        {"a singer chosen", 1, {chosen, 1, 0}, 1, "0 1 0 Alto", {0}},
        {"a singer the database lacks", 1, {chosen, 9, 9}, 0, "0 0 0 Sakura", {}},
        {"a choice in the list mode", 0, {chosen, 1, 0}, 1, "0 0 0 Sakura", {}},
        {"voices changed", 1, {changed}, 1, "0 0 0 Sakura", {-1}},
        {"chosen and voices changed", 1, {chosen | changed, 1, 5}, 1, "0 1 5 Bass", {0, -1}},
    };
    MakeEmpty();
    std::unique_ptr<CArdelDBManager> database = OpenSingerDatabase(Root());
    window->GetPianoRoll().SetIconDatabase(database.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        tracks.push_back(::cxtest::Track("A", 0, {{4 * kBar, 480}}));
        OpenSong(Song(std::move(tracks)));
        POSITION singer = Track(0).GetFirstSingerPosition();
        // Reloading the first singer from the database at bank 0 program 0 gives its icon the
        // database's name. That is why the unchanged cases expect Sakura.
        ASSERT_TRUE(database->ReloadSingerIcon(dynamic_cast<CIconSinger*>(Track(0).GetNextSinger(singer)->GetIconObject()), 0, 0));
        fakePlayback.invalidated.clear();
        boxes.clear();
        docDialogs.singerAnswers = {c.answer};
        EXPECT_EQ(window->EditTrackSinger(0, c.mode), c.result);
        EXPECT_EQ(SingersOf(Track(0)), std::vector<std::string>{c.singer});
        EXPECT_EQ(fakePlayback.invalidated, c.invalidated);
        EXPECT_TRUE(boxes.empty()) << "every singer is in the database";
    }
}

TEST_F(ScoreWndDocumentTest, SingersTheDatabaseLostBecomeTheFirstOfTheirBankOrTheFirstOfAll)
{
    MakeEmpty();
    std::unique_ptr<CArdelDBManager> database = OpenSingerDatabase(Root());
    window->GetPianoRoll().SetIconDatabase(database.get());
    TrackBuilder kept;
    // Bank 1 program 5 is in the database and stays, and so does the singer at 6 * kBar = 11520.
    // In the second track, bank 1 program 7 is missing, so it becomes Alto, the first of bank 1,
    // at 5 * kBar = 9600.
    kept.Singer(0, 1, 5).Singer(6 * kBar, 0, 0);
    TrackBuilder sameBank;
    sameBank.Singer(0, 0, 0).Singer(5 * kBar, 1, 7);
    TrackBuilder lostBank;
    // Bank 2 is missing altogether, so this singer becomes the first singer of the whole database,
    // and the track's language follows that singer's bank, 0.
    lostBank.Singer(0, 2, 3);
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    for (TrackBuilder* b : {&kept, &sameBank, &lostBank}) tracks.push_back(b->Build());
    tracks.back()->SetInitialLanguage(2);
    OpenSong(Song(std::move(tracks)));
    window->GetCtrlPane().SetLaneType(6, false);
    boxes.clear();
    boxFlags.clear();

    // The voices changed under the editor: one message, every wave stale.
    docDialogs.singerAnswers = {{CScoreWnd::kSingerVoicesChanged}};
    EXPECT_EQ(window->EditTrackSinger(0, 1), 1);
    // All the replacements across the three tracks give a single box, with only the exclamation
    // flag.
    EXPECT_EQ(boxes, std::vector<std::string>{"Some singers are set to the default."});
    EXPECT_EQ(boxFlags, std::vector<uint32_t>{cx::MB_ICONEXCLAMATION});
    EXPECT_EQ(SingersOf(Track(0)), (std::vector<std::string>{"0 1 5 Singer E", "11520 0 0 Singer J"}));
    EXPECT_EQ(SingersOf(Track(1)), (std::vector<std::string>{"0 0 0 Singer J", "9600 1 0 Alto"}));
    EXPECT_EQ(Track(1).GetInitialLanguage(), 0) << "a later singer leaves the language";
    EXPECT_EQ(SingersOf(Track(2)), std::vector<std::string>{"0 0 0 Sakura"});
    EXPECT_EQ(Track(2).GetInitialLanguage(), 0) << "the first singer's bank is the track's language";
    EXPECT_EQ(fakePlayback.invalidated, std::vector<int>{-1});

    // Nothing lost any more: no message. The control pane's singer editor takes the same path.
    boxes.clear();
    // Nothing is missing after the first reload, so it returns false. RevalidateSingers also
    // returns false but still makes every wave stale.
    EXPECT_FALSE(window->ReloadMissingSingers());
    fakePlayback.invalidated.clear();
    EXPECT_FALSE(window->RevalidateSingers());
    EXPECT_EQ(fakePlayback.invalidated, std::vector<int>{-1});
    EXPECT_TRUE(boxes.empty());

    // Without a database nothing is reloaded.
    window->GetPianoRoll().SetIconDatabase(nullptr);
    // With no database set, the reload returns false at once.
    EXPECT_FALSE(window->ReloadMissingSingers());
}

// ---- the panes' in-place boxes

TEST_F(ScoreWndDocumentTest, TheRollsAndTheControlPanesBoxesEndThroughTheWindow)
{
    MakeEmpty();
    window->show();
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    tracks.push_back(::cxtest::Track("A", 0, {{4 * kBar, 480}}));
    OpenSong(Song(std::move(tracks)));
    CPianoRoll& roll = window->GetPianoRoll();
    POSITION first = Track(0).GetFirstNotePosition();
    CEditNoteItem* note = Track(0).GetNextNote(first);

    // A lyric typed into the roll's box: the track is marked (title, stale wave); Escape leaves
    // everything as it was. The follow flag is set either way.
    struct Case {
        const char* name;
        Qt::Key key;
        bool modified;
    };
    for (const Case& c : {Case{"Escape", Qt::Key_Escape, false}, Case{"Enter", Qt::Key_Return, true}}) {
        SCOPED_TRACE(c.name);
        // Follow is cleared first, so the check below shows the box setting it again on either
        // key.
        window->SetFollow(false);
        fakePlayback.invalidated.clear();
        // A double click on the note's lyric label opens the roll's entry box. Enter then commits
        // "to" and Escape discards it, and either key closes the box.
        const QRect label = roll.LyricLabelRect(note, roll.LayoutNote(roll.ItemRect(note)), 0);
        ASSERT_EQ(roll.OnLButtonDblClk(0, label.center()), CPianoRoll::kResultEntry);
        CInPlaceEdit* box = roll.GetEntryBox();
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, "to");
        QTest::keyClick(box, c.key);
        EXPECT_EQ(roll.GetEntryBox(), nullptr);
        EXPECT_TRUE(window->GetFollow());
        EXPECT_EQ(window->IsModified(), c.modified);
        EXPECT_EQ(frame.Title(), c.modified ? "song.mid *" : "song.mid");
        EXPECT_EQ(fakePlayback.invalidated, c.modified ? std::vector<int>{0} : std::vector<int>{});
    }

    // A velocity typed into the control pane's box marks the track; Escape changes nothing.
    OpenSong(Song([] {
        std::vector<std::unique_ptr<CSequenceObject>> one;
        one.push_back(::cxtest::Track("A", 0, {{4 * kBar, 480}}));
        return one;
    }()));
    CCtrlTrackPane& pane = window->GetCtrlPane();
    // Passes whether the call switches the pane to lane 1 or the pane is already on it.
    ASSERT_TRUE(pane.SetLaneType(1, false) || pane.GetLaneType() == 1);
    // Selecting every note gives the value edit something to change.
    Track(0).SelectAll(1);
    for (const Case& c : {Case{"Escape", Qt::Key_Escape, false}, Case{"Enter", Qt::Key_Return, true}}) {
        SCOPED_TRACE(c.name);
        fakePlayback.invalidated.clear();
        pane.BeginValueEdit();
        CInPlaceEdit* box = pane.InPlaceEdit();
        ASSERT_NE(box, nullptr);
        // The edit kind is 1 while the box is open and back to 0 once Enter or Escape closes it.
        ASSERT_EQ(pane.GetEditKind(), 1);
        QTest::keyClicks(box, "99");
        QTest::keyClick(box, c.key);
        EXPECT_EQ(pane.GetEditKind(), 0);
        EXPECT_EQ(window->IsModified(), c.modified);
        EXPECT_EQ(fakePlayback.invalidated, c.modified ? std::vector<int>{0} : std::vector<int>{});
    }
}

}  // namespace
}  // namespace cxtest
