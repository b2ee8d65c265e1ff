// CDeviceApp: the device library's application object. It owns the audio temporary folder (a
// 0700 folder "audiotemp" in the user's cache folder, made when the object is built; empty when
// it cannot be made) and makes unique temporary names in it. It also knows where the editor's
// path and the engine folder are found in the registry. Built once per device; any thread may
// read it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The editor's subkey of HKLM "SOFTWARE\CANTORIX\APPLICATION" (a fixed 16-character application
// identifier that the installation uses too), whose value "Path" names the editor program.
inline constexpr std::string_view kEditorApplicationId = "CX7E30D9B2F41C5A";
inline constexpr std::string_view kApplicationKey = "SOFTWARE\\CANTORIX\\APPLICATION\\";

class CDeviceApp {
public:
    CDeviceApp();

    const std::filesystem::path& AudioTempFolder() const { return m_audioTempFolder; }
    // audio temporary folder / prefix + the tick count in 8 lower-case hex digits + "." + ext,
    // a name no file has yet. Empty when there is no folder.
    std::filesystem::path MakeUniqueTempName(std::string_view prefix, std::string_view extension) const;

    // The folder of the voice database manager library (HKLM DBMANAGER "Path"); empty when unset.
    static std::filesystem::path EngineFolder();
    // The voice database manager library's path (HKLM DBMANAGER "Path"); empty when unset.
    static std::string DBManagerPath();
    // The editor's program path from the registry; empty when the key or value is missing.
    static std::string EditorPath();

private:
    std::filesystem::path m_audioTempFolder;
};
