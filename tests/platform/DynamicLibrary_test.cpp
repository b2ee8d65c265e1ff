#include "platform/DynamicLibrary.h"
#include "platform/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstring>

using cx::DynamicLibrary;

TEST(DynamicLibrary, LoadsByWindowsNameAndReportsAMissingEntryPointExactly)
{
    for (const char* name : {"CXTESTLIB.DLL", "cxtestlib.dll", "CxTestLib", "libcxtestlib.so"}) {
        DynamicLibrary lib;
        ASSERT_TRUE(lib.Load(name)) << name << ": " << lib.Error();
        EXPECT_EQ(lib.Path(), cx::ProgramFolder() / "libcxtestlib.so");
        auto add = lib.Bind<int (*)(int, int)>("CXTEST_Add");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add(2, 3), 5);
        EXPECT_NE(lib.Symbol("CXTEST_GetVersionString"), nullptr);
        EXPECT_EQ(lib.Symbol("CXTEST_Missing"), nullptr);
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
    for (const char* name : {"NOSUCH.DLL", "/nonexistent/folder/QPL.dll", "", "/tmp/"}) {
        DynamicLibrary lib;
        EXPECT_FALSE(lib.Load(name)) << name;
        EXPECT_FALSE(lib.IsLoaded());
        EXPECT_NE(lib.Error().find("not found"), std::string::npos) << lib.Error();
        EXPECT_EQ(lib.Symbol("CXTEST_Add"), nullptr);
    }
    EXPECT_TRUE(DynamicLibrary::Resolve("NOSUCH.DLL").empty());
}

TEST(DynamicLibrary, MovingAHandleKeepsTheLibraryLoaded)
{
    DynamicLibrary first("CXTESTLIB.DLL");
    ASSERT_TRUE(first.IsLoaded());
    DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move)
    auto version = second.Bind<const char* (*)()>("CXTEST_GetVersionString");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "cxtest 1.0");
}
