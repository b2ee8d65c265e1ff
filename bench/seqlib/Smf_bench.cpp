// Parsing a 1 MB Standard MIDI File of 16 tracks (notes with running status, controllers and
// a few meta events): chunks located and every event merged in time order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "seqlib/midi/MidiSequence.h"

namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    // Writes the most significant byte first: 0x00012345 gives 00 01 23 45.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

std::vector<uint8_t> MakeFile(size_t targetBytes)
{
    const int tracks = 16;
    // Header chunk: length 6, format 1, 16 tracks, and a division of 0x01E0 = 480 ticks per
    // quarter.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x01, 0xE0};
    const size_t perTrack = targetBytes / tracks;
    for (int t = 0; t < tracks; ++t) {
        // A track-name meta event of 5 bytes at delta 0.
        std::vector<uint8_t> body = {0x00, 0xFF, 0x03, 0x05, 'T', 'r', 'a', 'c', 'k'};
        const uint8_t on = static_cast<uint8_t>(0x90 | t);
        // Volume controller (7) set to 100, then a note-on status with no data. The loop's first
        // note supplies its data, and every later note relies on running status.
        body.insert(body.end(), {0x00, static_cast<uint8_t>(0xB0 | t), 7, 100, 0x00, on});
        int n = 0;
        // Each note adds 7 bytes: pitch, velocity 90, delta 0x83 0x60 (variable length, 480 = a
        // quarter), pitch, velocity 0, delta 0. Stopping 16 bytes short of perTrack (65,536 for 1
        // MiB) leaves room for the bend and the trailer.
        while (body.size() + 16 < perTrack) {
            const uint8_t note = static_cast<uint8_t>(36 + (n * 7 + t) % 60);
            // note on (running status), note off as velocity 0 a quarter later
            body.insert(body.end(), {note, 90, 0x83, 0x60, note, 0, 0x00});
            if (++n % 64 == 0) {
                // Every 64th note adds a centred pitch bend (LSB 0x00, MSB 0x40) and then restates
                // the note-on status, so running status resumes.
                body.insert(body.end(), {static_cast<uint8_t>(0xE0 | t), 0x00, 0x40, 0x00, on});
            }
        }
        // Supplies the data for the pending note-on status as note 60, velocity 0, then ends the
        // track with the end-of-track meta event.
        body.insert(body.end(), {60, 0, 0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        PutBigEndian32(file, static_cast<uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

void BM_ParseSmf(benchmark::State& state)
{
    const std::vector<uint8_t> file = MakeFile(1 << 20);
    for (auto _ : state) {
        CxMidiSequence seq;
        seq.Create(file.data(), static_cast<uint32_t>(file.size()));
        if (seq.ReadChunks() != kSmfNone) {
            state.SkipWithError("file refused");
            break;
        }
        tagEvent e;
        uint64_t events = 0;
        while (seq.GetEvent(&e)) {
            ++events;
        }
        benchmark::DoNotOptimize(events);
    }
    // Bytes per second, measured on the whole file.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseSmf)->Unit(benchmark::kMillisecond);

}  // namespace
