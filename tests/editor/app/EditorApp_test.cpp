// The application's start-up and shut-down over a fixture database: a second editor refused with
// the settings file left byte for byte, each failing step with its message and what it leaves,
// a start that opens the command line's file or falls back to a new song, the automatic-vibrato
// id checked against the database, and the settings written back at shut-down with the frame's
// placements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "EditorAppFixture.h"
#include "editor/app/EditorApp.h"
#include "editor/app/IconPaletteDlg.h"
#include "editor/app/MainFrame.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/ScoreSequenceFiles.h"
#include "editor/model/EditTrack.h"
#include "editor/score/ScoreWnd.h"
#include "platform/NamedMutex.h"
#include "platform/NullWaveOut.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/Sequence.h"
#include "support/LetterToSoundLibraries.h"
#include "voicedb/TestApplication.h"

namespace {

using cxtest::EditorAppTest;

// A new song opens the singer editor, which the fixture's database has not got.
constexpr const char* kNoSingerEditor = "Cannot open Voice Edit Dialog !";

std::string ReadAll(const std::filesystem::path& path)
{
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One track with two notes at 120 beats per minute: a plain Standard MIDI File.
std::vector<uint8_t> TwoNoteSong()
{
    std::vector<uint8_t> track = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0,
                                  0, 0x90, 62, 100, 0x83, 0x60, 0x80, 62, 0, 0, 0xFF, 0x2F, 0};
    // The header's track length carries only one byte, the cast of track.size(), which holds while
    // the track stays under 256 bytes.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                static_cast<uint8_t>(track.size())};
    out.insert(out.end(), track.begin(), track.end());
    return out;
}


TEST_F(EditorAppTest, SecondEditorIsRefusedAndTouchesNothing)
{
    WriteSettings(userSettings);
    // The test holds the editor's instance mutex, so the app's InitInstance finds another editor
    // already running.
    cx::NamedMutex first(cx::kEditorInstanceName);
    ASSERT_TRUE(first.IsOwner());
    {
        CEditorApp app(env);
        // A refused start takes no lock, builds no frame and exits non-zero.
        EXPECT_FALSE(app.InitInstance({}));
        EXPECT_FALSE(app.HoldsInstanceLock());
        EXPECT_EQ(app.GetMainFrame(), nullptr);
        EXPECT_NE(app.ExitInstance(), 0);
    }
    // boxes collects the text of every message box shown.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "CANTORIX is already running.");
    EXPECT_EQ(ReadAll(settingsPath), userSettings) << "the refused start must not write the settings";
    EXPECT_TRUE(first.IsOwner());
    EXPECT_TRUE(cx::IsSingleInstanceHeld(cx::kEditorInstanceName));
    // The refused path never opens the database.
    EXPECT_FALSE(database->IsOpen());
}

TEST_F(EditorAppTest, EachFailingStepShowsItsMessageOnceAndEndsTheStart)
{
    enum Failure { kNoDatabase, kNoEngine, kNoCacheFolder, kTempFolderIsAFile };
    struct Case {
        const char* name;
        Failure failure;
        const char* message;
        bool databaseOpen;
        // What follows the message: the folder (under the root) and why.
        const char* folder = nullptr;
        const char* why = "";
    };
    const std::vector<Case> cases = {
        {"no database", kNoDatabase, "Cannot open database !\n\nTerminating Program.", false},
        {"no engine", kNoEngine, nullptr, true},
        {"no cache folder", kNoCacheFolder, "Cannot create Audio Temporary Folder !", true, "cache-is-a-file/cantorix",
         "Not a directory"},
        {"the audio temporary folder is a file", kTempFolderIsAFile, "Cannot create Audio Temporary Folder !", true,
         "cache/cantorix/audiotemp", "it is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown followed by SetUp gives each case fresh environment variables, folders and
        // database manager, so a broken folder or registry value from one case does not reach the
        // next.
        TearDown();
        SetUp();
        WriteSettings(userSettings);
        if (c.failure == kNoDatabase) {
            cx::RegKey reg;
            // Removing PATH from the manager's key leaves the database nothing to open.
            ASSERT_EQ(reg.Create(cx::HKEY_LOCAL_MACHINE, CArdelDBManager::kManagerKey), 0);
            ASSERT_EQ(reg.DeleteValue("PATH"), 0);
        } else if (c.failure == kNoEngine) {
            engineResult = false;  // the step's own message is the playback start-up's
        }
        if (c.failure == kNoCacheFolder || c.failure == kTempFolderIsAFile) {
            // With openEngine null the editor runs its own engine step, which reaches the cache
            // folder check.
            env.openEngine = nullptr;  // the real step, which stops at the folder
            const auto cache = Root() / (c.failure == kNoCacheFolder ? "cache-is-a-file" : "cache");
            if (c.failure == kNoCacheFolder) {
                // A file at the place XDG_CACHE_HOME points to makes the cantorix folder under it
                // impossible to create.
                std::ofstream(cache) << "x";
            } else {
                std::filesystem::create_directories(cache / "cantorix");
                // Here the cache folder exists, but audiotemp inside it is a file.
                std::ofstream(cache / "cantorix" / "audiotemp") << "x";
            }
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        }
        boxes.texts.clear();
        {
            CEditorApp app(env);
            EXPECT_FALSE(app.InitInstance({}));
            EXPECT_TRUE(app.HoldsInstanceLock());
            // In every case the lock is taken and the engine stays closed; only the no-database
            // case leaves the database closed.
            EXPECT_EQ(app.IsDatabaseOpen(), c.databaseOpen);
            EXPECT_FALSE(app.IsEngineOpen());
            // Unlike the refused second editor, a start that fails at a step exits with 0.
            EXPECT_EQ(app.ExitInstance(), 0);
            EXPECT_FALSE(database->IsOpen()) << "closed at shut-down";
        }
        if (c.message) {
            ASSERT_FALSE(boxes.texts.empty());
            // The folder cases add two newlines, the full path under the root, a colon and the
            // reason, e.g. "Cannot create Audio Temporary Folder
            // !\n\n<root>/cache/cantorix/audiotemp: it is a file, not a folder".
            const std::string reason = c.folder ? "\n\n" + (Root() / c.folder).string() + ": " + c.why : "";
            EXPECT_EQ(boxes.texts.back(), c.message + reason);
            // rfind(message, 0) == 0 is a prefix test, so exactly one box may start with the
            // step's message.
            EXPECT_EQ(std::count_if(boxes.texts.begin(), boxes.texts.end(),
                                    [&](const std::string& text) { return text.rfind(c.message, 0) == 0; }),
                      1);
        }
        EXPECT_FALSE(cx::IsSingleInstanceHeld(cx::kEditorInstanceName)) << "the lock goes with the editor";
        // The file was read at this start: what the editor holds goes back, unknown sections do not.
        const std::string after = ReadAll(settingsPath);
        // Settings are written back as "key = value", so "PreMeasure = 2" shows the value read at
        // start survived the failed start.
        EXPECT_NE(after.find("PreMeasure = 2"), std::string::npos) << after;
        EXPECT_EQ(after.find("[Unknown]"), std::string::npos);
    }
}

TEST_F(EditorAppTest, ASettingsFileThatCannotBeReadIsToldAndTheEditorStartsWithDefaults)
{
    const struct {
        const char* what;
        std::string reason;
    } cases[] = {
        {"damaged", " is damaged: it holds none of the editor's settings."},
        {"a folder", " cannot be read (it is a folder)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (std::string(c.what) == "a folder") {
            std::filesystem::create_directories(settingsPath);
        } else {
            // Seventeen bytes of binary content with embedded NULs; the explicit length keeps the
            // bytes after the first NUL.
            WriteSettings(std::string("\x7F" "ELF\0\0\x01\x02garbage\xFF\xFE", 17));
        }
        boxes.texts.clear();
        CEditorApp app(env);
        ASSERT_TRUE(app.InitInstance({}));
        const std::string told = "The settings file " + settingsPath.string() + c.reason +
                                 "\n\nThe editor starts with its default settings.";
        // The notice appears exactly once, and the start still succeeds.
        EXPECT_EQ(std::count(boxes.texts.begin(), boxes.texts.end(), told), 1) << ::testing::PrintToString(boxes.texts);
        // Started as a first start: the machine's device is chosen, no device question follows.
        tagAudioSettings audio;
        app.GetAudioSettings(audio);
        EXPECT_EQ(audio.deviceName, "Fixture Output");
        app.ExitInstance();
    }
}

TEST_F(EditorAppTest, MissingUserDictionaryIsNoFailure)
{
    WriteSettings(userSettings);
    env.userDictionary = "NOSUCHDICT.DLL";
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(app.GetUserDictionaryDialog(), nullptr);
    // The missing dictionary adds no message of its own.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kNoSingerEditor}) << "only the new song's singer editor is missing";
    app.ExitInstance();
}

TEST_F(EditorAppTest, CommandLineFileOpensElseANewSong)
{
    WriteSettings(userSettings);
    const std::string song = Write("songs/two notes.mid", std::string());
    // Write creates the folder and an empty file and returns the path; the song's bytes are then
    // written into it in binary.
    const std::vector<uint8_t> bytes = TwoNoteSong();
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    {
        CEditorApp app(env);
        ASSERT_TRUE(app.InitInstance({song}));
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->GetScoreWnd()->GetSequence(), nullptr);
        EXPECT_EQ(frame->GetDocumentPath(), song);
        // The title is "CANTORIX Editor - ", the file name and two spaces while the song is
        // unmodified; a modified song ends in " *" instead.
        EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - two notes.mid  ");
        EXPECT_NE(frame->GetIconPalette(), nullptr);
        EXPECT_NE(frame->GetMixer(), nullptr);
        EXPECT_TRUE(frame->acceptDrops());
        // MainWnd=10,20,900,700 is left, top, right, bottom, so the width is 900 - 10 = 890 and
        // the height is 700 - 20 = 680.
        EXPECT_EQ(frame->geometry(), QRect(10, 20, 890, 680)) << "the stored main-window rectangle";
        app.ExitInstance();
    }
    {
        boxes.texts.clear();
        CEditorApp app(env);
        // A missing file shows the open's message but does not fail the start: the editor falls
        // back to a new one-object song named Untitled1.
        ASSERT_TRUE(app.InitInstance({(Root() / "missing.mid").string()}));
        EXPECT_FALSE(boxes.texts.empty()) << "the open's own message";
        CSequence* sequence = app.GetMainFrame()->GetScoreWnd()->GetSequence();
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(sequence->GetObjectCount(), 1);
        EXPECT_EQ(app.GetMainFrame()->windowTitle(), "CANTORIX Editor - Untitled1  ");
        app.ExitInstance();
    }
}

TEST_F(EditorAppTest, EmptyMainRectangleGivesTheDefaultSize)
{
    WriteSettings("[Audio]\nAudioOut=Fixture Output\n[WndRect]\nMainWnd=0,0,0,0\n");
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    // An all-zero stored rectangle gives a 1024 by 768 window.
    EXPECT_EQ(app.GetMainFrame()->size(), QSize(1024, 768));
    app.ExitInstance();
}

TEST_F(EditorAppTest, UnknownAutomaticVibratoIconBecomesTheStandardOne)
{
    // 12345 is no icon the fixture database knows, so the start replaces it with MakeIconID(4, 4,
    // 1), and shut-down writes that id back.
    WriteSettings(userSettings + "[AutomaticVibrato]\nVibratoType=12345\n");
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(static_cast<uint32_t>(app.GetAutoVibrato().type), CIconObject::MakeIconID(4, 4, 1));
    app.ExitInstance();
    EXPECT_NE(ReadAll(settingsPath).find("VibratoType = " + std::to_string(CIconObject::MakeIconID(4, 4, 1))),
              std::string::npos);
}

TEST_F(EditorAppTest, ShutDownWritesGroupsPlacementsAndRecentFiles)
{
    WriteSettings(userSettings);
    {
        CEditorApp app(env);
        ASSERT_TRUE(app.InitInstance({}));
        tagSystemSettings system;
        app.GetSystemSettings(system);
        system.playWait = 1500;
        app.SetSystemSettings(system);
        app.AddToRecentFileList("/songs/a.mid");
        app.AddToRecentFileList("/songs/b.mid");
        CMainFrame* frame = app.GetMainFrame();
        // setGeometry takes x, y, width and height; the stored rectangle is left, top, right,
        // bottom: 40 + 800 = 840 and 50 + 600 = 650.
        frame->setGeometry(40, 50, 800, 600);
        frame->OnCommand(CMainFrame::kCmdViewMixer);
        EXPECT_TRUE(frame->IsMixerShown());
        // The frame is closed before ExitInstance, which then writes the settings and placements.
        frame->close();
        app.ExitInstance();
    }
    CAppSettings read;
    // Load returns 1 for a file it read.
    ASSERT_EQ(read.Load(settingsPath), 1);
    tagSystemSettings system;
    read.GetSystemSettings(system);
    EXPECT_EQ(system.playWait, 1500);
    // preMeasure was not changed in this run, so the 2 comes from the settings file read at start.
    EXPECT_EQ(system.preMeasure, 2);
    tagWindowPlacements placements;
    read.GetWindowPlacements(placements);
    EXPECT_EQ(placements.mainRect, (tagWndRect{40, 50, 840, 650}));
    EXPECT_EQ(placements.mixerShow, 5);
    EXPECT_EQ(placements.paletteShow, 0);
    // Recent files are listed most recent first.
    EXPECT_EQ(read.GetRecentFiles(), (std::vector<std::string>{"/songs/b.mid", "/songs/a.mid"}));
}

TEST_F(EditorAppTest, FreshUserGetsTheSystemsFirstDevice)
{
    // With no settings file, the start picks the system's first device, here the only one the
    // fixture adds.
    ASSERT_FALSE(std::filesystem::exists(settingsPath));
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    tagAudioSettings audio;
    app.GetAudioSettings(audio);
    EXPECT_EQ(audio.deviceName, "Fixture Output");
    // CheckAudioDevice returns 1 for the chosen fixture device.
    EXPECT_EQ(app.CheckAudioDevice(), 1);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kNoSingerEditor});
    app.ExitInstance();
}

TEST_F(EditorAppTest, OpenCommandGoesByExtension)
{
    WriteSettings(userSettings);
    // The upper-case ".MID" extension is still opened as a song.
    const std::string song = Write("songs/Song.MID", std::string());
    const std::vector<uint8_t> bytes = TwoNoteSong();
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string text = Write("songs/notes.txt", "not a song");
    std::string chosen;
    // The file dialog returns whatever chosen holds at each call, so one app can try several
    // files.
    env.openFileDialog = [&chosen] { return chosen; };
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    // A file that is no song is refused with a message that names it, on open and on import.
    chosen = text;
    boxes.texts.clear();
    EXPECT_FALSE(app.OnFileOpen());
    // A refused open adds nothing to the recent files and leaves the document path empty.
    EXPECT_TRUE(app.GetRecentFiles().empty());
    EXPECT_TRUE(app.GetMainFrame()->GetDocumentPath().empty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    // rfind with 0 checks only that the message starts with the prefix and the full path; anything
    // after that is the open's own reason.
    EXPECT_EQ(boxes.texts[0].rfind("Cannot open the specified file.\n\n-> " + text, 0), 0u) << boxes.texts[0];
    EXPECT_FALSE(app.OnFileImport());
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1].rfind("Cannot import the specified file.\n\n-> " + text, 0), 0u) << boxes.texts[1];
    chosen = song;
    EXPECT_TRUE(app.OnFileOpen());
    EXPECT_EQ(app.GetRecentFiles(), std::vector<std::string>{song});
    EXPECT_EQ(app.GetMainFrame()->GetDocumentPath(), song);
    // A recent file that went away leaves the list after the open's message.
    std::filesystem::remove(song);
    boxes.texts.clear();
    // kCmdFileMru1 opens the first recent file, here the removed song; the failed open shows its
    // message and drops the entry.
    EXPECT_FALSE(app.OnFileMruFile(CMainFrame::kCmdFileMru1));
    EXPECT_FALSE(boxes.texts.empty());
    EXPECT_TRUE(app.GetRecentFiles().empty());
    app.ExitInstance();
}

}  // namespace

namespace {

TEST_F(EditorAppTest, DroppedSongsWaitForTheSaveQuestionAndImportNeedsContent)
{
    WriteSettings(userSettings);
    const std::string song = Write("songs/LOUD.MID", std::string());
    const std::vector<uint8_t> bytes = TwoNoteSong();
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    EXPECT_FALSE(frame->UpdateCommand(CMainFrame::kCmdImport).enabled) << "a new song has nothing in it";

    // A changed song: Cancel keeps it, No lets the dropped file in.
    CSequence* first = frame->GetScoreWnd()->GetSequence();
    ASSERT_NE(first, nullptr);
    // SetModify(1) makes each drop ask the save question first.
    first->SetModify(1);
    int answer = cx::IDCANCEL;
    std::vector<std::string> asked;
    // The handler answers every message box with the current answer and records its text; previous
    // is put back before the assertions on asked.
    auto previous = cx::SetMessageBoxHandler([&](const std::string& text, const std::string&, uint32_t) {
        asked.push_back(text);
        return answer;
    });
    // Cancel refuses the drop and keeps the same sequence object.
    EXPECT_FALSE(frame->OnDropFiles({song}));
    EXPECT_EQ(frame->GetScoreWnd()->GetSequence(), first);
    answer = cx::IDNO;
    // No discards the changes and opens the dropped file.
    EXPECT_TRUE(frame->OnDropFiles({song}));
    cx::SetMessageBoxHandler(previous);
    ASSERT_GE(asked.size(), 2u);  // then the conversion's own questions
    EXPECT_EQ(asked[0], "Do you want to save this sequence ?");
    EXPECT_EQ(asked[1], "Do you want to save this sequence ?");
    EXPECT_EQ(frame->GetDocumentPath(), song);
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - LOUD.MID  ");
    // Import is enabled once the song has notes.
    EXPECT_TRUE(frame->UpdateCommand(CMainFrame::kCmdImport).enabled) << "a song with notes";
    app.ExitInstance();
}

}  // namespace

namespace {

TEST_F(EditorAppTest, SaveAsWritesTheSongThatOpenReadsBack)
{
    WriteSettings(userSettings);
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    CScoreWnd* score = frame->GetScoreWnd();
    ASSERT_NE(app.GetSequenceFiles(), nullptr);
    EXPECT_EQ(score->GetPianoRoll().GetTrackAt(0)->GetName(), "Voice1");
    // Inserts a note at clock 2 * 1920 = 3840 with length 480 on the first track, then marks the
    // song modified, which puts " *" in the title.
    score->GetPianoRoll().GetTrackAt(0)->InsertNote(2 * 1920, 480, 60, 64, 0);
    score->SetModified(0, 1, true);
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - Untitled1 *");

    // A name without ".mid" is saved with it; the path goes to the recent files.
    const std::string chosen = (Root() / "songs" / "saved.txt").string();
    const std::string saved = (Root() / "songs" / "saved.mid").string();
    std::filesystem::create_directories(Root() / "songs");
    // The save dialog is replaced by one that answers with a ".txt" name.
    app.GetSequenceFiles()->m_saveFileDialog = [&chosen](const SaveFileDialogFields&) { return chosen; };
    // SaveAs returns 1, swaps the extension for ".mid" and writes nothing under the chosen name.
    EXPECT_EQ(score->SaveAs(), 1);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(frame->GetDocumentPath(), saved);
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - saved.mid  ");
    EXPECT_EQ(app.GetRecentFiles(), std::vector<std::string>{saved});

    // A new song, then the saved one read back: the same track and note, unmodified.
    ASSERT_TRUE(app.OnFileNew());
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - Untitled2  ");
    ASSERT_TRUE(frame->OpenSequenceFile(saved));
    // The file reads back as the editor's sequence kind, with the track name and note clock
    // unchanged and the song unmodified.
    EXPECT_EQ(score->GetFileKind(), CScoreWnd::kFileSequence);
    ASSERT_EQ(score->GetPianoRoll().GetTrackCount(), 1);
    CEditTrack* track = score->GetPianoRoll().GetTrackAt(0);
    EXPECT_EQ(track->GetName(), "Voice1");
    POSITION note = track->GetFirstNotePosition();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(track->GetItemAt(note)->GetClock(), 2u * 1920);
    EXPECT_FALSE(score->IsModified());
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - saved.mid  ");
    app.ExitInstance();
}

}  // namespace

namespace {

TEST_F(EditorAppTest, OpenAndImportAskThePlainFilesOptionsAndTheOtherFilesDoNot)
{
    WriteSettings(userSettings);
    const std::string song = Write("songs/plain.mid", std::string());
    const std::vector<uint8_t> bytes = TwoNoteSong();
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    CScoreWnd* score = frame->GetScoreWnd();
    CScoreSequenceFiles* files = app.GetSequenceFiles();
    ASSERT_NE(files, nullptr);
    int asked = 0;
    int answer = cx::IDCANCEL;
    // The import options dialog is replaced by one that counts its calls and returns answer:
    // IDCANCEL refuses the open, and IDOK lets it go on.
    files->m_importOptionsDialog = [&](CImportOptions&) {
        ++asked;
        return answer;
    };
    // Cancelled: the new song stays. Confirmed: the file opens.
    CSequence* fresh = score->GetSequence();
    // A cancelled options dialog fails the open and leaves the same new song in place.
    EXPECT_FALSE(frame->OpenSequenceFile(song));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(score->GetSequence(), fresh);
    answer = cx::IDOK;
    ASSERT_TRUE(frame->OpenSequenceFile(song));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frame->GetDocumentPath(), song);
    const int tracks = score->GetPianoRoll().GetTrackCount();
    // Import asks too; saving and block files never do.
    ASSERT_TRUE(frame->ImportSequenceFile(song));
    EXPECT_EQ(asked, 3);
    // The imported file's tracks are added to the open song.
    EXPECT_GT(score->GetPianoRoll().GetTrackCount(), tracks);
    const std::string block = (Root() / "songs" / "block.qbk").string();
    // A result of 1 means each save succeeded; the block save, the sequence save and the block
    // open never call the options dialog, so the count stays 3.
    EXPECT_EQ(score->SaveBlockFile(block), 1);
    EXPECT_EQ(score->SaveSequenceFile((Root() / "songs" / "saved.mid").string(), false), 1);
    EXPECT_TRUE(frame->OpenBlockFile(block));
    EXPECT_EQ(asked, 3);
    app.ExitInstance();
}

}  // namespace
