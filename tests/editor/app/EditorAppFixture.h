// The editor application over a fixture database (DBFixture's stand-in voice database manager
// and icons), with user folders of its own in the machine root, a null wave output device and
// no engine: the set-up of the tests that start the whole editor.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/app/EditorApp.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/DBFixture.h"
#include "support/LetterToSoundLibraries.h"
#include "voicedb/TestApplication.h"

namespace cxtest {

class EditorAppTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }

    void SetUp() override
    {
        DBFixture::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            const auto folder = Root() / name;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
        settingsPath = Root() / "XDG_CONFIG_HOME" / "cantorix" / "cantorix.ini";
        std::filesystem::create_directories(settingsPath.parent_path());
        devices.Add(std::make_shared<cx::NullWaveOut>("Fixture Output"));
        database = std::make_unique<CArdelDBManager>(environment);
        env.settingsPath = settingsPath;
        env.devices = &devices;
        env.database = database.get();
        env.showSplash = false;
        env.splashWaitMs = 0;
        env.cancelPreferenceSheets = true;
        // The user dictionary keeps what its initialisation made until the process ends.
        env.userDictionary = "NOSUCHDICT.DLL";
        // A plain song opened has its lyrics converted, as in the editor's own run.
        ASSERT_TRUE(cxtest::KeepLetterToSoundLoaded());
        env.screen = QSize(1280, 1024);
        env.openEngine = [this] { return engineResult; };
    }
    void TearDown() override
    {
        database.reset();
        for (auto& [name, value] : saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
        DBFixture::TearDown();
    }
    void WriteSettings(const std::string& text) { std::ofstream(settingsPath, std::ios::binary) << text; }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    std::filesystem::path settingsPath;
    cx::WaveOutDevices devices;
    std::unique_ptr<CArdelDBManager> database;
    EditorAppEnvironment env;
    bool engineResult = true;
    const std::string userSettings =
        "[System]\nPreMeasure=2\n[Audio]\nAudioOut=Fixture Output\n[WndRect]\nMainWnd=10,20,900,700\n"
        "[Unknown]\nKey=kept only by a refused start\n";
};

}  // namespace cxtest
