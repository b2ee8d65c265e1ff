// Speed of the chunk readers and envelope evaluation: a tree of 64 frequency tables read
// whole or lazily, table look-ups, and filling a 736-value table from an envelope.
#include "engine/db/ChunkArray.h"
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace cx;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v as four bytes, least significant first; every word of the chunks below uses this
// order.
void Put(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes TableChunk()
{
    // 736 entries, 16-bit times, 8-bit values, real, linear, evenly spaced.
    Bytes body;
    Put(body, (1u << 16) | (1u << 17) | (1u << 18) | (1u << 20) | (1u << 21));
    // The count word is 736 entries times 3 bytes each (2 time bytes and 1 value byte), so 2208.
    Put(body, 736 * 3);
    for (float f : {0.0f, 100.0f, 0.0f}) {
        uint32_t u;
        // memcpy moves the float's bit pattern into the integer without breaking aliasing rules.
        std::memcpy(&u, &f, 4);
        Put(body, u);
    }
    for (int i = 0; i < 736; ++i) {
        // Spreads the times evenly over 0..65535: i = 0 gives 0, i = 1 gives 89, i = 735 gives
        // 65535.
        const uint16_t t = static_cast<uint16_t>(i * 65535 / 735);
        body.push_back(uint8_t(t));
        body.push_back(uint8_t(t >> 8));
    }
    for (int i = 0; i < 736; ++i)
        body.push_back(uint8_t(i * 7));
    Bytes chunk = {'E', 'N', 'V', ' '};
    // The size counts the 8-byte tag and size header as well as the body.
    Put(chunk, static_cast<uint32_t>(body.size() + 8));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Bytes ArrayOfTables(uint32_t lazy, int count)
{
    const Bytes table = TableChunk();
    Bytes body;
    Put(body, 0);
    Put(body, lazy);
    Put(body, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        // Names run "t0" to "t63" for a count of 64.
        name.insert(name.begin(), 't');
        Put(body, static_cast<uint32_t>(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        // Each entry is a length-prefixed name followed by a whole copy of the table chunk.
        body.insert(body.end(), table.begin(), table.end());
    }
    Bytes chunk = {'A', 'R', 'R', ' '};
    Put(chunk, static_cast<uint32_t>(body.size() + 8));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

void ReadArray(benchmark::State& state, uint32_t lazy)
{
    Bytes bytes = ArrayOfTables(lazy, 64);
    for (auto _ : state) {
        // fmemopen gives a FILE over the in-memory bytes, so each pass reads the same chunk with
        // no disk access.
        FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
        CChunkStream stream(f, 0);
        CChunkArray array;
        benchmark::DoNotOptimize(array.Read(stream));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_ReadArrayOf64Tables(benchmark::State& state) { ReadArray(state, 0); }
void BM_OpenLazyArrayOf64Tables(benchmark::State& state) { ReadArray(state, 1); }

void BM_TableValueAt(benchmark::State& state)
{
    CEnvelope e;
    // state.range(0) is 0 or 1, set by the registration's Arg(0) and Arg(1).
    e.Configure(CEnvelope::kTable, 1, 1, 0.0f, 100.0f, 0.0f, 736, state.range(0), 0);
    for (int i = 0; i < 736; ++i)
        e.SetValueAtIndex(i, static_cast<float>(i % 100));
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.ValueAt(t));
        // Stepping by 0.000731 wraps after about 1368 calls, so the look-ups move across the whole
        // table.
        t += 0.000731;
        if (t > 1.0)
            t -= 1.0;
    }
}

void BM_FillTableFromEnvelope(benchmark::State& state)
{
    CEnvelopeTable templ;
    templ.Configure(3, 1, 1, 0.0f, 1000.0f, 0.0f, CEnvelopeTable::kMaxValues, 1, 0);
    CEnvelope source;
    source.Configure(CEnvelope::kTable, 1, 1, 0.0f, 1.0f, 0.0f, 2, 0, 0);
    // Sets 39 points with value equal to time, from 1/40 to 39/40.
    for (int i = 1; i < 40; ++i)
        source.SetValueAt(i / 40.0, static_cast<float>(i) / 40.0f);
    CEnvelopeTable out;
    for (auto _ : state)
        benchmark::DoNotOptimize(templ.FillEnvelope(source, out));
}

}  // namespace

BENCHMARK(BM_ReadArrayOf64Tables);
BENCHMARK(BM_OpenLazyArrayOf64Tables);
BENCHMARK(BM_TableValueAt)->Arg(0)->Arg(1);
BENCHMARK(BM_FillTableFromEnvelope);
