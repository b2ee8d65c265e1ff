// Sets up a test's machine root as the installer would for the voice database manager: the
// manager library registered, empty voice and expression folders registered, and (when asked)
// the synthetic singers installed by the built mksinger program. Call from a test body or
// fixture SetUp; failures are gtest assertion failures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "support/RunProgram.h"

namespace cxtest {

inline void RegisterDatabaseManager()
{
    cx::RegKey key;
    ASSERT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER"), cx::ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Path", (cx::ProgramFolder() / "libQPL.so").string()), cx::ERROR_SUCCESS);
    for (const char* kind : {"VOICE", "EXPRESSION"}) {
        const std::filesystem::path folder = cx::MachineRoot() / kind;
        std::filesystem::create_directories(folder);
        cx::RegKey dir;
        ASSERT_EQ(dir.Create(cx::HKEY_LOCAL_MACHINE, std::string("Software\\CANTORIX\\DATABASE\\") + kind),
                  cx::ERROR_SUCCESS);
        ASSERT_EQ(dir.SetString(std::string(kind) == "VOICE" ? "VoiceDir" : "ExpressionDir", folder.string() + "/"),
                  cx::ERROR_SUCCESS);
    }
}

// The manager and the synthetic singers (Japanese at bank 0, English at bank 1), installed from
// the set the build made for the tests ($CX_TEST_SINGERS), else built here.
inline void InstallSyntheticSingers()
{
    ASSERT_NO_FATAL_FAILURE(RegisterDatabaseManager());
    const char* built = std::getenv("CX_TEST_SINGERS");
    const ToolRun run = built && *built ? RunProgram("mksinger", {"--install", "--from", built}, true)
                                        : RunProgram("mksinger", {"--install"}, true);
    ASSERT_EQ(run.exitCode, 0) << run.out;
}

}  // namespace cxtest
