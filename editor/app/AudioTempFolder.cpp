/*
 * Makes the per-user "audiotemp" folder under the cache folder, limits it to the owner and
 * registers it through SetAudioTempFolder. It also deletes old files whose names fit the editor's
 * temporary pattern. A failure to make the folder is an empty path, with the reason in *why when
 * why is non-null.
 */
#include "editor/app/AudioTempFolder.h"

#include <cctype>
#include <string>
#include <system_error>

#include "editor/controls/TempFileName.h"
#include "platform/UserFolders.h"

std::filesystem::path CreateAudioTempFolder(std::string* why)
{
    // why is passed on, so a failure here leaves that call's reason in *why.
    const std::filesystem::path cache = cx::UserCacheFolder(why);
    if (cache.empty()) return {};
    const std::filesystem::path folder = cache / "audiotemp";
    std::error_code error;
    // The result is not checked here: the is_directory test decides success, and error only
    // supplies the message.
    std::filesystem::create_directory(folder, error);
    std::error_code isFolder;
    if (!std::filesystem::is_directory(folder, isFolder)) {
        if (why != nullptr) {
            *why = folder.string() + ": " +
                   (std::filesystem::exists(folder, isFolder) ? std::string("it is a file, not a folder")
                    : error                                   ? error.message()
                                                              : std::string("it cannot be made"));
        }
        return {};
    }
    // replace sets the mode to exactly 0700; a failure stays in error and the folder is still
    // returned.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
    SetAudioTempFolder(folder);
    return folder;
}

bool IsAudioTempName(const std::string& name)
{
    // 14 = "PQ" + 8 hex digits + a 4-character extension, e.g. "PQ00ab12cd.wav"; hex digits may be
    // either case, the extension must be lower case.
    if (name.size() != 14 || name.compare(0, 2, "PQ") != 0) return false;
    for (size_t i = 2; i < 10; ++i) {
        // The cast keeps bytes above 0x7F from reaching isxdigit as negative values.
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    const std::string extension = name.substr(10);
    return extension == ".wav" || extension == ".mid";
}

int CleanAudioTempFolder(const std::filesystem::path& folder, std::chrono::seconds olderThan)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return 0;
    // Read once, so every entry is measured against the same instant.
    const auto now = std::filesystem::file_time_type::clock::now();
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : it) {
        std::error_code e;
        if (!entry.is_regular_file(e) || e || !IsAudioTempName(entry.path().filename().string())) continue;
        const auto written = entry.last_write_time(e);
        // Strictly older only: with olderThan 3600 s, a file written exactly 3600 s ago stays.
        if (e || now - written <= olderThan) continue;
        if (std::filesystem::remove(entry.path(), e) && !e) ++removed;
    }
    return removed;
}
