// Opening, saving and verifying a sequence MIDI file of 16 tracks x 5,000 notes (BigSong.h) in
// a process that has opened and saved it before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "editor/app/EventVerifier.h"
#include "editor/app/SequenceFileIO.h"
#include "editor/model/EditTrack.h"
#include "editor/model/UndoManager.h"
#include "platform/MachineRoot.h"
#include "bench/support/KeepFreedMemoryMain.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "bench/editor_fileio/BigSong.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/TypedFile.h"
#include "seqlib/midi/ArdelMidiFile.h"

namespace {

using Environment = cxbench::BigSong;

// One BigSong per process, built on first use, so the first benchmark to run also pays for
// building and saving the song. Every benchmark in the file reads that same instance.
Environment& Env()
{
    static Environment e;  // its machine root goes at exit
    return e;
}

void BM_OpenSequenceFile(benchmark::State& state)
{
    Environment& env = Env();
    int tracks = 0;
    for (auto _ : state) {
        // A new reader each iteration, so its construction is timed together with the open.
        CSequenceFileIO io = env.FileIO();
        std::unique_ptr<CSequence> song = io.OpenFile(env.path);
        // Keeps the last iteration's count; 0 if the open returned null.
        tracks = song ? song->GetObjectCount() : 0;
    }
    state.counters["tracks"] = tracks;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(env.path));
}
// Wall time is reported, and CPU time is counted over all of the process's threads.
BENCHMARK(BM_OpenSequenceFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_SaveSequenceFile(benchmark::State& state)
{
    Environment& env = Env();
    // Saving to a separate file leaves song.mid as the constructor wrote it, for the open
    // benchmark.
    const std::string path = (env.root / "saved.mid").string();
    tagMidiStreamSettings options;
    options.format = 1;
    int ok = 0;
    for (auto _ : state) {
        CSequenceFileIO io = env.FileIO();
        ok = io.SaveFile(path, env.song.get(), options);
    }
    state.counters["ok"] = ok;
}
BENCHMARK(BM_SaveSequenceFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_VerifyEveryTrack(benchmark::State& state)
{
    Environment& env = Env();
    std::vector<std::unique_ptr<CEditTrack>> tracks;
    TrackPosition pos = env.song->GetHeadObjectPosition();
    // The loop stops when pos is null before the call or when GetNextObject returns null. Each
    // call moves pos on.
    while (CSequenceObject* track = pos ? env.song->GetNextObject(pos) : nullptr) {
        auto edit = std::make_unique<CEditTrack>();
        auto undo = std::make_unique<CUndoManager>();
        undo->Init(nullptr, 1);
        // Each track gets its own edit wrapper and undo manager, built outside the timed loop.
        edit->Attach(track, std::move(undo));
        tracks.push_back(std::move(edit));
    }
    tagMidiStreamSettings midi;
    int errors = 0;
    for (auto _ : state) {
        // The verifier is built and initialised inside the loop, so that setup is part of the
        // time.
        CEventVerifier verifier(env.database.get());
        verifier.Init(nullptr, env.song->GetMasterTrack(), env.system, midi);
        errors = 0;
        for (auto& t : tracks) {
            // Counts the tracks whose Verify result is nonzero, not the total number of errors.
            errors += verifier.Verify(t.get(), CEventVerifier::kMaskPlay) != 0;
        }
    }
    state.counters["errors"] = errors;
}
BENCHMARK(BM_VerifyEveryTrack)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parts of opening and saving: the text blocks alone.
void BM_FormatTrackTexts(benchmark::State& state)
{
    Environment& env = Env();
    size_t bytes = 0;
    for (auto _ : state) {
        CSequenceFileIO io = env.FileIO();
        bytes = 0;
        TrackPosition pos = env.song->GetHeadObjectPosition();
        while (CSequenceObject* track = pos ? env.song->GetNextObject(pos) : nullptr) {
            // Sums the sizes of every track's text for the last iteration.
            bytes += io.FormatTrackText(track, nullptr).size();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FormatTrackTexts)->Unit(benchmark::kMillisecond);

void BM_ReadTrackTexts(benchmark::State& state)
{
    Environment& env = Env();
    CSequenceFileIO writer = env.FileIO();
    std::vector<std::string> texts;
    TrackPosition pos = env.song->GetHeadObjectPosition();
    while (CSequenceObject* track = pos ? env.song->GetNextObject(pos) : nullptr) {
        // The texts are formatted once, untimed, so the loop measures reading only.
        texts.push_back(writer.FormatTrackText(track, nullptr));
    }
    for (auto _ : state) {
        CSequenceFileIO io = env.FileIO();
        for (const std::string& text : texts) {
            CxTypedFile file;
            file.Load(text.data(), text.size(), 0);
            // A fresh track for each text, destroyed at the end of the inner iteration.
            std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
            io.ReadTrackText(file, track.get());
        }
    }
}
BENCHMARK(BM_ReadTrackTexts)->Unit(benchmark::kMillisecond);


}  // namespace

namespace {

// The class library's writer alone, without the text blocks: what the texts add to a save.
void BM_WriterWithoutTexts(benchmark::State& state)
{
    Environment& env = Env();
    // A file of its own, separate from song.mid and saved.mid.
    const std::string path = (env.root / "bare.mid").string();
    int ok = 0;
    for (auto _ : state) {
        CxArdelMidiFile writer;
        // The writer is given the database's expression data before saving.
        writer.m_expressionDB = env.database->GetExpressionDB();
        ok = writer.SaveAsFormat1(path.c_str(), env.song.get(), nullptr);
    }
    state.counters["ok"] = ok;
}
BENCHMARK(BM_WriterWithoutTexts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
