/*
 * Tests CDbLoader against a manager library driven by FakeManager. Each test registers database
 * files at bank/program cells, builds a BoundLoader, calls LoadAll, then checks the counts,
 * lookups, slot order, info lists, and that every table handed out came back. RecordingThread
 * takes the place of the progress window through SetReadDbProgressFactory. It logs the texts
 * published for each progress message and handles the handover according to a chosen behaviour, so
 * the loader's bounded waits can be timed. SetUp clears the process-wide record of a successful
 * load so each test acts as the first load, and TearDown removes the factory before dropping the
 * fake.
 */
#include "engine/db/DbLoader.h"

#include "LoadFixture.h"
#include "engine/db/QplBridge.h"
#include "engine/db/ReadDbProgress.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using cx::CDbLoader;
using cx::CQplBridge;
using cx::CReadDbHandover;
using cx::CVoiceDbFile;
using cx::CVoiceInfoEntry;
using cx::test::BoundLoader;
using cx::test::FakeManager;
using cx::test::FakeManagerFile;

// What a stand-in progress window saw.
struct WindowLog {
    // Starts takes the handover and releases it on finish; NeverFinishes takes it but never
    // releases; FailsToStart abandons it; NeverStarts leaves it untouched.
    enum class Behaviour { Starts, NeverStarts, NeverFinishes, FailsToStart };
    Behaviour behaviour = Behaviour::Starts;
    // made counts windows the factory built; finishes counts finish messages received.
    int made = 0;
    int finishes = 0;
    // One entry per progress message, in order: the database text and the counter text current at
    // that moment.
    std::vector<std::string> databases, counters;
};

class RecordingThread : public cx::CReadDbProgressThread {
public:
    // The constructor acts on the handover at once, so the loader sees the window start (Take),
    // fail (Abandon) or never answer (NeverStarts).
    RecordingThread(WindowLog& log, std::shared_ptr<CReadDbHandover> handover)
        : m_log(log), m_handover(std::move(handover))
    {
        if (log.behaviour == WindowLog::Behaviour::Starts || log.behaviour == WindowLog::Behaviour::NeverFinishes) {
            m_handover->Take();
        } else if (log.behaviour == WindowLog::Behaviour::FailsToStart) {
            m_handover->Abandon();
        }
    }
    void PostThreadMessage(uint32_t message) override
    {
        if (message == cx::kReadDbProgress) {
            // The texts are read from the loader's globals when the message arrives, so each entry
            // shows that step's values.
            m_log.databases.push_back(cx::ReadDbDatabaseText());
            m_log.counters.push_back(cx::ReadDbCounterText());
        } else if (message == cx::kReadDbFinish) {
            ++m_log.finishes;
            if (m_log.behaviour == WindowLog::Behaviour::Starts) {
                // Only a Starts window releases the handover; a NeverFinishes window counts the
                // finish but leaves the loader waiting.
                m_handover->Release();
            }
        }
    }

private:
    WindowLog& m_log;
    std::shared_ptr<CReadDbHandover> m_handover;
};

class DbLoaderTest : public cx::test::LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        // The successful-load flag is process-wide; without clearing it, a test expecting a
        // progress window would see none after an earlier test loaded.
        CDbLoader::ForgetSuccessfulLoadForTest();
        cx::test::RegisterManagerPath(FakeManagerFile().string());
        m_fake = std::make_unique<FakeManager>(FakeManagerFile());
    }
    void TearDown() override
    {
        // The factory is global and its lambda captures this fixture, so it must be cleared before
        // the fixture goes.
        cx::SetReadDbProgressFactory(nullptr);
        m_fake.reset();
        LoadTest::TearDown();
    }
    void RecordWindows()
    {
        // Every window built writes into m_windows, so the log outlives each RecordingThread.
        cx::SetReadDbProgressFactory([this](std::shared_ptr<CReadDbHandover> handover) {
            ++m_windows.made;
            return std::make_unique<RecordingThread>(m_windows, std::move(handover));
        });
    }
    std::string Voice(int bank, int program)
    {
        // Writes a database named v<bank>_<program>, e.g. Voice(3, 7) writes v3_7, the name later
        // compared with the loaded file's name.
        const std::string path = WriteDb("v" + std::to_string(bank) + "_" + std::to_string(program));
        m_fake->SetVoice(bank, program, path.c_str());
        return path;
    }
    std::string Expression(int bank, int program)
    {
        const std::string path = WriteDb("e" + std::to_string(bank) + "_" + std::to_string(program));
        m_fake->SetExpDB(bank, program, path.c_str());
        return path;
    }

    std::unique_ptr<FakeManager> m_fake;
    WindowLog m_windows;
};

TEST_F(DbLoaderTest, EntersDatabasesBankMajorAndFindsThem)
{
    const std::string v10 = Voice(1, 0);
    const std::string v05 = Voice(0, 5);
    Voice(3, 7);
    const std::string e00 = Expression(0, 0);
    m_fake->AddSection(0, 0, 1, "Common", {"key"});
    m_fake->AddSection(0, 0, 2, "NOTEATTACK", {"soft", "hard"});
    m_fake->AddSection(0, 0, 4, "NOTERELEASE", {"fade"});

    BoundLoader instance;
    ASSERT_TRUE(instance.loader.LoadAll("setting", 0, 0, 0));
    CDbLoader& loader = instance.loader;
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(loader.VoiceDbCount(), 3);
    EXPECT_EQ(loader.ExpressionDbCount(), 1);
    EXPECT_EQ(loader.TotalDbCount(), 4);
    // 4 × 128 × 128 = 65536: each of the four passes asks once for every bank 0–127 and program
    // 0–127.
    EXPECT_EQ(m_fake->PathCalls(), 4 * 128 * 128);  // two counting and two loading passes

    // (0, 5) comes before (1, 0).
    const int expected[][2] = {{0, 5}, {1, 0}, {3, 7}};
    // Slots follow bank-major order, not registration order: (1, 0) was registered first yet lands
    // in slot 1.
    for (int slot = 0; slot < 3; ++slot) {
        int bank = -1, program = -1;
        EXPECT_EQ(loader.VoiceProgramMap()->GetKey(slot, bank, program), 0);
        EXPECT_EQ(bank, expected[slot][0]);
        EXPECT_EQ(program, expected[slot][1]);
    }
    // Capacity equals the three voices found, with no spare slots.
    EXPECT_EQ(loader.VoiceProgramMap()->Capacity(), 3);
    ASSERT_NE(loader.FindVoiceDb(3, 7), nullptr);
    EXPECT_EQ(loader.FindVoiceDb(3, 7)->name, "v3_7");
    EXPECT_EQ(loader.FindVoiceDb(3, 8), nullptr);
    // Cell (0, 0) holds only an expression database, so a voice lookup there misses.
    EXPECT_EQ(loader.FindVoiceDb(0, 0), nullptr);
    EXPECT_EQ(loader.FirstVoiceDb(), loader.FindVoiceDb(0, 5));
    ASSERT_NE(loader.FirstExpressionDb(), nullptr);
    EXPECT_EQ(loader.FirstExpressionDb(), loader.FindExpressionDb(0, 0));
    EXPECT_EQ(loader.FindExpressionDb(0, 5), nullptr);

    const cx::CVoiceInfoList& voices = *loader.VoiceInfoList();
    ASSERT_EQ(voices.Count(), 3);
    EXPECT_EQ(voices.dbCount, 3);
    EXPECT_EQ(voices.Entry(0)->kind, CVoiceInfoEntry::kDatabase);
    EXPECT_EQ(voices.Entry(0)->Path(), v05);
    EXPECT_EQ(voices.Entry(1)->Path(), v10);
    EXPECT_EQ(voices.Entry(1)->bankSelect, 1);
    EXPECT_EQ(voices.Entry(1)->itemNumber, 0);

    // The database, then its attack items and release item, each numbered from 1.
    const cx::CVoiceInfoList& expressions = *loader.ExpressionInfoList();
    struct Row {
        uint32_t kind;
        int item;
        const char* name;
    };
    // The Common section adds no row. The two attack records are numbered 1 and 2 in section
    // order, and the release record is 1.
    const Row rows[] = {{3, 0, nullptr}, {6, 1, "soft"}, {6, 2, "hard"}, {8, 1, "fade"}};
    ASSERT_EQ(expressions.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CVoiceInfoEntry& entry = *expressions.Entry(i);
        EXPECT_EQ(entry.kind, rows[i].kind);
        EXPECT_EQ(entry.itemNumber, rows[i].item);
        EXPECT_EQ(entry.bankSelect, 0);
        EXPECT_EQ(entry.programChange, 0);
        if (rows[i].name != nullptr) {
            EXPECT_EQ(entry.ItemName(), rows[i].name);
        } else {
            EXPECT_EQ(entry.Path(), e00);
        }
        EXPECT_FALSE(entry.SecondText().has_value());
    }
    EXPECT_EQ(m_fake->TablesOut(), 0);  // every item table handed back

    // A loaded instance does not ask again.
    const int calls = m_fake->PathCalls();
    CVoiceDbFile* first = loader.FirstVoiceDb();
    // A loaded instance returns true even with a null setting, asks for no paths and keeps the
    // same file objects.
    EXPECT_TRUE(loader.LoadAll(nullptr, 0, 0, 0));
    EXPECT_EQ(m_fake->PathCalls(), calls);
    EXPECT_EQ(loader.FirstVoiceDb(), first);
}

TEST_F(DbLoaderTest, VoicesWithoutExpressionLoadButLeaveNoFirstExpression)
{
    Voice(0, 0);
    BoundLoader instance;
    EXPECT_TRUE(instance.loader.LoadAll());
    EXPECT_NE(instance.loader.FirstVoiceDb(), nullptr);
    EXPECT_EQ(instance.loader.FirstExpressionDb(), nullptr);  // the static setting fails with -3
    EXPECT_EQ(instance.loader.ExpressionInfoList()->Count(), 0);
    EXPECT_EQ(instance.loader.FindExpressionDb(0, 0), nullptr);
}

TEST_F(DbLoaderTest, WithoutManagerNothingIsFound)
{
    Voice(0, 0);
    {
        // A loader with no bridge reports success but holds no databases.
        CDbLoader noBridge;
        EXPECT_EQ(noBridge.FindVoiceDb(0, 0), nullptr);  // nothing loaded yet
        EXPECT_TRUE(noBridge.LoadAll());
        EXPECT_EQ(noBridge.FirstVoiceDb(), nullptr);
        EXPECT_EQ(noBridge.TotalDbCount(), 0);
    }
    // This build of the manager lacks QPL_GetVoice, so the bridge's state reads -7 and LoadAll
    // succeeds with nothing loaded.
    cx::test::RegisterManagerPath(FakeManagerFile("QPL_GetVoice").string());
    BoundLoader unbound;
    EXPECT_EQ(unbound.bridge.State(), -7);
    EXPECT_TRUE(unbound.loader.LoadAll());
    EXPECT_EQ(unbound.loader.FirstVoiceDb(), nullptr);
    EXPECT_EQ(unbound.loader.VoiceProgramMap()->Capacity(), 0);
    EXPECT_EQ(unbound.loader.FindVoiceDb(0, 0), nullptr);
}

TEST_F(DbLoaderTest, FailedLoadIsRetriedWithTheDatabasesRegisteredSince)
{
    Voice(0, 0);
    // One unreadable database at (0, 1) fails the whole load, and no load in the process counts as
    // successful.
    m_fake->SetVoice(0, 1, WriteGarbage("broken.ddb").c_str());
    BoundLoader instance;
    EXPECT_FALSE(instance.loader.LoadAll());
    EXPECT_FALSE(instance.loader.IsLoaded());
    EXPECT_FALSE(CDbLoader::AnyLoadSucceeded());

    // The broken database is replaced and two more are registered before the next setting.
    Voice(0, 1);
    Voice(2, 2);
    Expression(5, 5);
    // Reloading the same instance queries every cell afresh: the replaced (0, 1) now opens, and
    // (2, 2) and (5, 5) appear.
    ASSERT_TRUE(instance.loader.LoadAll());
    EXPECT_TRUE(CDbLoader::AnyLoadSucceeded());
    EXPECT_EQ(instance.loader.VoiceProgramMap()->Capacity(), 3);
    ASSERT_NE(instance.loader.FindVoiceDb(2, 2), nullptr);
    EXPECT_EQ(instance.loader.FindVoiceDb(2, 2)->name, "v2_2");
    EXPECT_EQ(instance.loader.FindVoiceDb(0, 1)->name, "v0_1");
    EXPECT_EQ(instance.loader.FirstVoiceDb()->name, "v0_0");
    EXPECT_EQ(instance.loader.VoiceInfoList()->Count(), 3);
    EXPECT_EQ(instance.loader.FindExpressionDb(5, 5)->name, "e5_5");

    // A missing file fails the load as well.
    BoundLoader other;
    // Registered after other was built but before its LoadAll; the file was never written, so the
    // whole load reports false.
    m_fake->SetExpDB(9, 9, (Root() / "gone.ddb").c_str());
    EXPECT_FALSE(other.loader.LoadAll());
}

TEST_F(DbLoaderTest, LaterInstancesShareTheDatabasesOfEarlierOnes)
{
    Voice(0, 0);
    Voice(1, 0);
    Expression(0, 0);
    // The same file registered twice within one instance is shared too.
    m_fake->SetVoice(0, 1, (Root() / "v0_0.ddb").c_str());
    auto first = std::make_unique<BoundLoader>();
    BoundLoader second;
    ASSERT_TRUE(first->loader.LoadAll());
    ASSERT_TRUE(second.loader.LoadAll());
    const struct Pair {
        int bank, program;
        bool expression;
    } pairs[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {0, 0, true}};
    for (const Pair& p : pairs) {
        CVoiceDbFile* mine = p.expression ? first->loader.FindExpressionDb(p.bank, p.program)
                                          : first->loader.FindVoiceDb(p.bank, p.program);
        CVoiceDbFile* theirs = p.expression ? second.loader.FindExpressionDb(p.bank, p.program)
                                            : second.loader.FindVoiceDb(p.bank, p.program);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        // Each loader has its own file objects, but shared content shows as the same Dictionary
        // pointer.
        EXPECT_NE(mine, theirs) << "each instance keeps files of its own";
        EXPECT_TRUE(theirs->SharesContent()) << p.bank << " " << p.program;
        EXPECT_EQ(theirs->Dictionary(), mine->Dictionary());
    }
    EXPECT_TRUE(first->loader.FindVoiceDb(0, 1)->SharesContent());
    EXPECT_EQ(first->loader.FindVoiceDb(0, 1)->Dictionary(), first->loader.FindVoiceDb(0, 0)->Dictionary());

    // The first instance goes; the second's databases still answer.
    first.reset();
    CVoiceDbFile* voice = second.loader.FindVoiceDb(1, 0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->name, "v1_0");
    cx::DbEntryPick pick;
    EXPECT_EQ(voice->FetchStationary("normal", 0, 200.0f, pick), 0);
    ASSERT_NE(pick.a, nullptr);
    EXPECT_NE(pick.a->ReadTrackRegion(0, 0, 1), nullptr);
}

TEST_F(DbLoaderTest, DatabaseWithALongPathIsFound)
{
    // Two 150-character directories push the path past 300 characters; the test checks that
    // neither the path query nor the info list cuts it short.
    const std::filesystem::path deep = Root() / std::string(150, 'a') / std::string(150, 'b');
    std::filesystem::create_directories(deep);
    const std::string path = (deep / "voice.ddb").string();
    ASSERT_GT(path.size(), 300u);
    std::filesystem::copy_file(WriteDb("long"), path);
    m_fake->SetVoice(0, 0, path.c_str());
    BoundLoader instance;
    ASSERT_TRUE(instance.loader.LoadAll());
    ASSERT_NE(instance.loader.FindVoiceDb(0, 0), nullptr);
    EXPECT_EQ(instance.loader.VoiceInfoList()->Entry(0)->Path(), path);
}

TEST_F(DbLoaderTest, ItemNumbersStayWithinASignedByte)
{
    Expression(0, 0);
    std::vector<std::string> names;
    // 130 vibrato records, but the list keeps only 127 items after the database row, so records
    // 128–130 are dropped. The table is still handed back.
    for (int k = 0; k < 130; ++k) {
        names.push_back("vib" + std::to_string(k + 1));
    }
    std::vector<const char*> pointers;
    for (const auto& name : names) {
        pointers.push_back(name.c_str());
    }
    m_fake->AddSection(0, 0, 5, "VIBRATO", pointers);
    BoundLoader instance;
    ASSERT_TRUE(instance.loader.LoadAll());
    const cx::CVoiceInfoList& list = *instance.loader.ExpressionInfoList();
    ASSERT_EQ(list.Count(), 1 + 127);
    EXPECT_EQ(list.Entry(127)->itemNumber, 127);
    EXPECT_EQ(list.Entry(127)->kind, CVoiceInfoEntry::kVibratoItem);
    EXPECT_EQ(list.Entry(127)->ItemName(), "vib127");
    EXPECT_EQ(m_fake->TablesOut(), 0);
}

TEST_F(DbLoaderTest, ProgressTextsAndCounter)
{
    RecordWindows();
    Voice(0, 0);
    Voice(0, 1);
    Voice(0, 2);
    Expression(0, 0);
    Expression(0, 1);
    m_fake->SetVirtualVoiceName(0, 0, "Alto");
    m_fake->SetVirtualVoiceName(0, 2, std::string(200, 'n').c_str());
    // The Common section's text4 does not appear in the progress texts, while the vibrato
    // section's "Bright" names the expression database.
    m_fake->AddSection(0, 0, 1, "Common", {"key"}, "ignored");
    m_fake->AddSection(0, 0, 3, "NOTETRANSITION", {"slur"});  // no text4
    m_fake->AddSection(0, 0, 5, "VIBRATO", {"wide"}, "Bright");

    BoundLoader instance;
    ASSERT_TRUE(instance.loader.LoadAll());
    EXPECT_EQ(m_windows.made, 1);
    EXPECT_EQ(m_windows.finishes, 1);
    // The counter counts all five databases, voices first, then expressions.
    const std::vector<std::string> counters = {"1/5", "2/5", "3/5", "4/5", "5/5"};
    EXPECT_EQ(m_windows.counters, counters);
    ASSERT_EQ(m_windows.databases.size(), 5u);
    EXPECT_EQ(m_windows.databases[0], "Alto Voice DB...");
    EXPECT_EQ(m_windows.databases[1], "");  // no virtual voice name
    EXPECT_EQ(m_windows.databases[2], std::string(127, 'n'));  // cut to 127 characters
    EXPECT_EQ(m_windows.databases[3], "Bright Expression DB...");
    EXPECT_EQ(m_windows.databases[4], "");
    EXPECT_EQ(instance.loader.ProgressCount(), 5);
    EXPECT_EQ(m_fake->TablesOut(), 0);  // information tables handed back too
}

TEST_F(DbLoaderTest, WindowForTheFirstSuccessfulLoadOfTheProcessOnly)
{
    RecordWindows();
    Voice(0, 0);
    m_fake->SetVoice(0, 1, WriteGarbage("broken.ddb").c_str());
    {
        BoundLoader failing;
        EXPECT_FALSE(failing.loader.LoadAll());
        // A failed load still builds the window and finishes it; a retry builds another, since no
        // load has succeeded yet.
        EXPECT_EQ(m_windows.made, 1);
        EXPECT_EQ(m_windows.finishes, 1);
        EXPECT_FALSE(failing.loader.LoadAll());  // tried again: still the first load
        EXPECT_EQ(m_windows.made, 2);
    }
    // With the broken registration removed, this load succeeds and builds the third window; after
    // it no further window is made.
    m_fake->SetVoice(0, 1, nullptr);
    BoundLoader first;
    EXPECT_TRUE(first.loader.LoadAll());
    EXPECT_EQ(m_windows.made, 3);
    BoundLoader second;
    EXPECT_TRUE(second.loader.LoadAll());
    EXPECT_EQ(m_windows.made, 3);  // later loads are silent
    EXPECT_NE(second.loader.FirstVoiceDb(), first.loader.FirstVoiceDb());  // each has its own files
}

TEST_F(DbLoaderTest, WaitsOnTheWindowAreBounded)
{
    Voice(0, 0);
    using Clock = std::chrono::steady_clock;
    struct Case {
        WindowLog::Behaviour behaviour;
        int minMs, maxMs;
        int finishes;
    };
    // FailsToStart must return within 1.5 s. NeverStarts waits about kWindowStartTimeoutMs.
    // NeverFinishes sends the finish kWindowFinishAttempts times, waiting kWindowFinishWaitMs
    // after each. Each bound allows 50 ms below and 1.5 s above.
    const Case cases[] = {
        {WindowLog::Behaviour::FailsToStart, 0, 1500, 0},
        {WindowLog::Behaviour::NeverStarts, int(CDbLoader::kWindowStartTimeoutMs) - 50,
         int(CDbLoader::kWindowStartTimeoutMs) + 1500, 0},
        {WindowLog::Behaviour::NeverFinishes,
         int(CDbLoader::kWindowFinishWaitMs) * CDbLoader::kWindowFinishAttempts - 50,
         int(CDbLoader::kWindowFinishWaitMs) * CDbLoader::kWindowFinishAttempts + 1500,
         CDbLoader::kWindowFinishAttempts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behaviour));
        // Each case loads successfully, which would suppress the next case's window unless the
        // flag is cleared.
        CDbLoader::ForgetSuccessfulLoadForTest();
        m_windows = WindowLog{};
        m_windows.behaviour = c.behaviour;
        RecordWindows();
        BoundLoader instance;
        const auto start = Clock::now();
        // The load succeeds whatever the window does; only the time taken differs.
        EXPECT_TRUE(instance.loader.LoadAll());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        EXPECT_EQ(m_windows.made, 1);
        EXPECT_EQ(m_windows.finishes, c.finishes);
        if (c.behaviour != WindowLog::Behaviour::NeverFinishes) {
            EXPECT_TRUE(m_windows.counters.empty());  // a window that never came hears nothing
        }
        EXPECT_NE(instance.loader.FirstVoiceDb(), nullptr);
    }
}

}  // namespace
