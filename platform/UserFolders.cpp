#include "platform/UserFolders.h"

#include "platform/MachineRoot.h"

#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace cx {

namespace {

std::filesystem::path Home()
{
    if (const char* home = NonEmptyEnv("HOME")) {
        return home;
    }
    return std::filesystem::path("/tmp") / ("cantorix-home-" + std::to_string(::getuid()));
}

// Makes the folder (and its parents) and insists that it is a real folder owned by this user
// that nobody else may enter: another user could otherwise read or plant files in it.
std::filesystem::path Private(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder;
}

std::filesystem::path Under(const char* variable, const std::filesystem::path& fallback)
{
    if (const char* base = NonEmptyEnv(variable)) {
        return Private(std::filesystem::path(base) / "cantorix");
    }
    return Private(fallback / "cantorix");
}

}  // namespace

std::filesystem::path UserConfigFolder()
{
    return Under("XDG_CONFIG_HOME", Home() / ".config");
}

std::filesystem::path UserCacheFolder()
{
    return Under("XDG_CACHE_HOME", Home() / ".cache");
}

std::filesystem::path UserRuntimeFolder()
{
    if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR"); runtime != nullptr && ::access(runtime, W_OK) == 0) {
        return Private(std::filesystem::path(runtime) / "cantorix");
    }
    return UserCacheFolder();
}

}  // namespace cx
