// Loading every installed database for one engine instance, and for a second instance in the
// same process: the time of LoadAll (manager queries, file opens, maps and lists) and the
// resident memory an instance keeps. The singer is one voice and one expression database of
// synthetic-singer size; "Voices8" registers eight voices.
#include "bench/platform/BenchMachineRoot.h"
#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"
#include "platform/DynamicLibrary.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "tools/ddbwriter/DdbWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cx;

struct Installation {
    Installation()
    {
        RegKey key;
        key.Create(HKEY_LOCAL_MACHINE, CQplBridge::kRegistryKey);
        key.SetString(CQplBridge::kRegistryValue, (ProgramFolder() / "libbenchqpl.so").string());
        manager.Load((ProgramFolder() / "libbenchqpl.so").string());
        setVoice = manager.Bind<void (*)(int, int, const char*)>("FakeQpl_SetVoice");
        setExpDB = manager.Bind<void (*)(int, int, const char*)>("FakeQpl_SetExpDB");
        setName = manager.Bind<void (*)(int, int, const char*)>("FakeQpl_SetVirtualVoiceName");
        addSection = manager.Bind<void (*)(int, int, int, const char*, int, const char* const*, const char*)>(
            "FakeQpl_AddSection");
        reset = manager.Bind<void (*)()>("FakeQpl_Reset");
        const fs::path voice = root.path / "voice.ddb";
        const fs::path expression = root.path / "expression.ddb";
        ddbw::WriteFile(voice, ddbw::BuildDdb(ddbw::MakeSyntheticDesc(40, 200, 40)));
        ddbw::WriteFile(expression, ddbw::BuildDdb(ddbw::MakeSyntheticDesc(10, 60, 40)));
        voicePath = voice.string();
        expressionPath = expression.string();
    }
    void Register(int voices)
    {
        reset();
        for (int i = 0; i < voices; ++i) {
            setVoice(0, i, voicePath.c_str());
            setName(0, i, "Synthetic");
        }
        setExpDB(0, 0, expressionPath.c_str());
        const char* items[] = {"soft", "hard", "slow"};
        for (int category = 2; category <= 5; ++category) {
            addSection(0, 0, category, "ITEMS", 3, items, "Plain");
        }
    }

    cxbench::BenchMachineRoot root;  // first: the machine root is named before anything is made
    std::string voicePath, expressionPath;
    DynamicLibrary manager;
    void (*setVoice)(int, int, const char*) = nullptr;
    void (*setExpDB)(int, int, const char*) = nullptr;
    void (*setName)(int, int, const char*) = nullptr;
    void (*addSection)(int, int, int, const char*, int, const char* const*, const char*) = nullptr;
    void (*reset)() = nullptr;
};

Installation& Installed()
{
    static Installation installation;
    return installation;
}

double ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

struct Instance {
    CQplBridge bridge;
    CDbLoader loader;
    Instance() { loader.SetBridge(&bridge); }
};

// One instance loading per iteration, with `loaded` instances loaded before the run. Every
// instance stays loaded until the run ends, so the resident memory they add is what they keep.
void LoadInstance(benchmark::State& state, int voices, int loaded)
{
    Installed().Register(voices);
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < loaded; ++i) {
        instances.push_back(std::make_unique<Instance>());
        instances.back()->loader.LoadAll();
    }
    const double before = ResidentKb();
    for (auto _ : state) {
        state.PauseTiming();
        instances.push_back(std::make_unique<Instance>());
        CDbLoader& loader = instances.back()->loader;
        state.ResumeTiming();
        const bool ok = loader.LoadAll();
        state.PauseTiming();
        if (!ok || loader.FirstVoiceDb() == nullptr || loader.FirstExpressionDb() == nullptr) {
            state.SkipWithError("load failed");
        }
        state.ResumeTiming();
    }
    const double after = ResidentKb();
    state.counters["rss_kb"] = after;
    state.counters["instance_rss_kb"] = (after - before) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_LoadFirstInstance(benchmark::State& state)
{
    LoadInstance(state, 1, 0);
}
void BM_LoadSecondInstance(benchmark::State& state)
{
    LoadInstance(state, 1, 1);
}
void BM_LoadVoices8(benchmark::State& state)
{
    LoadInstance(state, 8, 0);
}

// Single iterations for the first load; the others are bounded so that the instances kept
// alive stay few.
BENCHMARK(BM_LoadFirstInstance)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadSecondInstance)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoadVoices8)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
