// Fixtures of the loading tests: a temporary machine root, the manager's registry "Path", the
// stand-in manager library's controls, and database files written with the .ddb writer.
#pragma once

#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"
#include "platform/DynamicLibrary.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "tests/platform/TestMachineRoot.h"
#include "tools/ddbwriter/DdbWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace cx::test {

// The stand-in manager library built beside the test program; missing names one entry it lacks.
inline std::filesystem::path FakeManagerFile(const std::string& missing = {})
{
    return ProgramFolder() / (missing.empty() ? "libfakeqpl.so" : "libfakeqpl_no_" + missing + ".so");
}

inline void RegisterManagerPath(const std::string& path)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, CQplBridge::kRegistryKey), 0);
    ASSERT_EQ(key.SetString(CQplBridge::kRegistryValue, path), 0);
}

// The controls of one stand-in library (the same copy that a bridge loads from that file).
class FakeManager {
public:
    explicit FakeManager(const std::filesystem::path& file) : m_library(file.string())
    {
        EXPECT_TRUE(m_library.IsLoaded()) << m_library.Error();
        Reset = m_library.Bind<void (*)()>("FakeQpl_Reset");
        SetVoice = m_library.Bind<void (*)(int, int, const char*)>("FakeQpl_SetVoice");
        SetExpDB = m_library.Bind<void (*)(int, int, const char*)>("FakeQpl_SetExpDB");
        SetVirtualVoiceName = m_library.Bind<void (*)(int, int, const char*)>("FakeQpl_SetVirtualVoiceName");
        AddSectionFn = m_library.Bind<void (*)(int, int, int, const char*, int, const char* const*, const char*)>(
            "FakeQpl_AddSection");
        InitCalls = m_library.Bind<int (*)()>("FakeQpl_InitCalls");
        PathCalls = m_library.Bind<int (*)()>("FakeQpl_PathCalls");
        TablesOut = m_library.Bind<int (*)()>("FakeQpl_TablesOut");
        FreeAll = m_library.Bind<void (*)()>("FakeQpl_FreeAll");
        EXPECT_NE(FreeAll, nullptr);
        if (Reset != nullptr) {
            Reset();
        }
    }
    ~FakeManager()
    {
        if (FreeAll != nullptr) {
            FreeAll();
        }
        if (Reset != nullptr) {
            Reset();
        }
    }

    void AddSection(int bank, int program, int category, const char* name, const std::vector<const char*>& items,
                    const char* text4 = nullptr)
    {
        AddSectionFn(bank, program, category, name, static_cast<int>(items.size()), items.data(), text4);
    }

    void (*Reset)() = nullptr;
    void (*SetVoice)(int, int, const char*) = nullptr;
    void (*SetExpDB)(int, int, const char*) = nullptr;
    void (*SetVirtualVoiceName)(int, int, const char*) = nullptr;
    void (*AddSectionFn)(int, int, int, const char*, int, const char* const*, const char*) = nullptr;
    int (*InitCalls)() = nullptr;
    int (*PathCalls)() = nullptr;
    int (*TablesOut)() = nullptr;
    void (*FreeAll)() = nullptr;

private:
    DynamicLibrary m_library;
};

// An engine instance's loader with a manager bridge of its own (the bridge binds the registered
// manager when it is made).
struct BoundLoader {
    BoundLoader() { loader.SetBridge(&bridge); }
    CQplBridge bridge;
    CDbLoader loader;
};

class LoadTest : public cxtest::TestMachineRoot {
protected:
    // A small database file; its keyword header names it.
    std::string WriteDb(const std::string& name)
    {
        ddbw::DdbDesc desc = ddbw::MakeSyntheticDesc(3, 3, 2);
        desc.keywordText = "Name = \"" + name + "\"\nSamplingRate = 44100\nLanguage = \"japanese\"\n";
        const auto path = Root() / (name + ".ddb");
        EXPECT_TRUE(ddbw::WriteFile(path, ddbw::BuildDdb(desc)));
        return path.string();
    }
    std::string WriteGarbage(const std::string& name)
    {
        const auto path = Root() / name;
        EXPECT_TRUE(ddbw::WriteFile(path, std::vector<uint8_t>(64, 0x5A)));
        return path.string();
    }
};

}  // namespace cx::test
