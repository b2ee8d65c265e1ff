// The device singing four live tracks in real time: this program is the host. Its audio thread
// calls the device every period of 512 frames at 44,100 Hz on the wall clock for 60 s, its idle
// thread every 10 ms, and it counts the periods after the PlayWait lead in which a live channel
// was not filled whole (the synthesis fell behind: the device's count of short reads) or the call
// ended after the period's deadline.
// The four tracks are the demo song's two verses twice over; the synthetic singers are installed
// in the benchmark's own machine root.
#include "bench/singer/InstalledSinger.h"
#include "device/Device.h"
#include "device/SynthController.h"
#include "outside/rewire/ReWire.h"
#include "platform/MessageBox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 512;
constexpr uint32_t kPlayWait = 1000;  // ms
constexpr uint32_t kLiveMask = 0xF;   // tracks 0..3: channels 2..5
constexpr double kRunSeconds = 60.0;

void Put(Bytes& bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(word >> (8 * i)));
    }
}

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The demo sequence with its singing tracks (every chunk after the master track's) twice over.
Bytes FourTrackSequence(const Bytes& image)
{
    if (image.size() < 14 || std::memcmp(image.data(), "MThd", 4) != 0) {
        return {};
    }
    std::vector<Bytes> chunks;
    for (size_t at = 8 + Big32(&image[4]); at + 8 <= image.size();) {
        const size_t end = at + 8 + Big32(&image[at + 4]);
        if (end > image.size()) {
            return {};
        }
        chunks.emplace_back(image.begin() + long(at), image.begin() + long(end));
        at = end;
    }
    if (chunks.size() != 3) {
        return {};
    }
    Bytes out(image.begin(), image.begin() + 14);
    out[10] = 0;
    out[11] = 5;
    for (const Bytes* chunk : {&chunks[0], &chunks[1], &chunks[2], &chunks[1], &chunks[2]}) {
        out.insert(out.end(), chunk->begin(), chunk->end());
    }
    return out;
}

Bytes Command(uint32_t id, std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    Put(bytes, id);
    for (uint32_t word : words) {
        Put(bytes, word);
    }
    return bytes;
}

bool Send(RWComHandle panel, const Bytes& message)
{
    return RWPComSend(panel, kCommandChannel, uint32_t(message.size()), message.data()) == RW_OK;
}

// Runs the idle call until a notice of that id arrives at the panel.
bool IdleUntil(CDevice& device, RWComHandle panel, uint32_t id, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        device.Idle();
        uint8_t notice[8192];
        uint32_t size = 0;
        while (RWPComRead(panel, kNoticeChannel, sizeof notice, &size, notice) == RW_OK) {
            if (size >= 4 && (uint32_t(notice[0]) | (uint32_t(notice[1]) << 8)) == id) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void BM_FourLiveTracksInRealTimeFor60s(benchmark::State& state)
{
    const cxbench::InstalledSinger& singer = cxbench::Singer();
    if (!singer.ok()) {
        state.SkipWithError(singer.error.c_str());
        return;
    }
    for (const char* name : {"XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
        const auto folder = singer.root.path / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    std::ifstream in(CX_DEMO_SEQUENCE, std::ios::binary);
    const Bytes original {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Bytes sequence = FourTrackSequence(original);
    if (sequence.empty()) {
        state.SkipWithError("the demo sequence is not the three-chunk file expected");
        return;
    }
    // The device file: channels mode and the sequence with the four tracks live.
    Bytes file;
    for (uint32_t word : {300u, 4u, 2u, 200u, uint32_t(8 + sequence.size()), kLiveMask, uint32_t(sequence.size())}) {
        Put(file, word);
    }
    file.insert(file.end(), sequence.begin(), sequence.end());
    const auto filePath = singer.root.path / "device-file";
    std::ofstream(filePath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    // Messages of the device's readers are printed, not shown.
    cx::SetMessageBoxHandler([](const std::string& text, const std::string&, uint32_t) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return cx::IDOK;
    });
    CDevice device;
    const RWOpenInfo info {sizeof(RWOpenInfo), 0, kRate};
    RWComHandle panel = 0;
    if (device.OpenDevice(&info) != 1 || RWPComConnect("CaEd", 5000, &panel) != RW_OK) {
        state.SkipWithError("no device");
        return;
    }
    Send(panel, Command(PANELMSG_PLAY_MODE, {kPlayWait, 200, 0, 0, 2000, 0, 0, 0, 100, 0}));
    Send(panel, Command(PANELMSG_SELECT_CHANNELS, {kLiveMask << 2}));
    Send(panel, Command(PANELMSG_SEND_END, {}));
    Bytes path = Command(PANELMSG_DEVICE_FILE, {});
    const std::string text = filePath.string();
    path.insert(path.end(), text.begin(), text.end());
    path.push_back(0);
    Send(panel, path);
    if (!IdleUntil(device, panel, DEVMSG_DEVICE_FILE_LOADED, 60000)) {
        state.SkipWithError("the device file was not loaded");
        return;
    }

    auto input = std::make_unique<RWDriveAudioInput>();
    std::memset(input.get(), 0, sizeof *input);
    input->size = sizeof *input;
    std::vector<std::vector<float>> buffers(18, std::vector<float>(kFrames));
    for (uint32_t c = 2; c < 6; ++c) {
        RWSetBit(input->channelBits, c);
        input->buffers[c] = buffers[c].data();
    }
    input->frameCount = kFrames;
    input->tempo = 120000;
    input->playing = 0;  // until the device asks the host to play
    std::vector<RWEvent> events(8);
    RWDriveAudioOutput output {};
    output.size = sizeof output;
    output.events = events.data();
    output.eventCapacity = uint32_t(events.size());

    std::atomic<bool> running {true};
    std::thread idle([&] {
        uint8_t notice[8192];
        uint32_t size = 0;
        while (running) {
            device.Idle();
            while (RWPComRead(panel, kNoticeChannel, sizeof notice, &size, notice) == RW_OK) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    CSynthController* synth = device.Worker() != nullptr ? device.Worker()->Synthesis() : nullptr;
    if (synth == nullptr) {
        running = false;
        idle.join();
        state.SkipWithError("no synthesis");
        return;
    }
    // The editor's play from the top of the song.
    Send(panel, Command(PANELMSG_SET_POSITION, {0}));
    Send(panel, Command(PANELMSG_START, {}));
    const double periodMs = kFrames * 1000.0 / kRate;
    const auto periods = uint64_t(kRunSeconds * kRate / kFrames);
    uint64_t sample = 0;
    int64_t leadPeriods = -1;
    int64_t playPeriod = -1;
    uint64_t missed = 0;
    uint64_t lateCalls = 0;
    uint64_t hostLate = 0;
    uint64_t counted = 0;
    double firstMissS = 0.0;
    double lastMissS = 0.0;
    double worstMs = 0.0;
    for (auto _ : state) {
        auto next = Clock::now();
        for (uint64_t p = 0; p < periods; ++p) {
            // 120 beats a minute: 15360 ticks a beat.
            input->songPosition = uint32_t(std::llround(double(sample) * 15360.0 * 2.0 / kRate));
            output.eventCount = 0;
            const uint64_t readsBefore = synth->Reads();
            const uint64_t shortBefore = synth->ShortReads();
            const auto start = Clock::now();
            device.DriveAudio(input.get(), &output);
            const auto done = Clock::now();
            const double ms = std::chrono::duration<double, std::milli>(done - start).count();
            worstMs = std::max(worstMs, ms);
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(periodMs));
            // The lead runs from the host's play to the first period that reads the synthesis.
            if (synth->Reads() != readsBefore) {
                if (leadPeriods < 0) {
                    leadPeriods = int64_t(p) - playPeriod;
                }
                ++counted;
                if (synth->ShortReads() != shortBefore) {
                    ++missed;
                    lastMissS = double(p) * periodMs / 1000.0;
                    firstMissS = firstMissS > 0.0 ? firstMissS : lastMissS;
                }
            }
            // A call longer than its period is the device's; a period that ends late because this
            // thread woke late (a loaded machine) is the host's.
            lateCalls += leadPeriods >= 0 && ms > periodMs ? 1 : 0;
            hostLate += leadPeriods >= 0 && done > next ? 1 : 0;
            sample += input->playing != 0 ? kFrames : 0;
            // The host follows the device's requests.
            for (uint32_t e = 0; e < output.eventCount; ++e) {
                if (events[e].type == RW_EVENT_LOCATE) {
                    sample = uint64_t(double(events[e].position) * kRate / (15360.0 * 2.0));
                } else if (events[e].type == RW_EVENT_PLAY) {
                    playPeriod = playPeriod < 0 ? int64_t(p) + 1 : playPeriod;
                    input->playing = 1;
                } else if (events[e].type == RW_EVENT_STOP) {
                    input->playing = 0;
                }
            }
            std::this_thread::sleep_until(next);
        }
        state.SetIterationTime(kRunSeconds);
    }
    running = false;
    idle.join();
    state.counters["lead_ms"] = double(leadPeriods) * periodMs;
    state.counters["first_miss_s"] = firstMissS;
    state.counters["last_miss_s"] = lastMissS;
    state.counters["periods_after_lead"] = double(counted);
    state.counters["missed_periods"] = double(missed);
    state.counters["late_calls"] = double(lateCalls);
    state.counters["host_late_periods"] = double(hostLate);
    state.counters["worst_call_ms"] = worstMs;
    state.counters["period_ms"] = periodMs;
    if (leadPeriods < 0) {
        state.SkipWithError("the synthesis was never read");
    }
    RWPComDisconnect(panel);
    device.CloseDevice();
}
BENCHMARK(BM_FourLiveTracksInRealTimeFor60s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
