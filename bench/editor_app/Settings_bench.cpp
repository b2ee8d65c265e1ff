// Reading and writing the editor's settings file as the program does at start-up and shut-down:
// a full file with every key and five recent files, in a temporary config folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/app/AppSettings.h"

namespace {

std::filesystem::path FullSettingsFile()
{
    static const std::filesystem::path path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "cxbench-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        CAppSettings s;
        s.SetPath(std::filesystem::path(folder) / CAppSettings::kFileName);
        tagAudioSettings audio;
        audio.deviceName = "Built-in Audio Analog Stereo";
        s.SetAudioSettings(audio);
        s.SetRecentFiles({"/home/user/songs/first song.mid", "/home/user/songs/second.mid",
                          "/home/user/songs/third.qbk", "/home/user/songs/4.mid", "/home/user/songs/5.mid"});
        if (!s.Save()) std::abort();
        return s.GetPath();
    }();
    return path;
}

void BM_SettingsLoad(benchmark::State& state)
{
    const auto path = FullSettingsFile();
    for (auto _ : state) {
        CAppSettings s;
        benchmark::DoNotOptimize(s.Load(path));
    }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

void BM_SettingsSave(benchmark::State& state)
{
    CAppSettings s;
    s.Load(FullSettingsFile());
    for (auto _ : state) {
        if (!s.Save()) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

}  // namespace
