// The binding to the manager: the state for every way it can go, QPL_Init called only when
// everything is bound, and what the operations answer without a bound entry point.
#include "voicedb/molka/VoiceDBLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "MolkaFixture.h"

namespace {

using cxtest::MolkaFixture;

class VoiceDBLibraryTest : public MolkaFixture {
protected:
    // Builds the path of the stub built without the named entry point. For example "QPL_Init"
    // gives STUB_QPL_FOLDER + "/libstubqpl_no_QPL_Init.so", and "" gives the full
    // "/libstubqpl.so".
    static std::string Stub(const std::string& missing)
    {
        return std::string(STUB_QPL_FOLDER) + "/libstubqpl" + (missing.empty() ? "" : "_no_" + missing) + ".so";
    }
    // How often the stub at path ran QPL_Init (the library stays loaded while bound).
    static int InitCalls(const std::string& path)
    {
        // RTLD_NOLOAD never loads anything: it returns a handle only if the library is already in
        // the process. So -1 means no one holds it, and an added reference is dropped again by the
        // dlclose below.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return -1;
        auto calls = reinterpret_cast<int (*)()>(::dlsym(handle, "StubQpl_InitCalls"));
        const int count = calls != nullptr ? calls() : -1;
        ::dlclose(handle);
        return count;
    }
};

TEST_F(VoiceDBLibraryTest, StateTellsWhichEntryPointIsMissing)
{
    // Pairs each left-out name with the state that Bind reports. Several names share a state; for
    // example, both QPL_AddVoice and QPL_ActivateDialog give -3.
    const struct {
        const char* missing;
        int state;
    } cases[] = {
        {"", 1},
        {"QPL_Delete", 1},  // never looked up
        {"QPL_Init", -2},
        {"QPL_AddVoice", -3},
        {"QPL_DeleteVoice", -4},
        {"QPL_ActivateDialog", -3},
        {"QPL_GetVersionString", -7},
        {"QPL_GetAllVoice", -7},
        {"QPL_UndoAllVoice", -7},
        {"QPL_DeleteVirtualExpInfo", -7},
    };
    // Each case writes its own path and builds a fresh library, so no state carries over from the
    // case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        const std::string path = Stub(c.missing);
        SetString(kManagerKey, kManagerPathValue, path);
        CVoiceDBLibrary library;
        EXPECT_EQ(library.Bind(), c.state);
        EXPECT_EQ(library.Bind(), c.state) << "a second bind changes nothing";
        // A failed bind expects 0 rather than -1, so the stub is loaded and stays loaded even
        // though QPL_Init is never run.
        EXPECT_EQ(InitCalls(path), c.state == 1 ? 1 : 0) << "QPL_Init only when everything is bound";
    }
}

TEST_F(VoiceDBLibraryTest, NoPathOrNoLibraryIsMinusOne)
{
    {
        CVoiceDBLibrary library;
        // With the path value removed, there is nothing to load, and Bind answers -1.
        ASSERT_EQ(RegDeleteValueName(kManagerKey, kManagerPathValue), 0);
        EXPECT_EQ(library.Bind(), -1);
    }
    // Covers a file that does not exist and a file that exists but is not a shared object. Both
    // answer -1, the same as having no path at all.
    for (const std::string& path : {std::string("/nonexistent/libQPL.so"), (Root() / "notalib.so").string()}) {
        WriteFile((Root() / "notalib.so").string(), "not a library");
        SetString(kManagerKey, kManagerPathValue, path);
        CVoiceDBLibrary library;
        EXPECT_EQ(library.Bind(), -1) << path;
    }
}

TEST_F(VoiceDBLibraryTest, UnboundOperationsAnswerOneOrNull)
{
    ASSERT_EQ(RegDeleteValueName(kManagerKey, kManagerPathValue), 0);
    CVoiceDBLibrary library;
    ASSERT_EQ(library.Bind(), -1);
    // Non-null sentinels let the test see that an unbound call still overwrites the out pointer
    // with nullptr.
    QPLParameterTable* table = reinterpret_cast<QPLParameterTable*>(0x1);
    QPLVoiceTable* voices = reinterpret_cast<QPLVoiceTable*>(0x1);
    const QPLParameterRow end{nullptr, nullptr};
    // A well-formed table, ending in a row of nulls, so that the answer 1 can come only from the
    // missing entry point.
    const QPLParameterTable empty{0, const_cast<QPLParameterRow*>(&end), 1};
    EXPECT_EQ(library.CreateVirtualVoice("v", 0, 0), 1);
    EXPECT_EQ(library.CopyVirtualVoice(0, 0, 0, 1, nullptr), 1);
    EXPECT_EQ(library.GetVirtualVoiceName(0, 0), nullptr);
    EXPECT_EQ(library.DeleteVirtualVoice(0, 0), 1);
    EXPECT_EQ(library.DeleteVirtualVoiceCompulsion(0, 0), 1);
    EXPECT_EQ(library.GetVirtualVoiceParameters(0, 0, &table), 1);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(library.SetVirtualVoiceParameters(0, 0, &empty), 1);
    EXPECT_EQ(library.MoveVirtualVoice(0, 0, 0, 1), 1);
    EXPECT_EQ(library.SetVirtualVoiceName(0, 0, "n"), 1);
    // Resets the sentinel, because the call before already cleared it.
    table = reinterpret_cast<QPLParameterTable*>(0x1);
    EXPECT_EQ(library.GetVoiceParameters(0, 0, &table), 1);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(library.GetAllVoice(&voices), 1);
    EXPECT_EQ(voices, nullptr);
    EXPECT_EQ(library.BackupAllVoice(), 1);
    EXPECT_EQ(library.UndoAllVoice(1), 1);
}

TEST_F(VoiceDBLibraryTest, EntryPointsBeforeTheGapStayBound)
{
    // QPL_GetAllVoice missing: the names before it answer from the manager, those after do not.
    SetString(kManagerKey, kManagerPathValue, Stub("QPL_GetAllVoice"));
    CVoiceDBLibrary library;
    ASSERT_EQ(library.Bind(), -7);
    EXPECT_EQ(library.CreateVirtualVoice("v", 0, 0), 70);
    // Asserting first keeps EXPECT_STREQ from reading through a null pointer.
    ASSERT_NE(library.GetVirtualVoiceName(0, 0), nullptr);
    EXPECT_STREQ(library.GetVirtualVoiceName(0, 0), "stub");
    EXPECT_EQ(library.MoveVirtualVoice(0, 0, 0, 1), 74);
    QPLVoiceTable* voices = nullptr;
    // This name and every later one answer 1, the unbound default, and not the stub's own values
    // such as 77, 78 or 79.
    EXPECT_EQ(library.GetAllVoice(&voices), 1);
    EXPECT_EQ(library.DeleteVirtualVoiceCompulsion(0, 0), 1);
    EXPECT_EQ(library.BackupAllVoice(), 1);
    EXPECT_EQ(library.UndoAllVoice(0), 1);
}

TEST_F(VoiceDBLibraryTest, ModuleAnswersMinusFourBeforeInitAndBindsOnInit)
{
    SetString(kManagerKey, kManagerPathValue, Stub(""));
    CMolkaModule module;
    QPLParameterTable* table = nullptr;
    QPLVoiceTable* voices = nullptr;
    // A module does not bind when it is built; binding waits for Init.
    EXPECT_EQ(module.Library().GetState(), 0) << "nothing is bound before Init";
    EXPECT_EQ(module.GetVersionString(), nullptr);
    EXPECT_EQ(module.CreateVirtualVoice("v", 0, 0), -4);
    EXPECT_EQ(module.CopyVirtualVoice(0, 0, 0, 1, nullptr), -4);
    EXPECT_EQ(module.GetVirtualVoiceName(0, 0), nullptr);
    EXPECT_EQ(module.DeleteVirtualVoice(0, 0), -4);
    EXPECT_EQ(module.DeleteVirtualVoiceCompulsion(0, 0), -4);
    EXPECT_EQ(module.GetVirtualVoiceParameters(0, 0, &table), -4);
    EXPECT_EQ(module.SetVirtualVoiceParameters(0, 0, nullptr), -4);
    EXPECT_EQ(module.MoveVirtualVoice(0, 0, 0, 1), -4);
    EXPECT_EQ(module.SetVirtualVoiceName(0, 0, "n"), -4);
    EXPECT_EQ(module.GetVoiceParameters(0, 0, &table), -4);
    EXPECT_EQ(module.GetAllVoice(&voices), -4);
    EXPECT_EQ(module.BackupAllVoice(), -4);
    EXPECT_EQ(module.UndoAllVoice(0), -4);
    // Before Init, the stub is not even loaded into the process.
    EXPECT_EQ(InitCalls(Stub("")), -1) << "the manager is not even loaded before Init";

    EXPECT_EQ(module.Init(), 0);
    EXPECT_EQ(module.Library().GetState(), 1);
    // A second Init still answers 0, and the count staying at 1 shows that QPL_Init ran once.
    EXPECT_EQ(module.Init(), 0);
    EXPECT_EQ(InitCalls(Stub("")), 1);
    // 78 is the stub's own answer, so calls now reach the manager.
    EXPECT_EQ(module.BackupAllVoice(), 78);
    const char* version = module.GetVersionString();
    ASSERT_NE(version, nullptr);
    // rfind at position 0 is a prefix test. The stub returns "stub", so the module builds its own
    // text instead of passing the manager's string through.
    EXPECT_EQ(std::string(version).rfind("Version 0.0.2.0 Bult ", 0), 0u) << version;
}

TEST_F(VoiceDBLibraryTest, RealManagerIsBoundAndInitialised)
{
    // Installs a voice with ID "alto" named "Alto", which the checks below expect at bank 0,
    // program 0 and as the first row of the voice table.
    InstallVoice("alto", 0, "Alto");
    EXPECT_EQ(Module().Library().GetState(), 1);
    ASSERT_NE(Module().GetVirtualVoiceName(0, 0), nullptr);
    EXPECT_STREQ(Module().GetVirtualVoiceName(0, 0), "Alto");
    QPLVoiceTable* voices = nullptr;
    ASSERT_EQ(Module().GetAllVoice(&voices), 0);
    ASSERT_NE(voices, nullptr);
    EXPECT_STREQ(voices->rows[0].voiceID, "alto");
}

}  // namespace
