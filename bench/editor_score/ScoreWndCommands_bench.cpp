// The command table's rules over a 10,000-note track: every rule of the menu bar once (what
// opening the menus asks), and the view buttons' five rules that each paint asks.
#include <benchmark/benchmark.h>

#include "bench/editor_score/RollBenchSong.h"
#include "editor/score/ScoreWnd.h"

namespace {

constexpr int kMenuCommands[] = {
    57603, 57604, 32810, 32791, 32792, 32793, 32794, 32795, 32857, 32829, 32942, 32993, 57643, 57644, 57635,
    57634, 57637, 32962, 57642, 32999, 32775, 32969, 32771, 32776, 32777, 33000, 33001, 33002, 32860, 32887,
    32963, 33007, 33008, 33012, 33010, 33004, 32943, 32944, 32945, 32946, 32947, 32948, 32949, 32991, 33005,
    32911, 32992};

struct Window {
    std::unique_ptr<CScoreWnd> score;
    Window()
    {
        rollbench::EnsureApplication();
        score = std::make_unique<CScoreWnd>(ScoreWndServices{});
        score->resize(1200, 800);
        score->CalcLayout(score->rect());
        score->ApplyLayout();
        auto song = std::make_unique<CSequence>();
        song->Create(nullptr);
        song->GetMasterTrack()->Create();
        song->AddObject(CSequence::CreateObject());
        score->SetSequence(std::move(song));
        CEditTrack* track = score->GetPianoRoll().GetCurrentTrack();
        for (uint32_t i = 0; i < rollbench::kNotes; ++i) {
            track->InsertNote(rollbench::kTop + i * rollbench::kNoteClocks, rollbench::kNoteClocks, 48 + (i * 7) % 32,
                              72, 0);
        }
    }
};

// The rules only read the window: one window serves both benchmarks.
Window& TheWindow()
{
    static Window window;
    return window;
}

void BM_EveryMenuRule(benchmark::State& state)
{
    Window& w = TheWindow();
    int enabled = 0;
    for (auto _ : state) {
        enabled = 0;
        for (int id : kMenuCommands) enabled += w.score->UpdateCommandUI(id).enabled ? 1 : 0;
    }
    state.counters["enabled"] = enabled;
}
BENCHMARK(BM_EveryMenuRule)->Unit(benchmark::kMicrosecond);

void BM_ViewButtonRules(benchmark::State& state)
{
    Window& w = TheWindow();
    for (auto _ : state) {
        for (int id : {32791, 32792, 32795, 32793, 32794}) benchmark::DoNotOptimize(w.score->UpdateCommandUI(id));
    }
}
BENCHMARK(BM_ViewButtonRules)->Unit(benchmark::kMicrosecond);

}  // namespace
