// Fuzz target: a file opened as a rendered track and played through to the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "seqlib/audio/WaveFile.h"

// Each input goes to a temporary file because CWaveFile reads from a path. The loop stops after
// 100000 reads, which bounds the time spent on inputs that report a very long track.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The path is built once. It includes the process id, so parallel fuzzing processes each write
    // their own file.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/fuzz_wave_reader." + std::to_string(::getpid()) + ".wav";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CWaveFile w(256);
        if (w.Open(path)) {
            // The play range is the whole track as the file reports it, and playback starts from
            // sample zero.
            w.SetPlayDuration(0, w.GetTotalSamples());
            w.SeekPlayPointer(0, 0);
            float l, r;
            for (int i = 0; i < 100000 && w.ReadSampleForPlay(l, r, 0); ++i) {
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
