// The ReWire device file of 16 rendered tracks of one minute at 44,100 Hz (16-bit stereo, as the
// tracks are rendered), written behind the wait dialog as the editor sends it to the device.
// Counters: mb = the audio copied, gap_ms = the longest time between two pumps of the dialog's
// events (the target is under 100), pumps = pumps per write. Runs offscreen in a temporary
// cache folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "editor/app/PlaybackManager.h"
#include "editor/app/ReWireSynthesisWaitDlg.h"
#include "bench/support/KeepFreedMemoryMain.h"
#include "platform/WaveOutDevices.h"

namespace {

constexpr int kTracks = 16;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 60 * kRate;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_rewire_link";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b) out[at + size_t(b)] = uint8_t(value >> (8 * b));
}

// A canonical WAVE file of the frames (16-bit stereo).
void WriteWave(const std::filesystem::path& path, uint32_t frames)
{
    const uint32_t data = frames * 4;
    std::vector<uint8_t> bytes(44 + size_t(data));
    std::copy_n("RIFF", 4, bytes.begin());
    PutLe(bytes, 4, 36 + data, 4);
    std::copy_n("WAVEfmt ", 8, bytes.begin() + 8);
    PutLe(bytes, 16, 16, 4);
    PutLe(bytes, 20, 1, 2);
    PutLe(bytes, 22, 2, 2);
    PutLe(bytes, 24, kRate, 4);
    PutLe(bytes, 28, kRate * 4, 4);
    PutLe(bytes, 32, 4, 2);
    PutLe(bytes, 34, 16, 2);
    std::copy_n("data", 4, bytes.begin() + 36);
    PutLe(bytes, 40, data, 4);
    for (size_t k = 44; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 31);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BM_DeviceFile16Tracks(benchmark::State& state)
{
    Application();
    char pattern[] = "/tmp/cxbench-rewire-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    {
        cx::WaveOutDevices devices;
        CPlaybackManager manager(devices);
        manager.SetDeviceFilePath(root / "cantorixwav");
        for (int i = 0; i < kTracks; ++i) {
            const auto path = root / ("track" + std::to_string(i) + ".wav");
            WriteWave(path, kFrames);
            auto* wave = new CTrackWave;
            wave->SetPlayMode(kPlayAfterSynthesis);
            wave->OpenTempFile(path.c_str());
            wave->SetSynthesized();
            manager.AddTrackWave(wave);
        }
        manager.SetOutputMode(2);
        double gap = 0;
        int pumps = 0;
        for (auto _ : state) {
            CSynthesisWaitDlg dialog;
            dialog.Setup(&manager);
            if (dialog.DoModal() != CSynthesisWaitDlg::kWritten) state.SkipWithError("the device file was not written");
            gap = std::max(gap, dialog.GetLongestGapMs());
            pumps = dialog.GetPumpCount();
        }
        state.counters["mb"] = double(kTracks) * kFrames * 4 / 1e6;
        state.counters["gap_ms"] = gap;
        state.counters["pumps"] = pumps;
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_DeviceFile16Tracks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
