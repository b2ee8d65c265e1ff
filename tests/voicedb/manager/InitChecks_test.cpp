// Start-up of the manager on a machine whose registrations, files and maps disagree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VoiceFixture.h"
#include "platform/Clock.h"
#include "platform/SharedFile.h"

namespace fs = std::filesystem;

namespace {

class InitChecksTest : public cxtest::VoiceFixture {
protected:
    // Installs voices with one manager and lets it go, as an earlier session of the machine.
    void InstallEarlier(const std::vector<std::pair<std::string, uint32_t>>& voices)
    {
        Manager().Init();
        for (const auto& [id, language] : voices) ASSERT_NE(AddVoice(id, language, "Name " + id), 0);
        m_manager.reset();
    }

    std::string VvdPath(int number) { return fs::canonical(m_voiceDir).string() + "/vvoice" + std::to_string(number) + ".vvd"; }

    static size_t ThreadCount()
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
        return count;
    }
};

TEST_F(InitChecksTest, EveryCellWithoutItsFileIsEmptiedAndEachVoiceGetsANewVirtualVoice)
{
    InstallEarlier({{"alto", 0}, {"bass", 1}, {"tenor", 0}});
    Manager().Init();
    const int altoNumber = Number(0, 0);
    const int tenorNumber = Number(0, 1);
    const int bassNumber = Number(1, 0);
    ASSERT_EQ(Manager().CopyCell(0, 0, 5, 5, true), 0);
    m_manager.reset();
    for (int n : {altoNumber, tenorNumber, bassNumber}) fs::remove(VvdPath(n));
    // A registered voice whose folder is gone, with a registration of its own.
    SetString((VvoiceKeyOf("ghost")).c_str(), "vvoice77", "");

    ASSERT_EQ(Manager().Init(), 0);
    EXPECT_EQ(Number(5, 5), 0);
    EXPECT_TRUE(ValueNames(VvoiceKeyOf("ghost")).empty());
    EXPECT_FALSE(vdb::KeyExists(VvoiceKeyOf("ghost")));
    // One new virtual voice per voice with a folder, in the first empty cell of its bank.
    const std::string saved = FileBytes(VoiceMapPath());
    for (const auto& [id, bank, program] : {std::tuple{"alto", 0, 0}, {"tenor", 0, 1}, {"bass", 1, 0}}) {
        (void)id;
        EXPECT_NE(Number(bank, program), 0) << bank << "," << program;
        EXPECT_EQ(CellAt(saved, bank, program), Number(bank, program));
        EXPECT_TRUE(fs::exists(VvdPath(Number(bank, program))));
    }
    EXPECT_EQ(Number(0, 2), 0);
    EXPECT_EQ(Number(1, 1), 0);
    for (const char* id : {"alto", "tenor", "bass"}) {
        EXPECT_EQ(ValueNames(VvoiceKeyOf(id)).size(), 1u) << id;
    }
    EXPECT_EQ(ValueNames(VvoiceKeyOf("bass")), std::vector<std::string>{"vvoice" + std::to_string(Number(1, 0))});
}

TEST_F(InitChecksTest, RegistrationsWithoutFilesGoAndRegisteredNumbersWithoutACellFindOne)
{
    InstallEarlier({{"alto", 0}});
    Manager().Init();
    tagVoiceRequest copy;
    ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, copy), 0);
    const int kept = Number(0, 0);
    const int unplaced = Number(0, 1);
    ASSERT_EQ(Manager().SetVoiceCell(0, 1, 0, true), 0);
    m_manager.reset();
    SetString(VvoiceKeyOf("alto").c_str(), "vvoice40", "");  // no file

    ASSERT_EQ(Manager().Init(), 0);
    EXPECT_EQ(Number(0, 0), kept);
    EXPECT_EQ(Number(0, 1), unplaced);
    EXPECT_EQ(Number(0, 2), 0);  // valid cells were found: nothing rebuilt
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 0, 1), unplaced);
    const auto names = ValueNames(VvoiceKeyOf("alto"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "vvoice40"), 0);
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(InitChecksTest, AMissingMapInAnExistingFolderIsRebuilt)
{
    InstallEarlier({{"alto", 0}, {"bass", 1}});
    // Registrations of files that are gone, and the map itself gone.
    for (int n = 1; n < 5; ++n) fs::remove(VvdPath(n));
    cx::SetFileAttributes(VoiceMapPath(), 0);
    fs::remove(VoiceMapPath());

    ASSERT_EQ(Manager().Init(), 0);
    EXPECT_NE(Number(0, 0), 0);
    EXPECT_NE(Number(1, 0), 0);
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 1, 0), Number(1, 0));
}

TEST_F(InitChecksTest, AMapThatExistsButCannotBeReadIsLeftAloneAndReported)
{
    InstallEarlier({{"alto", 0}});
    const std::string before = FileBytes(VoiceMapPath());
    ASSERT_NE(CellAt(before, 0, 0), 0);
    cx::SetFileAttributes(VoiceMapPath(), 0);  // at rest it is read-only and hidden: the worker waits only then
    {
        cx::SharedFile holder;
        ASSERT_EQ(holder.Open(VoiceMapPath(), cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);
        cx::ManualClock clock;
        auto installed = clock.Install();
        EXPECT_EQ(Manager().Init(), 2);
        // The voices wait for their map; the rest of the manager runs.
        EXPECT_TRUE(Manager().IsInitialised());
        EXPECT_EQ(Manager().VoiceMapProblem(), 2);
        EXPECT_EQ(Number(0, 0), 0);
    }
    EXPECT_EQ(FileBytes(VoiceMapPath()), before);
    CThreadControl* watch = Manager().GetChangeWatch();
    ASSERT_NE(watch, nullptr);
    const size_t threads = ThreadCount();

    // Once the file is free a second Init takes it, with the same watch and worker.
    ASSERT_EQ(Manager().Init(), 0);
    EXPECT_TRUE(Manager().IsInitialised());
    EXPECT_EQ(Number(0, 0), CellAt(before, 0, 0));
    EXPECT_EQ(Manager().GetChangeWatch(), watch);
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(InitChecksTest, InitTwiceRunsOneWatchAndOneWorker)
{
    const size_t before = ThreadCount();
    ASSERT_EQ(Manager().Init(), 0);
    const size_t running = ThreadCount();
    EXPECT_EQ(running, before + 2);
    CThreadControl* watch = Manager().GetChangeWatch();
    ASSERT_EQ(Manager().Init(), 0);
    EXPECT_EQ(ThreadCount(), running);
    EXPECT_EQ(Manager().GetChangeWatch(), watch);
}

}  // namespace
