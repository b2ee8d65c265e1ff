/*
 * Implements the editor's application object. InitInstance runs its start steps in a fixed order:
 * the single-instance lock, settings, skins, the services and the main frame that borrows them,
 * the splash, the user dictionary, the icon database, the engine, and then the command-line file.
 * Only the lock, database and engine steps end the start when they fail. The setting accessors
 * copy a whole group out of m_groups, change one field and write the group back. The File commands
 * pass through SaveAllModified, a file dialog and OpenChosenFile, which picks the action by
 * lower-cased extension and feeds the recent-file list.
 */
#include "editor/app/EditorApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "editor/app/AboutDlg.h"
#include "editor/app/AudioTempFolder.h"
#include "editor/app/MainFrame.h"
#include "editor/app/PlaybackStartup.h"
#include "editor/app/PreferencesDlg.h"
#include "editor/app/ScoreAppHostImpl.h"
#include "editor/app/ScoreSequenceFiles.h"
#include "editor/app/SkinManager.h"
#include "editor/app/SplashDlg.h"
#include "editor/score/ChartClipboardFormat.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/SingleInstance.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"

// Cleared by the destructor only while it still points at that object.
CEditorApp* theApp = nullptr;

namespace {

// Returns the text after the last dot, lower-cased, or empty when there is no dot or the dot lies
// before the last slash: "dir.v2/Song.MID" gives "mid", while "dir.v2/song" gives an empty string.
std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char, so bytes above 127 reach tolower as non-negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The standard automatic-vibrato icon: status 4, articulation 4, variation 1.
const uint32_t kStandardVibrato = CIconObject::MakeIconID(4, 4, 1);

}  // namespace

// Members initialise in declaration order: m_env comes first so m_devices can read m_env.devices,
// and m_devices comes before m_playback, which is built on it.
CEditorApp::CEditorApp(EditorAppEnvironment environment)
    : m_env(std::move(environment)),
      m_devices(m_env.devices ? *m_env.devices : cx::WaveOutDevices::System()),
      m_playback(m_devices)
{
    // The preference commands and the score host share the same setting groups, playback manager
    // and devices as the application.
    m_preferences = std::make_unique<CPreferenceCommands>(m_groups, &m_playback, m_devices);
    m_scoreHost = std::make_unique<CScorePlaybackHost>(m_playback, m_groups, m_devices);
    m_scoreHost->SetPreferences(m_preferences.get());
    if (m_env.cancelPreferenceSheets) {
        m_preferences->SetRunHook([](CPreferenceSheet&, void*) { return false; }, nullptr);
    }
}

CEditorApp::~CEditorApp()
{
    // The manager outlives the score window's host it links to.
    m_playback.SetReWireLink(nullptr, nullptr);
    // A start that ended early leaves the user dictionary loaded: stop it before it is unloaded.
    if (m_deleteUserDictionary) m_deleteUserDictionary();
    // A newer application object that has already taken theApp is left in place.
    if (theApp == this) theApp = nullptr;
}

CArdelDBManager& CEditorApp::Database() const
{
    // The injected manager is used for tests; without one, the global theQPL is used.
    return m_env.database ? *m_env.database : theQPL;
}

QWidget* CEditorApp::MessageOwner() const
{
    // Null before InitInstance builds the frame and after ExitInstance resets it.
    return m_frame.get();
}

bool CEditorApp::HoldsInstanceLock() const
{
    // False before InitInstance, after a lock that could not be taken (the mutex is then dropped),
    // and after ExitInstance.
    return m_mutex && m_mutex->IsOwner();
}

bool CEditorApp::InitInstance(const std::vector<std::string>& arguments)
{
    // 1. One editor per user: the lock the ReWire device asks about.
    m_mutex = std::make_unique<cx::NamedMutex>(cx::kEditorInstanceName);
    // A non-zero result means the lock could not be created at all. Dropping the mutex keeps
    // HoldsInstanceLock false, so a later ExitInstance returns 1 without saving anything.
    if (m_mutex->Result() != 0) {
        m_mutex.reset();
        cx::MessageBox(kInitFailed, kCaption, cx::MB_OK | cx::MB_ICONSTOP);
        return false;
    }
    // Either case means another editor already holds the lock.
    if (m_mutex->AlreadyExists() || !m_mutex->IsOwner()) {
        m_mutex.reset();
        cx::MessageBox(kAlreadyRunning, kCaption, cx::MB_OK | cx::MB_ICONINFORMATION);
        return false;
    }
    // 2-3. The drag format of the palette and the piano roll (a MIME type; nothing to register).
    m_clipboardFormat = chartclip::kMimeType;
    // 4. The help pages.
    m_helpFolder = m_env.helpFolder.empty() ? cx::ProgramFolder() / "help" : m_env.helpFolder;
    // 5-6. The settings.
    LoadSettings();
    // 7. Skins.
    InitSkins();
    // 8. The main frame.
    ScoreWndServices services;
    // Every service is built before the frame, because the frame takes these pointers when it is
    // constructed.
    services.playback = m_scoreHost.get();
    services.skin = &theSkinManager;
    services.settings = this;
    m_scoreDialogs = std::make_unique<CScoreDialogs>(&Database());
    services.dialogs = m_scoreDialogs.get();
    m_scoreAppHost = std::make_unique<CScoreAppHostImpl>(this, theSkinManager);
    services.app = m_scoreAppHost.get();
    m_files = std::make_unique<CScoreSequenceFiles>(this);
    services.files = m_files.get();
    m_frame = std::make_unique<CMainFrame>(this, services);
    // These links need the frame's score window, so they can only be set once the frame exists.
    // The destructor undoes the ReWire link.
    m_scoreHost->SetScoreWindow(m_frame->GetScoreWnd());
    m_scoreHost->SetDatabase(&Database());
    m_playback.SetReWireLink(m_scoreHost.get(), &m_groups);
    // Without a valid size from the environment, the frame keeps its own screen size.
    if (m_env.screen.isValid()) m_frame->SetScreenSize(m_env.screen);
    m_frame->SetHelpFolder(m_helpFolder);
    Database().SetMainWindow(m_frame.get());
    // 9. The splash, then a short pause.
    if (m_env.showSplash) {
        CSplashDlg splash(m_frame.get());
        splash.exec();
    }
    // A local event loop keeps the GUI responsive during the pause; the single-shot timer quits it
    // after splashWaitMs. A value of 0 skips the pause.
    if (m_env.splashWaitMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(static_cast<int>(m_env.splashWaitMs), &wait, &QEventLoop::quit);
        wait.exec();
    }
    // 10. The frame at its stored place.
    tagWindowPlacements placements;
    // The frame is shown at the placement read from the settings.
    m_groups.GetWindowPlacements(placements);
    m_frame->setWindowIcon(QIcon(":/skins/default/128.png"));
    m_frame->ShowAtPlacement(placements);
    // 11. The user dictionary; the editor goes on without it.
    LoadUserDictionaryLibrary();
    // 12-13. The icon and singer database.
    if (!OpenIconDatabase()) return false;
    // 14. The engine.
    if (!OpenSynthesisEngine()) return false;
    // 15. Focus, the floating windows and dropped files.
    m_frame->activateWindow();
    // The palette and the mixer are created after the engine has opened. The preference commands
    // and the score host get the mixer pointer only after it exists.
    m_frame->CreateIconPalette();
    m_frame->CreateMixer(m_frame->windowIcon());
    m_preferences->SetMixer(m_frame->GetMixer());
    m_scoreHost->SetMixer(m_frame->GetMixer());
    m_frame->setAcceptDrops(true);
    // 16. The command line.
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument[0] == '-') continue;
        if (m_frame->OpenSequenceFile(argument)) return true;
        break;
    }
    // The new sequence's result does not affect the start, which still succeeds.
    OnFileNew();
    return true;
}

int CEditorApp::ExitInstance()
{
    // A process without the lock, such as a refused second editor, writes and closes nothing.
    if (!HoldsInstanceLock()) return 1;
    m_groups.SetRecentFiles(m_recentFiles);
    // The view group is rebuilt from the current skin's colours before everything is saved.
    const tagScoreViewSettings view = CurrentScoreView();
    m_groups.SaveSettings(&view);
    if (m_engineOpen) {
        CloseSynthesisEngine(m_playback);
        m_engineOpen = false;
    }
    // Cleared before the library is unloaded, so the getter never returns a pointer into unloaded
    // code.
    m_activateDialog = nullptr;
    // Its worker and dialog end before its code goes away.
    if (m_deleteUserDictionary) m_deleteUserDictionary();
    m_deleteUserDictionary = nullptr;
    m_userDictionary.Unload();
    if (m_databaseOpen) {
        Database().CloseDatabase();
        m_databaseOpen = false;
    }
    m_recentFiles.clear();
    // The frame goes before the lock, so another editor can start only once this one has closed
    // everything.
    m_frame.reset();
    m_mutex.reset();
    return 0;
}

bool CEditorApp::LoadSettings()
{
    const std::filesystem::path path = m_env.settingsPath.empty() ? CAppSettings::DefaultPath() : m_env.settingsPath;
    std::error_code error;
    // The error_code overload does not throw; an existence check that fails counts as a first
    // start. An empty path never counts as fresh.
    bool fresh = !path.empty() && !std::filesystem::exists(path, error);
    // A failed read returns before the recent files and the default device are taken.
    if (!m_groups.LoadSettings(path)) return false;
    if (!m_groups.LoadProblem().empty()) {
        // Started as a first start, the device check included: the file is replaced at the end.
        fresh = true;
        cx::MessageBox("The settings file " + path.string() + " " + m_groups.LoadProblem() +
                           ".\n\nThe editor starts with its default settings.",
                       kCaption, cx::MB_OK | cx::MB_ICONWARNING);
    }
    m_profilePath = m_groups.GetProfilePath();
    m_recentFiles = m_groups.GetRecentFiles();
    // Caps the list at kRecentFiles; an older file with more entries loses the extra ones.
    if (m_recentFiles.size() > kRecentFiles) m_recentFiles.resize(kRecentFiles);
    // A first start names the system's default device, so that the device check has one.
    tagAudioSettings audio;
    m_groups.GetAudioSettings(audio);
    // Only a first start with no stored device gets the first device name. With no devices at all,
    // the name stays empty.
    if (fresh && audio.deviceName.empty()) {
        const std::vector<std::string> names = m_devices.Names();
        if (!names.empty()) {
            audio.deviceName = names.front();
            m_groups.SetAudioSettings(audio);
        }
    }
    return true;
}

bool CEditorApp::InitSkins()
{
    // With no skins found, the colours are left untouched.
    if (!theSkinManager.EnumerateSkins()) return false;
    tagScoreViewSettings view;
    m_groups.GetScoreViewSettings(view);
    // Stored colours apply only to the skin they were saved with. Otherwise the current skin keeps
    // its own colours, and the step still succeeds.
    if (view.skin != theSkinManager.GetSkinName()) return true;
    // Slot layout shared with CurrentScoreView: slots 1 to 5 are colours, and slots 6 and 7 are
    // flags stored as 1 or 0. Slot 0 keeps the skin's own value. For example, stripeHorzGrid true
    // writes values[6] = 1.
    COLORREF values[8];
    theSkinManager.GetScoreColors(values);
    values[1] = view.bkColor;
    values[2] = view.horzGridColor;
    values[3] = view.measureGridColor;
    values[4] = view.beatGridColor;
    values[5] = view.vertGridColor;
    values[6] = view.stripeHorzGrid ? 1 : 0;
    values[7] = view.showVertGrid ? 1 : 0;
    theSkinManager.SetScoreColors(values);
    return true;
}

tagScoreViewSettings CEditorApp::CurrentScoreView() const
{
    tagScoreViewSettings view;
    // The view starts from the stored group, so fields the skin does not hold keep their stored
    // values. Slot 0 is never stored.
    m_groups.GetScoreViewSettings(view);
    view.skin = theSkinManager.GetSkinName();
    COLORREF values[8];
    theSkinManager.GetScoreColors(values);
    view.bkColor = values[1];
    view.horzGridColor = values[2];
    view.measureGridColor = values[3];
    view.beatGridColor = values[4];
    view.vertGridColor = values[5];
    view.stripeHorzGrid = values[6] != 0;
    view.showVertGrid = values[7] != 0;
    return view;
}

bool CEditorApp::LoadUserDictionaryLibrary()
{
    // The library name comes from the environment and defaults to "HWX.DLL".
    if (!m_userDictionary.Load(m_env.userDictionary)) return false;
    auto init = m_userDictionary.Bind<int32_t (*)()>("HWX_Init");
    auto activate = m_userDictionary.Bind<ActivateDialogFunc>("HWX_ActivateDialog");
    // Both entry points are required; without either, the library is unloaded and no dialog is
    // offered.
    if (!init || !activate) {
        m_userDictionary.Unload();
        return false;
    }
    // Init runs once, before the dialog entry point is exposed, and its return value is ignored.
    // HWX_Delete is optional: when it is unbound, the shut-down paths skip it.
    init();
    m_activateDialog = activate;
    m_deleteUserDictionary = m_userDictionary.Bind<int32_t (*)()>("HWX_Delete");
    return true;
}

bool CEditorApp::OpenIconDatabase()
{
    if (!Database().OpenDatabase()) {
        cx::MessageBox(kNoDatabase, kCaption, cx::MB_OK | cx::MB_ICONSTOP);
        return false;
    }
    // Set before the vibrato check, so ExitInstance closes the database from here on.
    m_databaseOpen = true;
    tagAutoVibratoSettings vibrato;
    m_groups.GetAutoVibratoSettings(vibrato);
    // A stored vibrato type that the database does not know is replaced by the standard icon ID
    // and written back to the settings.
    if (!Database().LookupIconOverview(static_cast<uint32_t>(vibrato.type), nullptr)) {
        vibrato.type = static_cast<int32_t>(kStandardVibrato);
        m_groups.SetAutoVibratoSettings(vibrato);
    }
    return true;
}

bool CEditorApp::OpenSynthesisEngine()
{
    // The test hook replaces the temporary folder, the device check and the engine; m_audioTemp
    // then stays empty.
    if (m_env.openEngine) {
        m_engineOpen = m_env.openEngine();
    } else {
        m_audioTemp = CreateAudioTempFolder();
        m_engineOpen = ::OpenSynthesisEngine(m_groups, m_playback, m_frame.get(), m_devices, m_preferences.get());
    }
    return m_engineOpen;
}

int CEditorApp::CheckAudioDevice()
{
    return ::CheckAudioDevice(m_groups, m_devices, m_preferences.get());
}

void CEditorApp::SetSystemSettings(const tagSystemSettings& in)
{
    m_groups.SetSystemSettings(in);
}

void CEditorApp::SetMidiSettings(const tagMidiStreamSettings& in)
{
    m_groups.SetMidiSettings(in);
}

// ---- IEditorSettings

int CEditorApp::GetPreMeasure() const
{
    tagSystemSettings system;
    m_groups.GetSystemSettings(system);
    return system.preMeasure;
}

void CEditorApp::SetPreMeasure(int count)
{
    // Both the live and the stored pre-measure count take the same value.
    tagSystemSettings system;
    m_groups.GetSystemSettings(system);
    system.preMeasure = count;
    system.storedPreMeasure = count;
    m_groups.SetSystemSettings(system);
}

int CEditorApp::GetOutputMode() const
{
    tagSystemSettings system;
    m_groups.GetSystemSettings(system);
    return system.outputMode;
}

void CEditorApp::SetOutputMode(int mode)
{
    tagSystemSettings system;
    m_groups.GetSystemSettings(system);
    system.outputMode = mode;
    m_groups.SetSystemSettings(system);
}

int CEditorApp::GetEngineVersion() const
{
    tagSynthesisSettings synthesis;
    m_groups.GetSynthesisSettings(synthesis);
    return synthesis.engineVersion;
}

EditorAutoVibrato CEditorApp::GetAutoVibrato() const
{
    tagAutoVibratoSettings v;
    m_groups.GetAutoVibratoSettings(v);
    return {v.on, v.length, v.type, v.noteLength};
}

void CEditorApp::SetAutoVibrato(const EditorAutoVibrato& values)
{
    m_groups.SetAutoVibratoSettings({values.on, values.length, values.type, values.noteLength});
}

bool CEditorApp::GetShowVertGrid() const
{
    COLORREF values[8];
    // Read from skin slot 7, the slot that InitSkins fills from showVertGrid, rather than from the
    // settings group.
    theSkinManager.GetScoreColors(values);
    return values[7] != 0;
}

// ---- commands

bool CEditorApp::OnCommand(int id)
{
    // Returns true for each id handled here. The help ids are reported as handled even when there
    // is no frame to show help.
    switch (id) {
    case CMainFrame::kCmdAbout: {
        CAboutDlg about(m_frame.get());
        about.exec();
        return true;
    }
    case CMainFrame::kCmdFileNew: OnFileNew(); return true;
    case CMainFrame::kCmdFileOpen: OnFileOpen(); return true;
    case CMainFrame::kCmdImport: OnFileImport(); return true;
    case CMainFrame::kCmdAudioEngine: ShowAudioPreferences(-1, 1); return true;
    case CMainFrame::kCmdAudioDevice: ShowAudioPreferences(-1, 2); return true;
    case CMainFrame::kCmdAudioWave: ShowAudioPreferences(-1, 4); return true;
    case CMainFrame::kCmdMidiResolution: ShowMidiPreferences(-1, 1); return true;
    case CMainFrame::kCmdMidiOption: ShowMidiPreferences(-1, 2); return true;
    case CMainFrame::kCmdHelpIndex:
    case CMainFrame::kCmdHelpContents:
        if (m_frame) m_frame->WinHelp(CMainFrame::kHelpIndex);
        return true;
    case CMainFrame::kCmdHelpUsing:
        if (m_frame) m_frame->WinHelp(CMainFrame::kHelpHelpOnHelp);
        return true;
    case CMainFrame::kCmdHelpFinder:
        if (m_frame) m_frame->WinHelp(CMainFrame::kHelpFinder);
        return true;
    default: break;
    }
    // The recent-file ids map to list indexes, so kCmdFileMru1 + 2 opens entry 2.
    if (id >= CMainFrame::kCmdFileMru1 && id <= CMainFrame::kCmdFileMru16) {
        OnFileMruFile(id);
        return true;
    }
    return false;
}

bool CEditorApp::UpdateCommand(int id, bool& enabled) const
{
    // While the score window has a time range selected, the preference and import commands are
    // disabled.
    const bool range = m_frame && m_frame->GetScoreWnd() && m_frame->GetScoreWnd()->HasTimeRange();
    // This relies on every preference command id lying between kCmdMidiResolution and
    // kCmdAudioWave. These commands are also disabled during playback.
    if (id >= CMainFrame::kCmdMidiResolution && id <= CMainFrame::kCmdAudioWave) {
        enabled = !range && !IsPlaying();
        return true;
    }
    if (id == CMainFrame::kCmdImport) {
        const CSequence* sequence = m_frame && m_frame->GetScoreWnd() ? m_frame->GetScoreWnd()->GetSequence() : nullptr;
        enabled = !range && sequence != nullptr && CMainFrame::HasContent(*sequence);
        return true;
    }
    if (id >= CMainFrame::kCmdFileMru1 && id <= CMainFrame::kCmdFileMru16) {
        // With 5 recent files, Mru1 to Mru5 are enabled and Mru6 to Mru16 are disabled.
        enabled = static_cast<size_t>(id - CMainFrame::kCmdFileMru1) < m_recentFiles.size();
        return true;
    }
    return false;
}

bool CEditorApp::SaveAllModified()
{
    // With no frame there is no document, so the caller may go on.
    return m_frame ? m_frame->SaveModified() : true;
}

bool CEditorApp::OnFileNew()
{
    if (!SaveAllModified()) return false;
    return m_frame && m_frame->NewSequence();
}

void CEditorApp::RefuseFile(const std::string& what, const std::string& path)
{
    // The file dialog offers every file: one the editor cannot read is named, never passed over.
    cx::MessageBox(what + "\n\n-> " + path +
                       "\n\nThe editor reads its sequence files and Standard MIDI Files (.mid), and block files "
                       "(.qbk) to open.",
                   kCaption, cx::MB_OK | cx::MB_ICONWARNING);
}

bool CEditorApp::OpenChosenFile(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    bool opened = false;
    // The extension is lower-cased first, so "song.MID" opens as a sequence. Only a successful
    // open reaches the recent-file list.
    if (ext == "mid") {
        opened = m_frame->OpenSequenceFile(path);
    } else if (ext == "qbk") {
        opened = m_frame->OpenBlockFile(path);
    } else {
        RefuseFile("Cannot open the specified file.", path);
        return false;
    }
    if (opened) AddToRecentFileList(path);
    return opened;
}

namespace {

std::string AskForFile(const EditorAppEnvironment& env, QWidget* owner)
{
    // The test hook supplies the path directly. Otherwise a cancelled dialog or an empty selection
    // gives an empty path.
    if (env.openFileDialog) return env.openFileDialog();
    QFileDialog dialog(owner, QString(), QString(),
                       "Cantorix Editor File, Standard Midi File (*.mid *.MID);;All Files (*)");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("mid");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

bool CEditorApp::OnFileOpen()
{
    // The save question comes before the dialog; answering it with a stop aborts the command.
    if (!m_frame || !SaveAllModified()) return false;
    const std::string path = AskForFile(m_env, m_frame.get());
    if (path.empty()) return false;
    const bool opened = OpenChosenFile(path);
    // Cleared after any chosen file, whether it was opened or refused, but not after a cancelled
    // dialog.
    m_frame->GetScoreWnd()->ClearTimeSelection();
    return opened;
}

bool CEditorApp::OnFileMruFile(int id)
{
    // The ids are consecutive, so the id difference is the list index; an index past the end of
    // the list does nothing.
    const size_t index = static_cast<size_t>(id - CMainFrame::kCmdFileMru1);
    if (!m_frame || index >= m_recentFiles.size() || !SaveAllModified()) return false;
    // A copy, because a successful open reorders m_recentFiles through AddToRecentFileList.
    const std::string path = m_recentFiles[index];
    const bool opened = OpenChosenFile(path);
    // An entry that fails to open is removed from the list.
    if (!opened) {
        auto it = std::find(m_recentFiles.begin(), m_recentFiles.end(), path);
        if (it != m_recentFiles.end()) m_recentFiles.erase(it);
    }
    m_frame->GetScoreWnd()->ClearTimeSelection();
    return opened;
}

bool CEditorApp::OnFileImport()
{
    // Unlike Open, Import asks no save question. Only .mid files are accepted.
    if (!m_frame) return false;
    const std::string path = AskForFile(m_env, m_frame.get());
    if (path.empty()) return false;
    bool imported = false;
    if (LowerExtension(path) != "mid") {
        RefuseFile("Cannot import the specified file.", path);
    } else if (m_frame->ImportSequenceFile(path)) {
        AddToRecentFileList(path);
        imported = true;
    }
    m_frame->GetScoreWnd()->ClearTimeSelection();
    return imported;
}

void CEditorApp::AddToRecentFileList(const std::string& path)
{
    // An existing entry moves to the front instead of being listed twice: adding b to [a, b, c]
    // gives [b, a, c]. A sixth distinct file pushes the oldest one out.
    auto it = std::find(m_recentFiles.begin(), m_recentFiles.end(), path);
    if (it != m_recentFiles.end()) m_recentFiles.erase(it);
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > kRecentFiles) m_recentFiles.resize(kRecentFiles);
    if (m_frame) m_frame->UpdateRecentFileMenu();
}

int CEditorApp::ShowMidiPreferences(int mask, int activePage)
{
    // The frame is the owner of the sheet; before the start has built the frame, it is null.
    return m_preferences->ShowMidiPreferences(mask, activePage, m_frame.get());
}

int CEditorApp::ShowAudioPreferences(int mask, int activePage)
{
    return m_preferences->ShowAudioPreferences(mask, activePage, m_frame.get());
}
