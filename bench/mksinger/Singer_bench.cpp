// Time to build each synthetic database's bytes (model rendering and chunk writing), and its
// size as a counter.
#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/SingerBuilder.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the image once per iteration. make() is called inside the loop, so building the
// description is timed too; bytes keeps the last image's size.
void Build(benchmark::State& state, cx::ddbw::DdbDesc (*make)())
{
    size_t bytes = 0;
    for (auto _ : state) {
        const auto image = cx::ddbw::BuildDdb(make());
        bytes = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    // The size is reported in decimal megabytes, millions of bytes.
    state.counters["MB"] = double(bytes) / 1e6;
}

// The two voices share one builder and differ only in inventory and language tag.
cx::ddbw::DdbDesc Japanese() { return cx::singer::BuildVoiceDesc(cx::singer::JapaneseInventory(), "jpn"); }
cx::ddbw::DdbDesc English() { return cx::singer::BuildVoiceDesc(cx::singer::EnglishInventory(), "eng"); }
cx::ddbw::DdbDesc Expression() { return cx::singer::BuildExpressionDesc(); }

void BM_JapaneseVoice(benchmark::State& state) { Build(state, Japanese); }
void BM_EnglishVoice(benchmark::State& state) { Build(state, English); }
void BM_ExpressionDb(benchmark::State& state) { Build(state, Expression); }

// Each database is built exactly once.
BENCHMARK(BM_JapaneseVoice)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EnglishVoice)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpressionDb)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
