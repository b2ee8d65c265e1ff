/*
 * MachineRoot takes the first of three variables that is set and non-empty, else /tmp/cantorix.
 * ProgramFolder and ModulePath read the /proc/self/exe link or the loader's module entry. Errors
 * go through error codes, so nothing here throws.
 */
#include "platform/MachineRoot.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <system_error>

namespace cx {

const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so HOME="" moves on to the next choice.
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::filesystem::path MachineRoot()
{
    if (const char* root = NonEmptyEnv("CANTORIX_ROOT")) {
        return std::filesystem::path(root);
    }
    if (const char* data = NonEmptyEnv("XDG_DATA_HOME")) {
        return std::filesystem::path(data) / "cantorix";
    }
    if (const char* home = NonEmptyEnv("HOME")) {
        return std::filesystem::path(home) / ".local" / "share" / "cantorix";
    }
    return std::filesystem::path("/tmp") / "cantorix";
}

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // When the link cannot be read, the current folder is returned instead, or an empty path
        // if that fails too.
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

std::filesystem::path ModulePath(const void* address)
{
    Dl_info info{};
    link_map* module = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || module == nullptr) {
        return {};
    }
    // The program's own entry has no name: the loader would offer the name it was started by,
    // which is no path when a shell found it through PATH.
    std::error_code ec;
    if (module->l_name == nullptr || module->l_name[0] == '\0') {
        return std::filesystem::read_symlink("/proc/self/exe", ec);
    }
    std::filesystem::path file = std::filesystem::canonical(module->l_name, ec);
    // When the name cannot be made canonical, the loader's name is returned as it stands.
    return ec ? std::filesystem::path(module->l_name) : file;
}

}  // namespace cx
