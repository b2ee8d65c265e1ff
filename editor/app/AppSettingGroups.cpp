#include "editor/app/AppSettingGroups.h"

bool CAppSettingGroups::LoadSettings(const std::filesystem::path& path)
{
    CAppSettings settings;
    if (!settings.Load(path)) return false;
    m_path = settings.GetPath();
    settings.GetSystemSettings(m_system);
    settings.GetMidiSettings(m_midi);
    settings.GetSynthesisSettings(m_synthesis);
    settings.GetAudioSettings(m_audio);
    settings.GetAutoVibratoSettings(m_autoVibrato);
    settings.GetWindowPlacements(m_windows);
    settings.GetScoreViewSettings(m_scoreView);
    m_recentFiles = settings.GetRecentFiles();
    m_loaded = true;
    return true;
}

bool CAppSettingGroups::SaveSettings(const tagScoreViewSettings* scoreView) const
{
    if (!m_loaded) return false;
    CAppSettings settings;
    if (!settings.Load(m_path)) return false;
    settings.SetSystemSettings(m_system);
    settings.SetMidiSettings(m_midi);
    settings.SetSynthesisSettings(m_synthesis);
    settings.SetAudioSettings(m_audio);
    settings.SetAutoVibratoSettings(m_autoVibrato);
    settings.SetWindowPlacements(m_windows);
    if (scoreView) {
        tagScoreViewSettings view;
        settings.GetScoreViewSettings(view);
        const std::string note = view.note;  // not the application's: written back as read
        view = *scoreView;
        view.note = note;
        settings.SetScoreViewSettings(view);
    }
    settings.SetRecentFiles(m_recentFiles);
    return settings.Save() != 0;
}
