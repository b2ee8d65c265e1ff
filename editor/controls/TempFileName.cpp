/*
 * Keeps the audio temporary folder in a function-local static behind a mutex. Names are built from
 * the tick count as eight lowercase hex digits, counting up by one until the path does not exist.
 * For example, prefix "rec", extension "wav" and stamp 0x1a2b give "rec00001a2b.wav".
 */
#include "editor/controls/TempFileName.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "platform/Clock.h"

namespace {

std::mutex& FolderLock()
{
    static std::mutex lock;
    return lock;
}

std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

void SetAudioTempFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(FolderLock());
    Folder() = folder;
}

std::filesystem::path GetAudioTempFolder()
{
    std::lock_guard lock(FolderLock());
    return Folder();
}

std::string MakeTempFileName(const char* prefix, const char* extension)
{
    // The folder is read once under the lock, so every try uses the same folder.
    const std::filesystem::path folder = GetAudioTempFolder();
    uint32_t stamp = cx::GetTickCount();
    for (;;) {
        char digits[9];
        // Eight digits plus the terminator. The uint32_t stamp wraps to 0 after ffffffff.
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(stamp));
        std::string name = prefix != nullptr ? prefix : "";
        name += digits;
        if (extension != nullptr) {
            name += '.';
            name += extension;
        }
        const std::filesystem::path path = folder / name;
        std::error_code error;
        // A folder that cannot be read answers with the first name; opening it will report why.
        if (!std::filesystem::exists(path, error) || error) return path.string();
        ++stamp;
    }
}
