// Fixture of the database tests: a machine root with the stand-in voice database manager named
// in the registry (two singers, note attack and vibrato items with their presets), an icon
// folder with its own "AiconDB.def", and a database manager whose user file lives in the root.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "IconTestSupport.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace icontest {

class DBFixture : public IconFiles {
protected:
    void SetUp() override
    {
        IconFiles::SetUp();
        RegisterLibrary(CArdelDBManager::kManagerKey, "libtrux_fakeqpl.so");
        // The two preset files are written first because their returned paths go into the file
        // field of the E lines below.
        const std::string attack = Write("exp/attack_soft.aic",
                                         "[Common]\nArticulation=NoteAttack\nCaption=soft\n[Parameter]\nDuration=20\n");
        const std::string vibrato = Write("exp/vibrato_wide.aic",
                                          "[Common]\nCaption=wide\n[Parameter]\nLength=480\nStartDepth=90\n");
        Write("fakeqpl/state.txt",
              "V\t0\t0\tSakura\tHarmonics=70\tGender Factor=300\n"
              "V\t1\t0\tAlto\n"
              "V\t1\t5\tBass\n"
              "E\t2\t0\t0\t1\t0\tsoft\t" + attack + "\tsoft attack\tSakura\tCantorix\n"
              "E\t5\t0\t0\t1\t0\twide\t" + vibrato + "\twide vibrato\tSakura\tCantorix\n");
        // Each of the four dynamics names gets a preset with Length 960, StartDyn 64 and EndDyn
        // 30.
        WriteIconDatabase("[Dynamics]\nDynaff = mf, f\nCrescendo = cresc\nDecrescendo = decresc\n",
                          {"mf", "f", "cresc", "decresc"});
        // Only the two folders are filled; every other field keeps its default.
        environment = DBManagerEnvironment{};
        environment.iconFolder = (Root() / "icons").string();
        environment.userFolder = (Root() / "user").string();
    }

    void RegisterLibrary(const char* key, const std::string& file)
    {
        cx::RegKey reg;
        // A failed ASSERT here returns only from this helper, so SetUp goes on.
        ASSERT_EQ(reg.Create(cx::HKEY_LOCAL_MACHINE, key), 0);
        const std::string path = (cx::ProgramFolder() / file).string();
        // The size counts the terminating NUL of the REG_SZ string.
        ASSERT_EQ(reg.SetValue("PATH", cx::REG_SZ, path.c_str(), static_cast<uint32_t>(path.size() + 1)), 0);
    }

    void WriteIconDatabase(const std::string& def, std::initializer_list<const char*> presets)
    {
        Write("icons/AiconDB.def", def);
        for (const char* name : presets) {
            Write(std::string("icons/AiconDB/Dynamics/") + name + ".aic",
                  std::string("[Common]\nCaption=") + name + "\n[Parameter]\nLength=960\nStartDyn=64\nEndDyn=30\n");
        }
    }

    std::unique_ptr<CArdelDBManager> Open()
    {
        auto manager = std::make_unique<CArdelDBManager>(environment);
        // EXPECT rather than ASSERT, because this function returns a value; the manager is handed
        // back even when opening fails.
        EXPECT_EQ(manager->OpenDatabase(), 1);
        return manager;
    }

    // Tests may change this before calling Open, which passes it to each new manager.
    DBManagerEnvironment environment;
};

}  // namespace icontest
