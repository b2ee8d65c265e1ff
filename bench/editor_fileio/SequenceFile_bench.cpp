// Opening, saving and verifying a sequence MIDI file of 16 tracks x 5,000 notes with lyrics of
// one or two syllables, attacks, vibratos, dynamics marks, crescendos, singer changes and
// curves. Singers and icons come from the tests' stand-in voice database manager
// (libtrux_fakeqpl.so beside the benchmark) under a temporary machine root.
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
#include "bench/support/IconDatabaseFixture.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/TypedFile.h"
#include "seqlib/midi/ArdelMidiFile.h"

namespace {

constexpr int kTracks = 16;
// The sanitizer build only shows that the benchmarks run: a tenth of the song.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kNotes = 500;
#else
constexpr int kNotes = 5000;
#endif
constexpr uint32_t kStart = 7680;  // four pre-measures
constexpr uint32_t kStep = 240;

struct Environment : cxbench::IconDatabaseFixture {
    tagSystemSettings system;
    std::unique_ptr<CSequence> song;
    std::string path;

    Environment()
    {
        song = MakeSong();
        path = (root / "song.mid").string();
        tagMidiStreamSettings options;
        options.format = 1;
        FileIO().SaveFile(path, song.get(), options);
    }
    ~Environment()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    CSequenceFileIO FileIO()
    {
        tagSequenceFileEnvironment e;
        e.database = database.get();
        e.system = &system;
        return CSequenceFileIO(e);
    }

    std::unique_ptr<CSequence> MakeSong()
    {
        auto sequence = std::make_unique<CSequence>();
        sequence->Create(nullptr);
        sequence->GetMasterTrack()->SetTracks(kTracks);
        for (int t = 0; t < kTracks; ++t) {
            CSequenceObject* track = CSequence::CreateObject();
            const int language = t % 2;
            track->SetName("Track " + std::to_string(t));
            CCsqBuilder builder;
            builder.OpenBuffer(track);
            auto attach = [&](uint32_t id) {
                CIconObject* icon = database->CreateIconObject(id);
                return icon ? track->AttachIconObject(icon) : 0u;
            };
            uint32_t previous = 0;
            auto add = [&](uint32_t clock, tagChartSeqEvent& record) {
                builder.SetEvent(clock - previous, &record);
                previous = clock;
            };
            for (int n = 0; n < kNotes; ++n) {
                const uint32_t clock = kStart + kStep * static_cast<uint32_t>(n);
                if (n % 1000 == 0) {
                    tagChartSeqEvent s = CCsqBuilder::CreateSingerEvent();
                    s.singer.iconHandle = attach(CArdelDBManager::MakeSingerIconID(language, 0));
                    add(n ? clock : 0, s);
                }
                if (n % 16 == 0 || n % 16 == 8) {
                    tagChartSeqEvent d = CCsqBuilder::CreateIconEvent();
                    d.icon.iconHandle = attach(CArdelDBManager::MakeIconID(5, n % 16 ? 2 : 1, 1));
                    d.icon.word = 64;
                    add(clock, d);
                }
                tagChartSeqEvent r = CCsqBuilder::CreateNoteEvent();
                r.note.length = kStep;
                r.note.noteNumber = static_cast<uint16_t>(48 + n % 24);
                r.note.dynamics = 64;
                auto lyric = std::make_unique<CLyricObject>();
                const char* syllables[2][2] = {{"ら", "さ"}, {"hel", "lo"}};
                const int count = n % 2 ? 1 : 2;
                for (int s = 0; s < count; ++s) {
                    CLyricElement* e = lyric->AddNewElement();
                    e->SetLyricString(syllables[language][s]);
                    e->SetPhonemeString(language ? (s ? "l @U" : "h e l") : (s ? "s a" : "4 a"), language);
                    e->SetDeltaRate(1.0f / static_cast<float>(count));
                }
                r.note.lyricHandle = track->AttachLyricObject(lyric.release());
                if (n % 4 == 0) {
                    r.note.noteHeadHandle = attach(CArdelDBManager::MakeIconID(1, 1, 1));
                }
                if (n % 8 == 0) {
                    r.note.vibratoHandle = attach(CArdelDBManager::MakeIconID(4, 4, 1));
                    r.note.vibratoDelay = kStep / 2;
                }
                add(clock, r);
            }
            builder.CloseBuffer();
            CBreakPointList* bend = track->GetPitchBendBreakPointList();
            CBreakPointList* voice = track->CreateVoiceControlBreakPointList(0);
            for (uint32_t tick = kStart; tick < kStart + kStep * kNotes; tick += 120) {
                bend->push_back({tick, static_cast<int16_t>((tick / 120 % 64) * 40 - 1280), 0});
                if (tick % 480 == 0) {
                    voice->push_back({tick, static_cast<int16_t>(tick / 480 % 128), 0});
                }
            }
            sequence->AddObject(track);
        }
        return sequence;
    }
};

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
        CSequenceFileIO io = env.FileIO();
        std::unique_ptr<CSequence> song = io.OpenFile(env.path);
        tracks = song ? song->GetObjectCount() : 0;
    }
    state.counters["tracks"] = tracks;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(env.path));
}
BENCHMARK(BM_OpenSequenceFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_SaveSequenceFile(benchmark::State& state)
{
    Environment& env = Env();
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
    while (CSequenceObject* track = pos ? env.song->GetNextObject(pos) : nullptr) {
        auto edit = std::make_unique<CEditTrack>();
        auto undo = std::make_unique<CUndoManager>();
        undo->Init(nullptr, 1);
        edit->Attach(track, std::move(undo));
        tracks.push_back(std::move(edit));
    }
    tagMidiStreamSettings midi;
    int errors = 0;
    for (auto _ : state) {
        CEventVerifier verifier(env.database.get());
        verifier.Init(nullptr, env.song->GetMasterTrack(), env.system, midi);
        errors = 0;
        for (auto& t : tracks) {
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
        texts.push_back(writer.FormatTrackText(track, nullptr));
    }
    for (auto _ : state) {
        CSequenceFileIO io = env.FileIO();
        for (const std::string& text : texts) {
            CxTypedFile file;
            file.Load(text.data(), text.size(), 0);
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
    const std::string path = (env.root / "bare.mid").string();
    int ok = 0;
    for (auto _ : state) {
        CxArdelMidiFile writer;
        writer.m_expressionDB = env.database->GetExpressionDB();
        ok = writer.SaveAsFormat1(path.c_str(), env.song.get(), nullptr);
    }
    state.counters["ok"] = ok;
}
BENCHMARK(BM_WriterWithoutTexts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
