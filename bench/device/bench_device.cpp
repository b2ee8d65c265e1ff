// The com port "CaEd": a command and its notice through the device at the host's 10 ms idle
// period, and how many messages a second the port carries from panel to device.
#include "device/Device.h"
#include "outside/rewire/ReWire.h"
#include "platform/BenchMachineRoot.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <time.h>

namespace {

// The machine root and the user's folders of one benchmark run.
struct BenchFolders {
    BenchFolders()
    {
        for (const char* name : {"XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            const auto folder = root.path / name;
            std::filesystem::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    cxbench::BenchMachineRoot root;
};

void BM_CommandRoundTripAtTheIdlePeriod(benchmark::State& state)
{
    BenchFolders folders;
    CDevice device;
    const RWOpenInfo info {sizeof(RWOpenInfo), 0, 44100};
    RWComHandle panel = 0;
    if (device.OpenDevice(&info) != 1 || RWPComConnect("CaEd", 5000, &panel) != RW_OK) {
        state.SkipWithError("no device");
        return;
    }
    std::atomic<bool> running {true};
    std::thread host([&] {
        while (running) {
            device.Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const uint8_t command[4] = {PANELMSG_GET_POSITION, 0, 0, 0};
    uint8_t notice[64];
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RWPComSend(panel, kCommandChannel, sizeof command, command);
        uint32_t size = 0;
        if (RWPComWait(panel, kNoticeChannel, 1000) != RW_OK ||
            RWPComRead(panel, kNoticeChannel, sizeof notice, &size, notice) != RW_OK) {
            state.SkipWithError("no notice");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worstMs;
    running = false;
    host.join();
    RWPComDisconnect(panel);
}
BENCHMARK(BM_CommandRoundTripAtTheIdlePeriod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PortMessagesPerSecond(benchmark::State& state)
{
    BenchFolders folders;
    const RWComChannelDesc channels[2] = {{12, 8192, 8192}, {12, 8192, 8192}};
    RWComHandle port = 0;
    RWComHandle panel = 0;
    if (RWDComCreateImp("Bnch", 2, channels, &port) != RW_OK || RWPComConnect("Bnch", 5000, &panel) != RW_OK) {
        state.SkipWithError("no port");
        return;
    }
    const auto size = uint32_t(state.range(0));
    std::vector<uint8_t> message(size, 7);
    std::vector<uint8_t> buffer(8192);
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        std::thread reader([&] {
            for (int got = 0; got < kBatch;) {
                uint32_t read = 0;
                if (RWDComReadImp(port, 1, uint32_t(buffer.size()), &read, buffer.data()) == RW_OK) {
                    ++got;
                } else {
                    std::this_thread::yield();
                }
            }
        });
        for (int sent = 0; sent < kBatch;) {
            sent += RWPComSend(panel, 1, size, message.data()) == RW_OK ? 1 : 0;
        }
        reader.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    RWPComDisconnect(panel);
    RWDComDestroyImp(port);
}
BENCHMARK(BM_PortMessagesPerSecond)->Arg(8)->Arg(1028)->Arg(8192)->Unit(benchmark::kMillisecond);

// A device file of tracks x seconds of 16-bit audio at 44,100 Hz (channels 2.. ), with the
// output mode record.
std::filesystem::path WriteDeviceFile(const std::filesystem::path& folder, uint32_t tracks, uint32_t seconds)
{
    const auto path = folder / "bench-device-file";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::vector<uint8_t> audio(size_t(44100) * seconds * 2);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = uint8_t(i * 31);
    }
    auto put = [&](uint32_t word) {
        const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        std::fwrite(bytes, 1, 4, file);
    };
    for (uint32_t t = 0; t < tracks; ++t) {
        put(2 + t);
        put(uint32_t(audio.size()));
        std::fwrite(audio.data(), 1, audio.size(), file);
    }
    put(300);
    put(4);
    put(2);
    std::fclose(file);
    return path;
}

// Reading the device file of 16 tracks of a minute into the channel files (target: 500 ms).
void BM_ReadDeviceFile16TracksOfAMinute(benchmark::State& state)
{
    BenchFolders folders;
    CDevice device;
    const RWOpenInfo info {sizeof(RWOpenInfo), 0, 44100};
    if (device.OpenDevice(&info) != 1 || device.Worker() == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    const auto path = WriteDeviceFile(folders.root.path, 16, 60);
    for (auto _ : state) {
        if (!device.Worker()->ReadDeviceFile(path.c_str())) {
            state.SkipWithError("not read");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadDeviceFile16TracksOfAMinute)->Unit(benchmark::kMillisecond)->Iterations(5);

// One audio period of 18 channels x 512 frames at 48,000 Hz while the host plays (target: under
// 10% of the 10.67 ms period, mean and worst).
void BM_DriveAudio18ChannelsOf512Frames(benchmark::State& state)
{
    BenchFolders folders;
    CDevice device;
    const RWOpenInfo info {sizeof(RWOpenInfo), 0, 48000};
    RWComHandle panel = 0;
    if (device.OpenDevice(&info) != 1 || RWPComConnect("CaEd", 5000, &panel) != RW_OK) {
        state.SkipWithError("no device");
        return;
    }
    const auto path = WriteDeviceFile(folders.root.path, 16, 60);
    device.Worker()->ReadDeviceFile(path.c_str());
    const uint8_t select[8] = {PANELMSG_SELECT_CHANNELS, 0, 0, 0, 0xFC, 0xFF, 0x03, 0};
    RWPComSend(panel, kCommandChannel, sizeof select, select);
    while (!device.IsChannelEnabled(17)) {
        device.Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto in = std::make_unique<RWDriveAudioInput>();
    std::memset(in.get(), 0, sizeof *in);
    std::vector<std::vector<float>> buffers(18, std::vector<float>(512));
    for (uint32_t c = 0; c < 18; ++c) {
        RWSetBit(in->channelBits, c);
        in->buffers[c] = buffers[c].data();
    }
    in->frameCount = 512;
    in->playing = 1;
    in->tempo = 120000;
    std::vector<RWEvent> events(8);
    RWDriveAudioOutput out {};
    out.events = events.data();
    out.eventCapacity = uint32_t(events.size());
    const double periodMs = 512.0 * 1000.0 / 48000.0;
    double worstMs = 0;
    double ticks = 0;
    // What a slow call met: page faults, the scheduler taking the thread away, or a wait of its
    // own (a lock or the disk) (this thread's counts around the call, outside the timed part).
    uint64_t slowCalls = 0;
    uint64_t slowWithFault = 0;
    uint64_t slowPreempted = 0;
    uint64_t slowWaited = 0;
    double worstFaults = 0;
    double worstCpuMs = 0;
    double worstSystemMs = 0;
    double worstPreemptions = 0;
    for (auto _ : state) {
        out.eventCount = 0;
        in->songPosition = uint32_t(ticks);
        rusage before {};
        ::getrusage(RUSAGE_THREAD, &before);
        timespec cpuBefore {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        const auto start = std::chrono::steady_clock::now();
        device.DriveAudio(in.get(), &out);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        timespec cpuAfter {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        const double cpuMs = double(cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
        rusage after {};
        ::getrusage(RUSAGE_THREAD, &after);
        const auto faults = double((after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt));
        const auto preemptions = double(after.ru_nivcsw - before.ru_nivcsw);
        const auto waits = double(after.ru_nvcsw - before.ru_nvcsw);
        if (ms > 1.0) {
            ++slowCalls;
            slowWithFault += faults > 0 ? 1 : 0;
            slowPreempted += preemptions > 0 ? 1 : 0;
            slowWaited += waits > 0 ? 1 : 0;
        }
        if (ms > worstMs) {
            worstCpuMs = cpuMs;
            worstSystemMs = double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e3 +
                            double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e3;
            worstFaults = faults;
            worstPreemptions = preemptions;
        }
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        ticks += 512.0 * 120000.0 / 1000.0 * 15360.0 / 60.0 / 48000.0;
        if (ticks > 15360.0 * 2 * 55) {
            ticks = 0;  // the minute of audio over: back to the top
        }
        if (state.iterations() % 64 == 0) {
            device.Idle();  // the host's idle call sends the queued notices; the panel reads them
            uint8_t notice[64];
            uint32_t size = 0;
            while (RWPComRead(panel, kNoticeChannel, sizeof notice, &size, notice) == RW_OK) {
            }
        }
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["worst_share_of_period"] = worstMs / periodMs;
    state.counters["calls_over_1ms"] = double(slowCalls);
    state.counters["over_1ms_with_page_fault"] = double(slowWithFault);
    state.counters["over_1ms_preempted"] = double(slowPreempted);
    state.counters["over_1ms_waited"] = double(slowWaited);
    state.counters["worst_page_faults"] = worstFaults;
    state.counters["worst_cpu_ms"] = worstCpuMs;  // the thread's own time in the worst call
    state.counters["worst_system_ms"] = worstSystemMs;  // of which in the kernel
    state.counters["worst_preemptions"] = worstPreemptions;
    RWPComDisconnect(panel);
}
BENCHMARK(BM_DriveAudio18ChannelsOf512Frames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The machine's own jitter, for reading the worst case above: the same amount of plain work as a
// period of the device (about 40 us of arithmetic), timed the same way, with the thread's CPU
// time of the worst one. A worst case here as long as the device's is the machine's, not the
// device's.
void BM_MachineJitterOf40usOfWork(benchmark::State& state)
{
    std::vector<float> buffer(18 * 512, 0.5f);
    double worstMs = 0;
    double worstCpuMs = 0;
    for (auto _ : state) {
        timespec cpuBefore {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 36; ++pass) {
            for (float& v : buffer) {
                v = v * 0.999f + 0.001f;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        timespec cpuAfter {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        if (ms > worstMs) {
            worstMs = ms;
            worstCpuMs = double(cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["worst_cpu_ms"] = worstCpuMs;
}
BENCHMARK(BM_MachineJitterOf40usOfWork)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
