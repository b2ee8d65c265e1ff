// The setting groups that the application object holds and the whole editor reads and changes
// ([System], MIDI stream, synthesis, audio, automatic vibrato, the window placements and the
// recent files), filled from the settings file at start-up and written back at shut-down. The
// file is written only when it was read at this start, so a start that ended early never
// writes zeroed groups over the user's settings. User-interface thread only.
#pragma once

#include <filesystem>

#include "editor/app/AppSettings.h"

class CAppSettingGroups : private CAppSettings {
public:
    CAppSettingGroups() = default;
    ~CAppSettingGroups() override = default;

    // Start-up: reads the file (CAppSettings::DefaultPath() when the path is empty) and takes
    // every group from it. false when no path could be had; nothing is then saved at shut-down.
    bool LoadSettings(const std::filesystem::path& path = {});
    bool WasLoaded() const { return m_loaded; }
    const std::filesystem::path& GetProfilePath() const { return GetPath(); }
    // Why the file that was there gave no settings at this start; empty when it was read.
    using CAppSettings::LoadProblem;

    // Shut-down: a fresh settings object loads the file (keeping values the application does
    // not hold), takes every group, the skin's name and score values 1-7 and the recent files,
    // and writes the file. Nothing is written (false) when the file was not read at this start;
    // false too when the write failed, the old file then being left whole.
    bool SaveSettings(const tagScoreViewSettings* scoreView) const;

    using CAppSettings::GetAudioSettings;
    using CAppSettings::GetAutoVibratoSettings;
    using CAppSettings::GetMidiSettings;
    using CAppSettings::GetRecentFiles;
    using CAppSettings::GetScoreViewSettings;  // as read at start-up
    using CAppSettings::GetSynthesisSettings;
    using CAppSettings::GetSystemSettings;
    using CAppSettings::GetWindowPlacements;
    using CAppSettings::SetAudioSettings;
    using CAppSettings::SetAutoVibratoSettings;
    using CAppSettings::SetMidiSettings;
    using CAppSettings::SetRecentFiles;
    using CAppSettings::SetSynthesisSettings;
    using CAppSettings::SetSystemSettings;
    using CAppSettings::SetWindowPlacements;

private:
    bool m_loaded = false;
};
