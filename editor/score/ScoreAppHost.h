// What the score window needs of the editor application beyond its dialogs: the user
// dictionary's registration dialog, the recent-file list and the skins (their names, the active
// one, loading one and the note skin, and the eight score values). The application implements
// it over its own objects; tests give fakes. GUI thread only; a failed load answers false and
// leaves the active skin as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

class IScoreAppHost {
public:
    virtual ~IScoreAppHost() = default;

    // ---- the user dictionary library
    virtual bool IsUserDictionaryLoaded() const = 0;
    // Opens its registration dialog over the parent; false when it could not start.
    virtual bool ActivateUserDictionary(QWidget* parent) = 0;

    // ---- recent files, newest first
    virtual std::vector<std::string> GetRecentFiles() const { return {}; }
    virtual void AddToRecentFileList(const std::string& path) { (void)path; }

    // ---- skins ("Default" is the built-in one)
    virtual std::vector<std::string> GetSkinNames() const = 0;
    virtual std::string GetSkinName() const = 0;
    virtual bool LoadSkin(const std::string& name) = 0;
    virtual std::string GetNoteSkinName() const { return "Default"; }
    virtual bool LoadNoteSkin(const std::string& name)
    {
        (void)name;
        return false;
    }
    // 0 frame, 1 background, 2 horizontal grid, 3 measure grid, 4 beat grid, 5 vertical grid
    // (COLORREFs), 6 stripe flag, 7 vertical-grid flag.
    virtual std::array<uint32_t, 8> GetScoreColors() const { return {}; }
    virtual void SetScoreColors(const std::array<uint32_t, 8>& values) { (void)values; }
};
