// The application's side of the score window's IScoreAppHost: the user dictionary's dialog
// entry point, the recent-file list and the skin manager's skins and score values. Borrows the
// application and the skin manager, which outlive the score window. GUI thread only; without
// the user dictionary library its command stays disabled.
#pragma once

#include "editor/score/ScoreAppHost.h"

class CEditorApp;
class CSkinManager;

class CScoreAppHostImpl : public IScoreAppHost {
public:
    // app may be null (no dictionary, no recent files).
    CScoreAppHostImpl(CEditorApp* app, CSkinManager& skins) : m_app(app), m_skins(skins) {}

    bool IsUserDictionaryLoaded() const override;
    bool ActivateUserDictionary(QWidget* parent) override;
    std::vector<std::string> GetRecentFiles() const override;
    void AddToRecentFileList(const std::string& path) override;
    std::vector<std::string> GetSkinNames() const override;
    std::string GetSkinName() const override;
    bool LoadSkin(const std::string& name) override;
    std::string GetNoteSkinName() const override;
    bool LoadNoteSkin(const std::string& name) override;
    std::array<uint32_t, 8> GetScoreColors() const override;
    void SetScoreColors(const std::array<uint32_t, 8>& values) override;

private:
    CEditorApp* m_app;
    CSkinManager& m_skins;
};
