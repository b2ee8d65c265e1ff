// Fixture of the unit player tests: the synthetic singer's Japanese voice (bank 0), English
// voice (bank 1) and expression database (expression cell 0/0), registered with the stand-in
// manager library and loaded by an engine instance's loader, as a synthesis instance has them.
// The database files are built once per build of the test program, beside it, and shared by
// its test processes; every test has its own machine root.
#pragma once

#include "engine/db/DbLoader.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/load/LoadFixture.h"
#include "platform/MachineRoot.h"
#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/SingerBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace cx::test {

enum class SingerDb { Japanese, English, Expression };

// The database's file, written (under a temporary name, then renamed) when this build of the
// test program has not written it yet.
inline std::filesystem::path SingerDbFile(SingerDb db)
{
    namespace fs = std::filesystem;
    static const char* kNames[] = {"japanese", "english", "expression"};
    const auto stamp = fs::last_write_time(fs::read_symlink("/proc/self/exe")).time_since_epoch().count();
    const fs::path folder = ProgramFolder() / "player-singers";
    const fs::path path = folder / (std::string(kNames[int(db)]) + "-" + std::to_string(stamp) + ".ddb");
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    const ddbw::DdbDesc desc = db == SingerDb::Expression ? singer::BuildExpressionDesc()
                               : db == SingerDb::Japanese
                                   ? singer::BuildVoiceDesc(singer::JapaneseInventory(), "japanese")
                                   : singer::BuildVoiceDesc(singer::EnglishInventory(), "english");
    const fs::path temporary = path.string() + "." + std::to_string(::getpid());
    EXPECT_TRUE(ddbw::WriteFile(temporary, ddbw::BuildDdb(desc)));
    fs::rename(temporary, path);
    return path;
}

class PlayerTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        RegisterManagerPath(FakeManagerFile().string());
        fake = std::make_unique<FakeManager>(FakeManagerFile());
        fake->SetVoice(0, 0, SingerDbFile(SingerDb::Japanese).c_str());
        fake->SetVoice(1, 0, SingerDbFile(SingerDb::English).c_str());
        fake->SetExpDB(0, 0, SingerDbFile(SingerDb::Expression).c_str());
        instance = std::make_unique<BoundLoader>();
        ASSERT_TRUE(instance->loader.LoadAll());
        ASSERT_NE(Japanese(), nullptr);
        ASSERT_NE(English(), nullptr);
        ASSERT_NE(Expression(), nullptr);
    }
    void TearDown() override
    {
        instance.reset();
        fake.reset();
        LoadTest::TearDown();
    }

    CDbLoader* Loader() { return &instance->loader; }
    CVoiceDbFile* Japanese() { return instance->loader.FindVoiceDb(0, 0); }
    CVoiceDbFile* English() { return instance->loader.FindVoiceDb(1, 0); }
    CVoiceDbFile* Expression() { return instance->loader.FindExpressionDb(0, 0); }
    // The phoneme's index in a voice's dictionary.
    static int Index(CVoiceDbFile* db, const char* name) { return db->Dictionary()->IndexOfName(name); }

    std::unique_ptr<FakeManager> fake;
    std::unique_ptr<BoundLoader> instance;
};

// A player of the given class on the fixture's loader.
template <class Player>
class PlayerFixture : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        player = std::make_unique<Player>(Loader());
    }
    void TearDown() override
    {
        player.reset();
        PlayerTest::TearDown();
    }
    std::unique_ptr<Player> player;
};

}  // namespace cx::test
