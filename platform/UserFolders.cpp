/*
 * Finds the user's config, cache and runtime folders from the XDG variables, with home-based
 * fallbacks, and adds a cantorix subfolder. Each result passes through Private, which creates the
 * folder and refuses it unless it is a real folder of this user's with mode 0700.
 */
#include "platform/UserFolders.h"

#include "platform/MachineRoot.h"

#include <cerrno>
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
    // Without HOME, the folders go under /tmp, in a folder named with the numeric user id.
    return std::filesystem::path("/tmp") / ("cantorix-home-" + std::to_string(::getuid()));
}

// Makes the folder (and its parents) and insists that it is a real folder owned by this user
// that nobody else may enter: another user could otherwise read or plant files in it.
std::filesystem::path Private(const std::filesystem::path& folder, std::string* why)
{
    std::error_code ec;
    // The creation error is not checked here. The lstat below decides, and uses ec's message when
    // the folder is still missing.
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    std::string problem;
    // lstat, not stat, so a link to a folder is refused rather than followed.
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = ec ? ec.message() : std::generic_category().message(errno);
    } else if (S_ISLNK(st.st_mode)) {
        problem = "it is a link, not a folder";
    } else if (!S_ISDIR(st.st_mode)) {
        problem = "it is a file, not a folder";
    } else if (st.st_uid != ::getuid()) {
        problem = "it belongs to another user";
    } else if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        problem = "its permissions cannot be made private: " + std::generic_category().message(errno);
    }
    if (problem.empty()) {
        return folder;
    }
    if (why != nullptr) {
        *why = folder.string() + ": " + problem;
    }
    return {};
}

std::filesystem::path Under(const char* variable, const std::filesystem::path& fallback, std::string* why)
{
    if (const char* base = NonEmptyEnv(variable)) {
        return Private(std::filesystem::path(base) / "cantorix", why);
    }
    return Private(fallback / "cantorix", why);
}

}  // namespace

std::filesystem::path UserConfigFolder(std::string* why)
{
    return Under("XDG_CONFIG_HOME", Home() / ".config", why);
}

std::filesystem::path UserCacheFolder(std::string* why)
{
    return Under("XDG_CACHE_HOME", Home() / ".cache", why);
}

std::filesystem::path UserRuntimeFolder(std::string* why)
{
    // The runtime folder is used only when the process may write it. Otherwise the cache folder is
    // returned, and *why then names that folder.
    if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR"); runtime != nullptr && ::access(runtime, W_OK) == 0) {
        return Private(std::filesystem::path(runtime) / "cantorix", why);
    }
    return UserCacheFolder(why);
}

}  // namespace cx
