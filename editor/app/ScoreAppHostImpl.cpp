/*
 * Forwards the score window's host requests to the application, when there is one, and to the skin
 * manager. With a null application, the dictionary calls answer false and the recent-file list
 * comes back empty. Score colours cross between the two sides as eight 32-bit values, copied
 * element by element to and from the skin manager's COLORREF array.
 */
#include "editor/app/ScoreAppHostImpl.h"

#include "editor/app/EditorApp.h"
#include "editor/app/SkinManager.h"

bool CScoreAppHostImpl::IsUserDictionaryLoaded() const
{
    return m_app && m_app->GetUserDictionaryDialog() != nullptr;
}

bool CScoreAppHostImpl::ActivateUserDictionary(QWidget* parent)
{
    CEditorApp::ActivateDialogFunc activate = m_app ? m_app->GetUserDictionaryDialog() : nullptr;
    // The entry point runs only when there is both a function and a parent window. A zero answer
    // from it counts as failure.
    return activate && parent && activate(parent) != 0;
}

std::vector<std::string> CScoreAppHostImpl::GetRecentFiles() const
{
    // A null application gives an empty list rather than an error.
    return m_app ? m_app->GetRecentFiles() : std::vector<std::string>{};
}

void CScoreAppHostImpl::AddToRecentFileList(const std::string& path)
{
    if (m_app) m_app->AddToRecentFileList(path);
}

std::vector<std::string> CScoreAppHostImpl::GetSkinNames() const
{
    std::vector<std::string> names;
    m_skins.GetSkinNames(names);
    return names;
}

std::string CScoreAppHostImpl::GetSkinName() const { return m_skins.GetSkinName(); }

bool CScoreAppHostImpl::LoadSkin(const std::string& name) { return m_skins.LoadSkin(name.c_str()); }

std::string CScoreAppHostImpl::GetNoteSkinName() const { return m_skins.GetNoteSkinName(); }

bool CScoreAppHostImpl::LoadNoteSkin(const std::string& name) { return m_skins.LoadNoteSkin(name.c_str()); }

std::array<uint32_t, 8> CScoreAppHostImpl::GetScoreColors() const
{
    // Zero-initialised, so any slot the skin manager does not fill reads as 0 in the returned
    // array.
    COLORREF values[8] = {};
    m_skins.GetScoreColors(values);
    std::array<uint32_t, 8> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = values[i];
    return out;
}

void CScoreAppHostImpl::SetScoreColors(const std::array<uint32_t, 8>& values)
{
    COLORREF in[8];
    for (size_t i = 0; i < values.size(); ++i) in[i] = values[i];
    m_skins.SetScoreColors(in);
}
