// The registry store's cost as the voice database manager sees it: polling one value (the
// change stamp, every 100 ms per process) and writing one value (a stamp or the edit lock).
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/platform/BenchMachineRoot.h"

namespace {

constexpr char kDbManager[] = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";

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
    cxbench::BenchMachineRoot root;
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
    cxbench::BenchMachineRoot root;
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
