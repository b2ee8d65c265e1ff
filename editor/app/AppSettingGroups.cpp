/*
 * Records whether the start-up load found a path; at shut-down, merges this object's groups into a
 * freshly loaded copy of the file.
 */
#include "editor/app/AppSettingGroups.h"

bool CAppSettingGroups::LoadSettings(const std::filesystem::path& path)
{
    m_loaded = Load(path) != 0;
    return m_loaded;
}

bool CAppSettingGroups::SaveSettings(const tagScoreViewSettings* scoreView) const
{
    if (!m_loaded) return false;
    CAppSettings settings;
    if (!settings.Load(GetPath())) return false;
    tagScoreViewSettings view;
    settings.GetScoreViewSettings(view);
    const std::string note = view.note;  // not the application's: written back as read
    if (scoreView) view = *scoreView;
    view.note = note;
    // Everything else is the application's.
    static_cast<CAppSettings&>(settings) = *this;
    settings.SetScoreViewSettings(view);
    return settings.Save() != 0;
}
