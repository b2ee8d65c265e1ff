// The editor program's application object: CEditorApp guards against a second running editor
// (a named lock of the platform in the user's runtime folder), reads the settings file, builds
// the main frame, opens the user dictionary library, the icon and singer database and the
// synthesis engine in that order, and opens the file named on the command line (else a new
// sequence). It holds the setting groups that the editor reads and changes, the playback
// manager and the user dictionary's entry point, handles the File commands New, Open, recent
// files and Import and the preference sheets, and at shut-down writes the settings (only when
// they were read at this start) and closes everything in order. theApp is the program's one
// object (null until main makes it). GUI thread only. A failed start shows its message once
// through the platform's message box and makes InitInstance false; nothing else is touched.
#pragma once

#include <QSize>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/ScorePlaybackHost.h"
#include "editor/app/ScoreDialogs.h"
#include "editor/score/ScoreHost.h"
#include "platform/DynamicLibrary.h"

class CArdelDBManager;
class CMainFrame;
class CScoreSequenceFiles;
class CPreferenceCommands;
class IScoreAppHost;
class QWidget;

namespace cx {
class NamedMutex;
class WaveOutDevices;
}  // namespace cx

// What the application works with; empty members take the program's own.
struct EditorAppEnvironment {
    std::filesystem::path settingsPath;     // empty: the user's "cantorix.ini"
    cx::WaveOutDevices* devices = nullptr;  // null: the system's wave output devices
    CArdelDBManager* database = nullptr;    // null: theQPL
    std::string userDictionary = "HWX.DLL";
    bool showSplash = true;
    uint32_t splashWaitMs = 500;
    QSize screen;                      // empty: the primary screen's size
    std::filesystem::path helpFolder;  // empty: "help" in the program's folder
    // Replaces the engine step (the audio temporary folder, the device check and the engine)
    // for tests of the steps after it; false ends the start as the real step's failure does.
    std::function<bool()> openEngine;
    // Preference sheets are answered Cancel without being shown (tests).
    bool cancelPreferenceSheets = false;
    // Answers the file dialogs of Open and Import (tests); empty: cancelled.
    std::function<std::string()> openFileDialog;
};

class CEditorApp : public IEditorSettings, public IPlaybackHost {
public:
    static constexpr const char* kCaption = "CANTORIX Editor";
    static constexpr const char* kAlreadyRunning = "CANTORIX is already running.";
    static constexpr const char* kInitFailed = "CANTORIX initialiation failed.";
    static constexpr const char* kNoDatabase = "Cannot open database !\n\nTerminating Program.";
    static constexpr int kRecentFiles = 5;

    explicit CEditorApp(EditorAppEnvironment environment = {});
    ~CEditorApp() override;
    CEditorApp(const CEditorApp&) = delete;
    CEditorApp& operator=(const CEditorApp&) = delete;

    // Start-up; false ends the program (the message was shown). arguments: the command line
    // without the program's name; the first one that is not an option names a file to open.
    bool InitInstance(const std::vector<std::string>& arguments);
    // Shut-down, only while the single-instance lock is held; the program's exit code.
    int ExitInstance();
    bool HoldsInstanceLock() const;

    // ---- start-up steps (each also callable alone by tests)
    bool LoadSettings();
    bool InitSkins();
    bool LoadUserDictionaryLibrary();
    bool OpenIconDatabase();
    bool OpenSynthesisEngine();
    int CheckAudioDevice();

    // ---- setting groups
    void GetSystemSettings(tagSystemSettings& out) const { m_groups.GetSystemSettings(out); }
    void SetSystemSettings(const tagSystemSettings& in);
    void GetMidiSettings(tagMidiStreamSettings& out) const { m_groups.GetMidiSettings(out); }
    void SetMidiSettings(const tagMidiStreamSettings& in);
    void GetSynthesisSettings(tagSynthesisSettings& out) const { m_groups.GetSynthesisSettings(out); }
    void SetSynthesisSettings(const tagSynthesisSettings& in) { m_groups.SetSynthesisSettings(in); }
    void GetAudioSettings(tagAudioSettings& out) const { m_groups.GetAudioSettings(out); }
    void GetAutoVibratoSettings(tagAutoVibratoSettings& out) const { m_groups.GetAutoVibratoSettings(out); }
    void SetAutoVibratoSettings(const tagAutoVibratoSettings& in) { m_groups.SetAutoVibratoSettings(in); }
    void GetWindowPlacements(tagWindowPlacements& out) const { m_groups.GetWindowPlacements(out); }
    void SetWindowPlacements(const tagWindowPlacements& in) { m_groups.SetWindowPlacements(in); }
    CAppSettingGroups& Groups() { return m_groups; }

    // ---- IEditorSettings
    int GetPreMeasure() const override;
    int GetEngineVersion() const override;
    EditorAutoVibrato GetAutoVibrato() const override;
    void SetAutoVibrato(const EditorAutoVibrato& values) override;
    bool GetShowVertGrid() const override;
    void SetPreMeasure(int count) override;
    int GetOutputMode() const override;
    void SetOutputMode(int mode) override;

    // ---- IPlaybackHost
    bool IsPlaying() const override { return m_playback.IsPlaying() != 0; }

    // ---- commands (the frame offers them after the score window and itself)
    bool OnCommand(int id);
    // The update rule of an application command; false when the application has none for it.
    bool UpdateCommand(int id, bool& enabled) const;
    bool OnFileNew();
    bool OnFileOpen();
    bool OnFileMruFile(int id);
    bool OnFileImport();
    // Opens a chosen file by its extension ("mid" or "qbk"); adds it to the recent files. Any
    // other file is refused with a message that names it.
    bool OpenChosenFile(const std::string& path);
    static void RefuseFile(const std::string& what, const std::string& path);
    int ShowMidiPreferences(int mask, int activePage);
    int ShowAudioPreferences(int mask, int activePage);
    CPreferenceCommands& GetPreferences() { return *m_preferences; }
    // The save question of the document; false stops the caller.
    bool SaveAllModified();
    void AddToRecentFileList(const std::string& path);
    const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }

    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    CPlaybackManager& GetPlaybackManager() { return m_playback; }
    // The score window's playback host over the manager.
    CScorePlaybackHost& GetScorePlaybackHost() { return *m_scoreHost; }
    // The score window's files (null before the start made the frame).
    CScoreSequenceFiles* GetSequenceFiles() const { return m_files.get(); }
    CArdelDBManager& Database() const;
    const std::filesystem::path& GetHelpFolder() const { return m_helpFolder; }
    const std::filesystem::path& GetAudioTempFolder() const { return m_audioTemp; }
    const std::filesystem::path& GetProfilePath() const { return m_profilePath; }
    // The clipboard format's MIME type.
    const std::string& GetClipboardFormat() const { return m_clipboardFormat; }
    // The user dictionary's dialog, or null when the library is not there.
    using ActivateDialogFunc = int32_t (*)(void* parent);
    ActivateDialogFunc GetUserDictionaryDialog() const { return m_activateDialog; }
    bool IsDatabaseOpen() const { return m_databaseOpen; }
    bool IsEngineOpen() const { return m_engineOpen; }

private:
    tagScoreViewSettings CurrentScoreView() const;
    QWidget* MessageOwner() const;

    EditorAppEnvironment m_env;
    cx::WaveOutDevices& m_devices;
    std::unique_ptr<cx::NamedMutex> m_mutex;
    CAppSettingGroups m_groups;
    CPlaybackManager m_playback;
    std::unique_ptr<CPreferenceCommands> m_preferences;
    std::unique_ptr<CScorePlaybackHost> m_scoreHost;  // before the frame, which borrows it
    std::unique_ptr<CScoreDialogs> m_scoreDialogs;  // before the frame, which borrows it
    std::unique_ptr<IScoreAppHost> m_scoreAppHost;  // likewise
    std::unique_ptr<CScoreSequenceFiles> m_files;    // likewise
    std::unique_ptr<CMainFrame> m_frame;
    cx::DynamicLibrary m_userDictionary;
    ActivateDialogFunc m_activateDialog = nullptr;
    int32_t (*m_deleteUserDictionary)() = nullptr;
    std::filesystem::path m_audioTemp;
    std::filesystem::path m_helpFolder;
    std::filesystem::path m_profilePath;
    std::string m_clipboardFormat;
    std::vector<std::string> m_recentFiles;
    bool m_databaseOpen = false;
    bool m_engineOpen = false;
};

extern CEditorApp* theApp;
