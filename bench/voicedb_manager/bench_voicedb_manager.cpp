// The voice database manager's costs as its callers see them: a cell read (memory only), a
// saved cell (the whole map rewritten through the file worker), the refresh that most calls
// make first while nothing changed, and a protected read of a file nobody changed.
#include "voicedb/FileWorker.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/platform/BenchMachineRoot.h"

namespace {

// A machine root with the voice and expression folders named in the registry.
struct ManagerRoot : cxbench::BenchMachineRoot {
    ManagerRoot()
    {
        if (path.empty()) return;
        const std::string voices = (path / "voices").string();
        const std::string expressions = (path / "expressions").string();
        std::filesystem::create_directories(voices);
        std::filesystem::create_directories(expressions);
        RegWriteValue(kVoiceKey, kVoiceDirValue, voices.c_str(), uint32_t(voices.size() + 1), cx::REG_SZ);
        RegWriteValue(kExpressionKey, kExpressionDirValue, expressions.c_str(), uint32_t(expressions.size() + 1),
                      cx::REG_SZ);
    }
};

// An initialised manager over a root of its own.
struct ManagerBench {
    ManagerBench() { manager->Init(); }
    ManagerRoot root;
    std::unique_ptr<CVoiceDBManager> manager = std::make_unique<CVoiceDBManager>();
};

void BM_GetVoiceCell(benchmark::State& state)
{
    ManagerBench bench;
    CVoiceDBManager* manager = bench.manager.get();
    int bank = 0;
    for (auto _ : state) {
        int number = 0;
        manager->GetVoiceCell(bank, 5, &number);
        benchmark::DoNotOptimize(number);
        bank = (bank + 1) & 127;
    }
}
BENCHMARK(BM_GetVoiceCell);

void BM_SetVoiceCellWithSave(benchmark::State& state)
{
    ManagerBench bench;
    CVoiceDBManager* manager = bench.manager.get();
    int number = 1;
    for (auto _ : state) {
        if (manager->SetVoiceCell(3, 5, number++, true) != 0) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SetVoiceCellWithSave)->Unit(benchmark::kMicrosecond);

void BM_RefreshVoiceMapUnchanged(benchmark::State& state)
{
    ManagerBench bench;
    CVoiceDBManager* manager = bench.manager.get();
    manager->SetVoiceCell(0, 0, 1, true);
    manager->StampUpdate();
    manager->RefreshVoiceMap();
    for (auto _ : state) manager->RefreshVoiceMap();
}
BENCHMARK(BM_RefreshVoiceMapUnchanged);

void BM_ProtectedReadUnchanged(benchmark::State& state)
{
    ManagerRoot root;
    CFileWorker worker;
    const std::string path = (root.path / "voices" / "vvoice1.vvd").string();
    const std::string text(2000, 'a');
    uint32_t time = 0;
    FileWorkerWrite(text.data(), uint32_t(text.size()), FileWorkerOptions{1, 1}, path, &time);
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        if (FileWorkerRead(buffer.data(), uint32_t(buffer.size()), FileWorkerOptions{1, 0}, path, &time) != 0) {
            state.SkipWithError("read failed");
        }
    }
}
BENCHMARK(BM_ProtectedReadUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MapImageBuild(benchmark::State& state)
{
    auto cells = std::make_unique<CellMap>();
    for (auto _ : state) {
        auto image = BuildMapImage(MapKind::Voice, *cells);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_MapImageBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
