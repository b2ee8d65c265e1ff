/*
 * Carries out playback's part of the application's start-up and shut-down. OpenSynthesisEngine
 * first makes the audio temporary folder and clears it of stale leftovers. It then checks the
 * stored output device, gives the manager the stored engine version and resets its defaults. Only
 * then does it open the engine with the score window's notify target, and after that it applies
 * the stored output mode, device name and synthesis timing. A failure to make the folder or open
 * the engine shows a message and returns false, which ends the start.
 */
#include "editor/app/PlaybackStartup.h"

#include <chrono>
#include <string>
#include <vector>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/AudioTempFolder.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/PreferencesDlg.h"
#include "editor/model/EditorCaption.h"
#include "platform/MessageBox.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/WaveOut.h"

namespace {

// Leftovers of an earlier run older than this are removed; newer ones may belong to a running
// ReWire device that shares the folder.
constexpr std::chrono::hours kStaleAge{24};

}  // namespace

// Returns 0 without offering the preferences when the system has no output device at all.
// Otherwise it compares the stored name with each system device by exact, case-sensitive string
// equality.
int CheckAudioDevice(CAppSettingGroups& settings, const cx::WaveOutDevices& devices, CPreferenceCommands* preferences)
{
    std::vector<std::string> names;
    if (CWaveOut::EnumWaveOutDevices(devices, names) == 0) {
        cx::MessageBox("No Audio Output Device !", kEditorCaption, cx::MB_OK | cx::MB_ICONWARNING);
        return 0;
    }
    tagAudioSettings audio;
    settings.GetAudioSettings(audio);
    for (const std::string& name : names) {
        if (name == audio.deviceName) return 1;
    }
    cx::MessageBox("No Audio Output Device Specified !", kEditorCaption, cx::MB_OK | cx::MB_ICONWARNING);
    // Mask 2 builds only the Device page, and active page 2 selects it, so the sheet opens with
    // that single page; with no preferences object the result is 0.
    return preferences != nullptr ? preferences->ShowAudioPreferences(2, 2) : 0;
}

bool OpenSynthesisEngine(CAppSettingGroups& settings, CPlaybackManager& manager, cx::PostTarget* notify,
                         const cx::WaveOutDevices& devices, CPreferenceCommands* preferences)
{
    std::string why;
    const auto folder = CreateAudioTempFolder(&why);
    if (folder.empty()) {
        cx::MessageBox("Cannot create Audio Temporary Folder !\n\n" + why, kEditorCaption, cx::MB_OK | cx::MB_ICONWARNING);
        return false;
    }
    // Only entries older than a day go; newer ones are left because a running ReWire device may
    // still use them.
    CleanAudioTempFolder(folder, kStaleAge);
    // The result is not checked: a missing or unconfirmed device does not stop the engine from
    // opening.
    CheckAudioDevice(settings, devices, preferences);
    tagSynthesisSettings synthesis;
    settings.GetSynthesisSettings(synthesis);
    // The version and the defaults are set before OpenEngine, and the stored mode, device and
    // timing only after it succeeds.
    manager.SetEngineVersion(synthesis.engineVersion);
    manager.ResetDefaults();
    if (!manager.OpenEngine(notify)) {
        cx::MessageBox("Cannot open Synthesis Engine !", kEditorCaption, cx::MB_OK | cx::MB_ICONWARNING);
        return false;
    }
    tagSystemSettings system;
    tagAudioSettings audio;
    settings.GetSystemSettings(system);
    settings.GetAudioSettings(audio);
    manager.SetOutputMode(system.outputMode);
    manager.SetAudioDeviceName(audio.deviceName.c_str());
    manager.SetSynthesisTiming(system.playWait, system.chasePlay);
    return true;
}

void CloseSynthesisEngine(CPlaybackManager& manager)
{
    manager.CloseEngine();
}
