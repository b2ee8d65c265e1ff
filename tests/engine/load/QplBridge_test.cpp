/*
 * Tests CQplBridge, which reads the manager library's path from the registry, loads that library,
 * binds its entries in a fixed order and forwards calls to them through wrappers. The cases cover
 * a missing or unusable library, full binding with result codes passed through unchanged, and a
 * missing entry that sets a state and leaves every later entry unbound. They also cover when the
 * library is unloaded and whether voice names stay separate across bridges and threads.
 * AskEveryWrapper calls each wrapper once, passing the tables it gets back into the delete
 * wrappers. The Expect helpers then compare the answers: 1 from an unbound wrapper, 0 from a
 * forwarded success.
 */
#include "engine/db/QplBridge.h"

#include "LoadFixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using cx::CQplBridge;
using cx::test::FakeManager;
using cx::test::FakeManagerFile;
using cx::test::RegisterManagerPath;

class QplBridgeTest : public cx::test::LoadTest {};

// Whether a library file is loaded in the process (without loading it).
bool IsLoaded(const std::filesystem::path& file)
{
    // RTLD_NOLOAD returns a handle only if the file is already loaded, and never loads it.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

// What each wrapper answers, and which entry it needs.
struct WrapperAnswers {
    // Result codes from the wrappers that answer one; name records whether GetVirtualVoiceName
    // produced a value.
    int getVoice, getExpDB, getParameters, getExpInfo, getExpItems, deleteItems, deleteInfo;
    bool name;
};

WrapperAnswers AskEveryWrapper(const CQplBridge& bridge)
{
    WrapperAnswers a{};
    char path[260] = {};
    // sizeof path passes the full 260-byte capacity.
    a.getVoice = bridge.GetVoice(0, 0, path, sizeof path);
    a.getExpDB = bridge.GetExpDB(0, 0, path, sizeof path);
    QPLParameterTable* parameters = nullptr;
    a.getParameters = bridge.GetVirtualVoiceParameters(0, 0, &parameters);
    QPLExpInfo info = nullptr;
    a.getExpInfo = bridge.GetVirtualExpInfo(0, 0, &info);
    QPLExpItems items = nullptr;
    // Asks with 2, 0, 0, the numbers of the one section the tests add with AddSection.
    a.getExpItems = bridge.GetVirtualExpItems(2, 0, 0, &items);
    // A wrapper whose entry is missing must not touch the table: hand it a pointer that would
    // fault when followed.
    a.deleteItems = bridge.DeleteVirtualExpItems(items != nullptr ? items : reinterpret_cast<QPLExpItems>(16));
    // Handing the real tables back lets the fake's count of tables still out return to 0 after a
    // fully bound run.
    a.deleteInfo = bridge.DeleteVirtualExpInfo(info != nullptr ? info : reinterpret_cast<QPLExpInfo>(16));
    a.name = bridge.GetVirtualVoiceName(0, 0).has_value();
    return a;
}

// Every wrapper that answers a result code answered `code`.
void ExpectEveryCode(const WrapperAnswers& a, int code)
{
    // The name answer is left out here, since it is a yes or no rather than a code.
    EXPECT_EQ(a.getVoice, code);
    EXPECT_EQ(a.getExpDB, code);
    EXPECT_EQ(a.getParameters, code);
    EXPECT_EQ(a.getExpInfo, code);
    EXPECT_EQ(a.getExpItems, code);
    EXPECT_EQ(a.deleteItems, code);
    EXPECT_EQ(a.deleteInfo, code);
}

void ExpectAllUnbound(const WrapperAnswers& a)
{
    // 1 is the code every unbound wrapper gives, and an unbound name call gives no value.
    ExpectEveryCode(a, 1);
    EXPECT_FALSE(a.name);
}

TEST_F(QplBridgeTest, NoRegistryValueOrNoLibrary)
{
    {
        CQplBridge bridge;  // nothing registered
        EXPECT_EQ(bridge.State(), CQplBridge::kNoLibrary);
        EXPECT_TRUE(bridge.LibraryPath().empty());
        ExpectAllUnbound(AskEveryWrapper(bridge));
    }
    const std::string notThere = (Root() / "QPL.dll").string();
    const std::string notALibrary = WriteGarbage("libbroken.so");
    // Each path is written to the registry before a new bridge reads it. A missing file, a file
    // that is not a library and an empty value all give kNoLibrary with no path kept.
    for (const std::string& path : {notThere, notALibrary, std::string()}) {
        SCOPED_TRACE(path);
        RegisterManagerPath(path);
        CQplBridge bridge;
        EXPECT_EQ(bridge.State(), CQplBridge::kNoLibrary);
        EXPECT_TRUE(bridge.LibraryPath().empty());
        ExpectAllUnbound(AskEveryWrapper(bridge));
    }
}

TEST_F(QplBridgeTest, BindsEveryEntryAndForwards)
{
    // A Windows library name in the registry stands for lib<name>.so in that folder.
    RegisterManagerPath((cx::ProgramFolder() / "FAKEQPL.dll").string());
    FakeManager fake(FakeManagerFile());
    fake.SetVoice(0, 0, "/voices/v.ddb");
    fake.SetExpDB(0, 0, "/voices/e.ddb");
    fake.SetVirtualVoiceName(0, 0, "Alto 100%");
    fake.AddSection(0, 0, 2, "NOTEATTACK", {"soft"});

    CQplBridge bridge;
    ASSERT_EQ(bridge.State(), CQplBridge::kBound);
    // A bridge initialises the manager once, when it is constructed with every entry bound.
    EXPECT_EQ(fake.InitCalls(), 1);
    for (int entry = 0; entry < CQplBridge::kEntryCount; ++entry) {
        EXPECT_TRUE(bridge.IsBound(entry)) << CQplBridge::EntryName(entry);
    }
    ExpectEveryCode(AskEveryWrapper(bridge), 0);
    // Every table AskEveryWrapper received was given back through the delete wrappers.
    EXPECT_EQ(fake.TablesOut(), 0);
    EXPECT_EQ(bridge.GetVirtualVoiceName(0, 0), "Alto 100%");  // copied as it stands

    // Results other than 0 come back unchanged.
    char path[260];
    // Program 1 has no voice registered and answers 7.
    EXPECT_EQ(bridge.GetVoice(0, 1, path, sizeof path), 7);
    // A 5-byte buffer cannot hold "/voices/v.ddb" with its NUL, so the call answers 8. A size of
    // -1 also gives 8 instead of being turned into a huge unsigned size.
    EXPECT_EQ(bridge.GetVoice(0, 0, path, 5), 8);
    EXPECT_EQ(bridge.GetVoice(0, 0, path, -1), 8);  // never a huge unsigned size
    // Bank 128 answers 1, the same code an unbound wrapper gives.
    EXPECT_EQ(bridge.GetExpDB(128, 0, path, sizeof path), 1);
    ASSERT_EQ(bridge.GetVoice(0, 0, path, sizeof path), 0);
    EXPECT_STREQ(path, "/voices/v.ddb");
    EXPECT_FALSE(bridge.GetVirtualVoiceName(0, 1).has_value());

    // Every bridge initialises the manager once more.
    CQplBridge second;
    EXPECT_EQ(second.State(), CQplBridge::kBound);
    EXPECT_EQ(fake.InitCalls(), 2);
}

TEST_F(QplBridgeTest, EachMissingEntryGivesItsStateAndUnbindsTheRest)
{
    const WrapperAnswers forwarded{0, 0, 0, 0, 0, 0, 0, true};
    // Each pass registers and loads a library built without one entry. Binding stops at the first
    // entry it cannot find, so only the entries before it are bound.
    for (int missing = 0; missing < CQplBridge::kEntryCount; ++missing) {
        const std::string name = CQplBridge::EntryName(missing);
        SCOPED_TRACE(name);
        RegisterManagerPath(FakeManagerFile(name).string());
        FakeManager fake(FakeManagerFile(name));
        fake.SetVoice(0, 0, "/voices/v.ddb");
        fake.SetExpDB(0, 0, "/voices/e.ddb");
        fake.SetVirtualVoiceName(0, 0, "Alto");
        fake.AddSection(0, 0, 2, "NOTEATTACK", {"soft"});

        CQplBridge bridge;
        EXPECT_EQ(bridge.State(), CQplBridge::StateWhenMissing(missing));
        // With any entry missing, the manager is never initialised.
        EXPECT_EQ(fake.InitCalls(), 0);  // the manager is initialised only when all are bound
        for (int entry = 0; entry < CQplBridge::kEntryCount; ++entry) {
            EXPECT_EQ(bridge.IsBound(entry), entry < missing) << CQplBridge::EntryName(entry);
        }
        // A wrapper answers when its own entry was bound before the missing one.
        const WrapperAnswers a = AskEveryWrapper(bridge);
        // A wrapper is expected to forward its answer only if its entry comes before the missing
        // one; otherwise it answers 1.
        auto expect = [&](CQplBridge::Entry entry, int answer, int bound) {
            EXPECT_EQ(answer, entry < missing ? bound : 1) << CQplBridge::EntryName(entry);
        };
        expect(CQplBridge::kGetVoice, a.getVoice, forwarded.getVoice);
        expect(CQplBridge::kGetExpDB, a.getExpDB, forwarded.getExpDB);
        expect(CQplBridge::kGetVirtualVoiceParameters, a.getParameters, forwarded.getParameters);
        expect(CQplBridge::kGetVirtualExpInfo, a.getExpInfo, forwarded.getExpInfo);
        expect(CQplBridge::kGetVirtualExpItems, a.getExpItems, forwarded.getExpItems);
        expect(CQplBridge::kDeleteVirtualExpItems, a.deleteItems, forwarded.deleteItems);
        expect(CQplBridge::kDeleteVirtualExpInfo, a.deleteInfo, forwarded.deleteInfo);
        EXPECT_EQ(a.name, CQplBridge::kGetVirtualVoiceName < missing);
    }
}

TEST_F(QplBridgeTest, StatesOfTheEarlyEntries)
{
    struct Case {
        const char* missing;
        int32_t state;
    };
    // Several entries share a state: AddVoice and ActivateDialog both give -3, and
    // GetVersionString and DeleteVirtualExpInfo both give -7. So a state alone does not name the
    // missing entry.
    for (const Case& c : {Case{"QPL_Init", -2}, Case{"QPL_AddVoice", -3}, Case{"QPL_DeleteVoice", -4},
                          Case{"QPL_ActivateDialog", -3}, Case{"QPL_GetVersionString", -7},
                          Case{"QPL_DeleteVirtualExpInfo", -7}}) {
        SCOPED_TRACE(c.missing);
        RegisterManagerPath(FakeManagerFile(c.missing).string());
        // No controls are loaded here, so the bridge alone loads each file.
        CQplBridge bridge;
        EXPECT_EQ(bridge.State(), c.state);
    }
}

TEST_F(QplBridgeTest, LibraryFreedOnlyWhenBound)
{
    const auto full = FakeManagerFile();
    RegisterManagerPath(full.string());
    {
        CQplBridge bridge;
        ASSERT_EQ(bridge.State(), CQplBridge::kBound);
        EXPECT_TRUE(IsLoaded(full));
    }
    // Nothing else holds the complete library, so destroying its only bridge unloads it.
    EXPECT_FALSE(IsLoaded(full));

    // A library lacking an entry stays for the process once a bridge has loaded it.
    const auto partial = FakeManagerFile("QPL_ActivateDialog");
    RegisterManagerPath(partial.string());
    {
        CQplBridge bridge;
        ASSERT_EQ(bridge.State(), CQplBridge::kNoAddVoiceOrDialog);
        EXPECT_TRUE(bridge.IsBound(CQplBridge::kInit));
        EXPECT_TRUE(bridge.IsBound(CQplBridge::kAddVoice));
        EXPECT_TRUE(bridge.IsBound(CQplBridge::kDeleteVoice));
        EXPECT_FALSE(bridge.IsBound(CQplBridge::kActivateDialog));
        // Its first three entries are bound, yet every wrapper still answers as unbound, because
        // all of their entries come after the missing one.
        ExpectAllUnbound(AskEveryWrapper(bridge));
    }
    EXPECT_TRUE(IsLoaded(partial));
}

TEST_F(QplBridgeTest, VoiceNamesBelongToTheirCall)
{
    RegisterManagerPath(FakeManagerFile().string());
    FakeManager fake(FakeManagerFile());
    fake.SetVirtualVoiceName(0, 0, "alpha");
    fake.SetVirtualVoiceName(0, 1, "beta");
    // A name of 1023 characters plus its NUL fills the call's buffer exactly; 1024 characters do
    // not fit.
    fake.SetVirtualVoiceName(0, 2, std::string(1023, 'x').c_str());
    fake.SetVirtualVoiceName(0, 3, std::string(1024, 'y').c_str());

    CQplBridge first;
    CQplBridge second;
    const auto a = first.GetVirtualVoiceName(0, 0);
    const auto b = second.GetVirtualVoiceName(0, 1);
    const auto c = first.GetVirtualVoiceName(0, 1);
    // Each call returns its own copy of the name, so a later call on another bridge does not
    // change a result already returned.
    EXPECT_EQ(a, "alpha");  // a later call elsewhere leaves an earlier name alone
    EXPECT_EQ(b, "beta");
    EXPECT_EQ(c, "beta");
    EXPECT_EQ(first.GetVirtualVoiceName(0, 2)->size(), 1023u);
    EXPECT_FALSE(first.GetVirtualVoiceName(0, 3).has_value());  // does not fit the call's buffer

    // Bridges of several engine instances on their own threads.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads, each with its own bridge, read programs 0 and 1 by turns, 500 times each.
        // Any wrong answer, or an empty one, counts against the result.
        threads.emplace_back([&wrong, t] {
            CQplBridge bridge;
            const int program = t % 2;
            const char* expected = program == 0 ? "alpha" : "beta";
            for (int i = 0; i < 500; ++i) {
                if (bridge.GetVirtualVoiceName(0, program) != expected) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
