#include "platform/MachineRoot.h"

#include <cstdlib>
#include <system_error>

namespace cx {

const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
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
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

}  // namespace cx
