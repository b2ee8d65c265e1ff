// The com port "CaEd": a command and its notice through the device at the host's 10 ms idle
// period, and how many messages a second the port carries from panel to device.
#include "device/Device.h"
#include "outside/rewire/ReWire.h"
#include "platform/BenchMachineRoot.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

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

}  // namespace
