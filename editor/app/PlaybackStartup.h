// What the application's start-up and shut-down do for playback: the audio temporary folder
// (made, and cleared of an earlier run's leftovers), the check that the stored audio device
// exists (the Device preferences when it does not), and the engine opened with the settings'
// version, output mode, device and timing; at shut-down the engine closed. Failures that end
// the start are shown here with the system's messages. User-interface thread only.
#pragma once

class CAppSettingGroups;
class CPlaybackManager;
class CPreferenceCommands;

namespace cx {
class PostTarget;
class WaveOutDevices;
}  // namespace cx

// TRUE when the stored device is one of the system's; otherwise the message and, when given,
// the audio preferences with only the Device page (TRUE when that sheet is confirmed).
int CheckAudioDevice(CAppSettingGroups& settings, const cx::WaveOutDevices& devices, CPreferenceCommands* preferences);
// The start-up's engine step; false ends the start (the message was shown).
bool OpenSynthesisEngine(CAppSettingGroups& settings, CPlaybackManager& manager, cx::PostTarget* notify,
                         const cx::WaveOutDevices& devices, CPreferenceCommands* preferences);
void CloseSynthesisEngine(CPlaybackManager& manager);
