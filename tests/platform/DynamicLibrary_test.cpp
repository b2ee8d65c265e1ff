/*
 * Tests DynamicLibrary against the test library libcxtestlib.so, which each accepted name resolves
 * to inside ProgramFolder(). The tests cover loading by Windows-style or native names, binding
 * exported functions and reporting a missing symbol by its quoted name. They also cover refusing
 * absent files, moving a handle, and refusing damaged files. A moved-from handle reports not
 * loaded while the new one keeps the mapping. A damaged or non-library file is refused with its
 * path and a reason in Error().
 */
#include "platform/DynamicLibrary.h"
#include "platform/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/TestMachineRoot.h"

using cx::DynamicLibrary;

TEST(DynamicLibrary, LoadsByWindowsNameAndReportsAMissingEntryPointExactly)
{
    // Upper or lower case, with or without the lib prefix and with .DLL or .so, each name must
    // land on the same file.
    for (const char* name : {"CXTESTLIB.DLL", "cxtestlib.dll", "CxTestLib", "libcxtestlib.so"}) {
        DynamicLibrary lib;
        ASSERT_TRUE(lib.Load(name)) << name << ": " << lib.Error();
        EXPECT_EQ(lib.Path(), cx::ProgramFolder() / "libcxtestlib.so");
        auto add = lib.Bind<int (*)(int, int)>("CXTEST_Add");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add(2, 3), 5);
        EXPECT_NE(lib.Symbol("CXTEST_GetVersionString"), nullptr);
        EXPECT_EQ(lib.Symbol("CXTEST_Missing"), nullptr);
        // The error names the symbol in double quotes, so a caller can tell which entry point was
        // missing.
        EXPECT_NE(lib.Error().find("\"CXTEST_Missing\""), std::string::npos) << lib.Error();
        // A bound entry point does not change because another was missing.
        EXPECT_EQ(add(4, 5), 9);
    }
    // A registry path names the folder; the file name's case does not matter.
    std::string fromRegistry = (cx::ProgramFolder() / "CXTESTLIB.dll").string();
    DynamicLibrary lib(fromRegistry);
    EXPECT_TRUE(lib.IsLoaded()) << lib.Error();
}

TEST(DynamicLibrary, AMissingLibraryIsReportedAndBindsNothing)
{
    // An empty name and a path to a folder are reported as "not found" like a missing file.
    for (const char* name : {"NOSUCH.DLL", "/nonexistent/folder/QPL.dll", "", "/tmp/"}) {
        DynamicLibrary lib;
        EXPECT_FALSE(lib.Load(name)) << name;
        EXPECT_FALSE(lib.IsLoaded());
        EXPECT_NE(lib.Error().find("not found"), std::string::npos) << lib.Error();
        EXPECT_EQ(lib.Symbol("CXTEST_Add"), nullptr);
    }
    // Resolve gives an empty path when no file matches the name.
    EXPECT_TRUE(DynamicLibrary::Resolve("NOSUCH.DLL").empty());
}

TEST(DynamicLibrary, MovingAHandleKeepsTheLibraryLoaded)
{
    DynamicLibrary first("CXTESTLIB.DLL");
    ASSERT_TRUE(first.IsLoaded());
    DynamicLibrary second(std::move(first));
    // After the move only second holds the library, and its bound function still runs.
    EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move)
    auto version = second.Bind<const char* (*)()>("CXTEST_GetVersionString");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "cxtest 1.0");
}

class DamagedLibrary : public cxtest::TestMachineRoot {};

// A library file cut short or no library at all is refused with the reason, never mapped: the
// loader would fault on a page past the end of a cut file.
TEST_F(DamagedLibrary, IsRefusedBeforeTheLoaderMapsIt)
{
    std::ifstream in(cx::ProgramFolder() / "libcxtestlib.so", std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(in), {});
    // The file must be longer than a page, or the 4096-byte cut would not truncate anything.
    ASSERT_GT(whole.size(), 4096u);
    // Each case pairs a description with the bytes written to disk and the phrase the error must
    // contain; only the shortest cut and plain text fail as "not a shared object", later cuts as
    // "cut short".
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut in its file header", whole.substr(0, 40), "is not a shared object"},
        {"cut in its program headers", whole.substr(0, 100), "the file is cut short"},
        {"cut after its first page", whole.substr(0, 4096), "the file is cut short"},
        {"cut before its section table", whole.substr(0, whole.size() - 16), "the file is cut short"},
        {"a text", "not a library", "is not a shared object"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = Root() / "libdamaged.so";
        // The same path is reused, and trunc drops the longer content of the previous case.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        DynamicLibrary lib;
        EXPECT_FALSE(lib.Load(path.string())) << c.what;
        EXPECT_NE(lib.Error().find(c.reason), std::string::npos) << c.what << ": " << lib.Error();
        EXPECT_NE(lib.Error().find(path.string()), std::string::npos) << c.what << ": " << lib.Error();
    }
    const std::filesystem::path copy = Root() / "libcopy.so";
    std::ofstream(copy, std::ios::binary) << whole;
    DynamicLibrary lib;
    // An unchanged copy at another path loads, so the refusals come from the bytes and not from
    // where the file lives.
    EXPECT_TRUE(lib.Load(copy.string())) << lib.Error();
}
