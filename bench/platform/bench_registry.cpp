// The registry store's cost as the voice database manager sees it: polling one value (the
// change stamp, every 100 ms per process) and writing one value (a stamp or the edit lock).
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kDbManager[] = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";

struct TempRoot {
    TempRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cxbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            ::setenv("CANTORIX_ROOT", path.c_str(), 1);
        }
    }
    ~TempRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// A store of realistic size: a hundred voices with a few values each.
void Populate(int voices)
{
    cx::RegKey key;
    key.Create(cx::HKEY_LOCAL_MACHINE, kDbManager);
    key.SetDword("update edit", 1);
    for (int v = 0; v < voices; ++v) {
        cx::RegKey voice;
        voice.Create(cx::HKEY_LOCAL_MACHINE, "Software\\CANTORIX\\DATABASE\\VOICE\\V" + std::to_string(v));
        voice.SetDword("Installed", 1);
    }
}

void BM_PollStamp(benchmark::State& state)
{
    TempRoot root;
    Populate(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cx::RegKey key;
        uint32_t stamp = 0;
        key.Open(cx::HKEY_LOCAL_MACHINE, kDbManager);
        benchmark::DoNotOptimize(key.QueryDword("update edit", stamp));
    }
}
BENCHMARK(BM_PollStamp)->Arg(0)->Arg(100);

void BM_WriteStamp(benchmark::State& state)
{
    TempRoot root;
    Populate(static_cast<int>(state.range(0)));
    cx::RegKey key;
    key.Open(cx::HKEY_LOCAL_MACHINE, kDbManager, cx::KEY_ALL_ACCESS);
    uint32_t stamp = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key.SetDword("update edit", ++stamp));
    }
}
BENCHMARK(BM_WriteStamp)->Arg(0)->Arg(100);

}  // namespace
