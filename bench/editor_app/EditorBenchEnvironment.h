// The whole editor's environment for a benchmark: the named XDG folders under a root of the
// benchmark's own, the null output device chosen in a fresh settings file, and no splash,
// preference sheets or user dictionary. Benchmark threads only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>

#include "editor/app/EditorApp.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"

namespace cxbench {

inline void SetUpEditorEnvironment(const std::filesystem::path& root, std::initializer_list<const char*> xdgFolders,
                                   cx::WaveOutDevices& devices, EditorAppEnvironment& env)
{
    for (const char* name : xdgFolders) {
        const auto folder = root / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    devices.Add(std::make_shared<cx::NullWaveOut>());
    env.devices = &devices;
    env.settingsPath = root / "XDG_CONFIG_HOME" / "cantorix.ini";
    std::ofstream(env.settingsPath) << "[Audio]\nAudioOut=" << cx::NullWaveOut::kDefaultName << "\n";
    env.showSplash = false;
    env.splashWaitMs = 0;
    env.cancelPreferenceSheets = true;
    // The user dictionary library keeps a few small allocations after it is stopped and
    // unloaded, which the sanitizer build reports once the program has started many editors;
    // its start is a few milliseconds and is left out here.
    env.userDictionary = "NOSUCHDICT.DLL";
}

}  // namespace cxbench
