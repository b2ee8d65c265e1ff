// Test fixture: a temporary machine root (see TestMachineRoot.h) that also holds the user's
// folders (XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR), so that sockets, locks and caches
// of a test never touch the user's. Child processes inherit the environment.
#pragma once

#include "platform/TestMachineRoot.h"

#include <cstdlib>

namespace cxtest {

class TestUserFolders : public TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const auto folder = Root() / name;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    std::filesystem::path RuntimeFolder() const { return Root() / "XDG_RUNTIME_DIR" / "cantorix"; }
    std::filesystem::path CacheFolder() const { return Root() / "XDG_CACHE_HOME" / "cantorix"; }
};

}  // namespace cxtest
