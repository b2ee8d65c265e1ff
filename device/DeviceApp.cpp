/*
 * Makes the per-user audio temporary folder when the object is built and hands out names in it
 * that no file has yet. It also reads registry string paths through one helper that bounds each
 * read. The static path readers share no state with the folder.
 */
#include "device/DeviceApp.h"

#include "platform/Clock.h"
#include "platform/UserFolders.h"
#include "voicedb/common/RegistryRoutines.h"
#include "voicedb/common/ThreadControl.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// A REG_SZ value of up to size - 1 bytes; empty on any failure.
std::string ReadPath(const std::string& key, const char* value, size_t size)
{
    std::string buffer(size, '\0');
    // Passing size - 1 keeps the last byte zero, so strlen below stops inside the buffer; with 261
    // at most 260 bytes come back.
    if (RegReadValue(key.c_str(), value, buffer.data(), uint32_t(size - 1), cx::REG_SZ) != 0) {
        return {};
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

}  // namespace

CDeviceApp::CDeviceApp()
{
    const std::filesystem::path cache = cx::UserCacheFolder();
    if (cache.empty()) {
        return;
    }
    const std::filesystem::path folder = cache / "audiotemp";
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    struct stat st {};
    // lstat does not follow links, so a symlink named audiotemp fails S_ISDIR and leaves the
    // folder empty, as does a failed chmod. An error from create_directory is not checked, so a
    // folder that already exists is still accepted.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::chmod(folder.c_str(), 0700) == 0) {
        m_audioTempFolder = folder;
    }
}

std::filesystem::path CDeviceApp::MakeUniqueTempName(std::string_view prefix, std::string_view extension) const
{
    if (m_audioTempFolder.empty()) {
        return {};
    }
    const uint32_t tick = cx::GetTickCount();
    for (uint32_t attempt = 0;; ++attempt) {
        char digits[9];
        // Each attempt adds one to the tick, so a taken name such as 0000ff10 steps to 0000ff11.
        std::snprintf(digits, sizeof digits, "%08x", tick + attempt);
        auto name = m_audioTempFolder / (std::string(prefix) + digits + "." + std::string(extension));
        std::error_code ec;
        if (!std::filesystem::exists(name, ec)) {
            return name;
        }
    }
}

std::string CDeviceApp::DBManagerPath()
{
    return ReadPath(kDBManagerKey, "Path", 261);
}

std::filesystem::path CDeviceApp::EngineFolder()
{
    const std::string path = DBManagerPath();
    // Both separators count: "/opt/x/db.so" gives "/opt/x"; a path with neither gives an empty
    // folder.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::filesystem::path() : std::filesystem::path(path.substr(0, cut));
}

std::string CDeviceApp::EditorPath()
{
    return ReadPath(std::string(kApplicationKey) + std::string(kEditorApplicationId), "Path", 1025);
}
