// Long songs cost what short ones cost. The demo song's two verses (tests/support/PhraseSong.h),
// each on a track of its own and sung over and over to a given length, written as a Standard
// MIDI File, read, converted and encoded as cxrender does, and sung by the synthesis driver with
// the synthetic singers installed at real size:
// - LongSongOffline/<seconds>: the tracks rendered to WAVE files one after another, as cxrender
//   does;
// - LongSongLive/<seconds>: the tracks played with live synthesis through the driver's threads,
//   on a device that plays each block as soon as it is written, so that the song lasts what its
//   synthesis costs rather than its length.
// Counters: ms_per_s = wall ms per second of the song (1000 is real time; offline from the first
// track's first step to the last track's last, live from the start of play to its end; the
// 10-minute song's within 1.2x of the 30-second one's), first_min_ms_per_s and last_min_ms_per_s
// = the same over the first and the last whole minute (offline: of the first track alone),
// headroom = 1 - last_min_ms_per_s / 1000 (the share of real time still free at the song's end),
// load = the machine's 1-minute load average.
// The songs last 30 s, 2.5 min and 10 min, and 30 min live, with CANTORIX_BENCH_LONG_SONGS=1;
// otherwise one verse (a short run that shows the benchmark works).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/singer/InstalledSinger.h"
#include "bench/support/LoadAverage.h"
#include "platform/WaveOut.h"
#include "platform/WaveOutDevices.h"
#include "tests/support/PhraseSong.h"
#include "tools/cxrender/SongRenderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;

bool LongSongs()
{
    const char* env = std::getenv("CANTORIX_BENCH_LONG_SONGS");
    return env != nullptr && std::string(env) == "1";
}

// Wall-clock seconds at which each whole minute of audio was done.
// Any thread may mark; the owner reports once the song is done.
class MinuteMarks {
public:
    void Start()
    {
        const std::lock_guard lock(m_mutex);
        m_marks.clear();
        m_start = Clock::now();
    }
    void Done(uint64_t samples)
    {
        const std::lock_guard lock(m_mutex);
        while (samples >= (m_marks.size() + 1) * 60 * uint64_t(kRate))
            m_marks.push_back(std::chrono::duration<double>(Clock::now() - m_start).count());
    }
    // ms of wall time per second of audio over the whole song, its first and its last minute.
    void Report(benchmark::State& state, double seconds, double audioSeconds)
    {
        const std::lock_guard lock(m_mutex);
        state.counters["ms_per_s"] = 1000.0 * seconds / audioSeconds;
        if (m_marks.size() >= 2) {
            const double first = m_marks.front(), last = m_marks.back() - m_marks[m_marks.size() - 2];
            state.counters["first_min_ms_per_s"] = 1000.0 * first / 60.0;
            state.counters["last_min_ms_per_s"] = 1000.0 * last / 60.0;
            state.counters["headroom"] = 1.0 - last / 60.0;
        }
        state.counters["load"] = cxbench::LoadAverage();
    }

private:
    std::mutex m_mutex;
    Clock::time_point m_start;
    std::vector<double> m_marks;
};

// A device that plays every block as soon as it is written, marking the minutes it played.
class EagerWaveOut : public cx::WaveOutDevice {
public:
    explicit EagerWaveOut(MinuteMarks& marks) : m_marks(marks) {}
    bool GetCaps(cx::WaveOutCaps& caps) const override
    {
        caps.name = "Eager";
        caps.channels = 2;
        return true;
    }
    cx::WaveResult OpenStream(cx::WaveOut& sink, const cx::WaveFormat& format,
                              std::unique_ptr<cx::WaveOutStream>& stream) override
    {
        stream = std::make_unique<Stream>(sink, format, m_marks);
        return cx::WaveResult::Ok;
    }

private:
    class Stream : public cx::WaveOutStream {
    public:
        Stream(cx::WaveOut& sink, const cx::WaveFormat& format, MinuteMarks& marks)
            : m_sink(sink), m_format(format), m_marks(marks), m_thread([this] { Run(); })
        {
        }
        ~Stream() override { Stop(); }
        void Stop() override
        {
            m_stop = true;
            if (m_thread.joinable())
                m_thread.join();
        }

    private:
        void Run()
        {
            std::vector<uint8_t> scratch(m_format.samplesPerSec / 10 * m_format.BlockAlign());
            uint64_t frames = 0;
            while (!m_stop) {
                const uint64_t pending = m_sink.PendingBytes();
                if (pending == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                const uint32_t bytes = uint32_t(std::min<uint64_t>(pending, scratch.size()));
                frames += m_sink.Render(scratch.data(), bytes) / m_format.BlockAlign();
                m_marks.Done(frames);
            }
        }

        cx::WaveOut& m_sink;
        const cx::WaveFormat m_format;
        MinuteMarks& m_marks;
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
    };

    MinuteMarks& m_marks;
};

// The song of `seconds` (its notes that start before then), as a file in the benchmark's machine
// root.
fs::path SongFile(double seconds)
{
    int verses = 1;
    while (cxtest::PhraseSong::DemoVerses(0, verses).EndMs() < seconds * 1000.0)
        ++verses;
    std::vector<cxtest::PhraseSong> songs = {cxtest::PhraseSong::DemoVerses(0, verses),
                                             cxtest::PhraseSong::DemoVerses(1, verses)};
    for (cxtest::PhraseSong& song : songs)
        std::erase_if(song.notes, [&](const cxtest::PhraseNote& n) { return song.Ms(n.startBeat) >= seconds * 1000.0; });
    const std::vector<uint8_t> bytes = cxtest::PhraseSong::Smf(songs);
    const fs::path path = cxbench::Singer().root.path / ("song-" + std::to_string(int(seconds)) + ".mid");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

bool Ready(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return false;
    }
    return true;
}

void LongSongOffline(benchmark::State& state)
{
    if (!Ready(state))
        return;
    cx::render::SongRenderer renderer;
    if (!renderer.Load(SongFile(double(state.range(0))))) {
        state.SkipWithError(renderer.Error().c_str());
        return;
    }
    const fs::path out = cxbench::Singer().root.path / "offline";
    MinuteMarks marks;
    double seconds = 0.0;
    for (auto _ : state) {
        // The tracks' synthesis, from the first step to the last (not the engine's start or the
        // mixdown); the minutes are marked along the first track. Tracks may report from threads
        // of their own.
        Clock::time_point first, last;
        bool started = false;
        std::mutex progress;
        const bool ok = renderer.Render(out, kRate, [&](int track, uint64_t done, uint64_t) {
            if (track < 0)
                return true;
            const std::lock_guard lock(progress);
            if (!started) {
                started = true;
                marks.Start();
                first = Clock::now();
            }
            if (track == 0)
                marks.Done(done);
            last = Clock::now();
            return true;
        });
        seconds = std::chrono::duration<double>(last - first).count();
        if (!ok) {
            state.SkipWithError(renderer.Error().c_str());
            return;
        }
    }
    marks.Report(state, seconds, double(renderer.Tracks()[0].samples) / kRate);
    fs::remove_all(out);
}

void LongSongLive(benchmark::State& state)
{
    if (!Ready(state))
        return;
    MinuteMarks marks;
    cx::WaveOutDevices devices;
    devices.Add(std::make_shared<EagerWaveOut>(marks));
    cx::render::SongRenderer renderer(&devices);
    if (!renderer.Load(SongFile(double(state.range(0))))) {
        state.SkipWithError(renderer.Error().c_str());
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        marks.Start();
        const auto start = Clock::now();
        const bool ok = renderer.Play("Eager", kRate);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            state.SkipWithError(renderer.Error().c_str());
            return;
        }
    }
    marks.Report(state, seconds, renderer.LengthMs() / 1000.0);
}

void Lengths(benchmark::internal::Benchmark* b, bool live)
{
    const std::vector<int64_t> lengths =
        LongSongs() ? std::vector<int64_t>{30, 150, 600} : std::vector<int64_t>{10};
    for (int64_t seconds : lengths)
        b->Arg(seconds);
    if (live && LongSongs())
        b->Arg(1800);
}
void OfflineLengths(benchmark::internal::Benchmark* b) { Lengths(b, false); }
void LiveLengths(benchmark::internal::Benchmark* b) { Lengths(b, true); }

BENCHMARK(LongSongOffline)->Apply(OfflineLengths)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(LongSongLive)->Apply(LiveLengths)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
