// The setting groups that the application object holds and the whole editor reads and changes
// ([System], MIDI stream, synthesis, audio, automatic vibrato, the window placements and the
// recent files), filled from the settings file at start-up and written back at shut-down. The
// file is written only when it was read at this start, so a start that ended early never
// writes zeroed groups over the user's settings. User-interface thread only.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/app/AppSettings.h"

class CAppSettingGroups {
public:
    CAppSettingGroups() = default;
    virtual ~CAppSettingGroups() = default;

    // Start-up: reads the file (CAppSettings::DefaultPath() when the path is empty) and copies
    // every group in. false when no path could be had; the groups then stay zeroed and nothing
    // is saved at shut-down.
    bool LoadSettings(const std::filesystem::path& path = {});
    bool WasLoaded() const { return m_loaded; }
    const std::filesystem::path& GetProfilePath() const { return m_path; }

    // Shut-down: a fresh settings object loads the file (keeping values the application does
    // not hold), takes every group, the skin's name and score values 1-7 and the recent files,
    // and writes the file. Nothing is written (false) when the file was not read at this start;
    // false too when the write failed, the old file then being left whole.
    bool SaveSettings(const tagScoreViewSettings* scoreView) const;

    void GetSystemSettings(tagSystemSettings& out) const { out = m_system; }
    void SetSystemSettings(const tagSystemSettings& in) { m_system = in; }
    void GetMidiSettings(tagMidiStreamSettings& out) const { out = m_midi; }
    void SetMidiSettings(const tagMidiStreamSettings& in) { m_midi = in; }
    void GetSynthesisSettings(tagSynthesisSettings& out) const { out = m_synthesis; }
    void SetSynthesisSettings(const tagSynthesisSettings& in) { m_synthesis = in; }
    void GetAudioSettings(tagAudioSettings& out) const { out = m_audio; }
    void SetAudioSettings(const tagAudioSettings& in) { m_audio = in; }
    void GetAutoVibratoSettings(tagAutoVibratoSettings& out) const { out = m_autoVibrato; }
    void SetAutoVibratoSettings(const tagAutoVibratoSettings& in) { m_autoVibrato = in; }
    tagWindowPlacements& Placements() { return m_windows; }
    const tagWindowPlacements& Placements() const { return m_windows; }
    // The score view as read at start-up (skin name and values 1-7).
    const tagScoreViewSettings& StoredScoreView() const { return m_scoreView; }
    std::vector<std::string>& RecentFiles() { return m_recentFiles; }
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }

private:
    std::filesystem::path m_path;
    bool m_loaded = false;
    // Zeroed until the file is read, as the application's groups start.
    tagSystemSettings m_system{0, 0, 0, 0, 0, 0};
    tagMidiStreamSettings m_midi{0, 0, 0, 0, 0, 0};
    tagSynthesisSettings m_synthesis{0, 0, 0};
    tagAudioSettings m_audio{{}, 0, 0, 0};
    tagAutoVibratoSettings m_autoVibrato{0, 0, 0, 0};
    tagWindowPlacements m_windows{0, 0, 0, {}, {}, {}};
    tagScoreViewSettings m_scoreView;
    std::vector<std::string> m_recentFiles;
};
