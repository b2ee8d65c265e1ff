// Fuzz target: a WAVE file from elsewhere read into a chunk map and a wave buffer, then saved
// as a copy; the copy must read back with one format chunk and no cue points or lists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "seqlib/audio/ArdelAudio.h"

namespace {

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fuzz_audio_chunks." + std::to_string(::getpid()) + "." + name;
}

int Count(const CxArdelAudio& audio, uint32_t id)
{
    int n = 0;
    for (const CHUNK_INFO& c : audio.GetChunkMap()) {
        n += c.id == id;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = TempPath("in.wav");
    static const std::string copy = TempPath("copy.wav");
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CxArdelAudio audio;
        if (audio.Load(input)) {
            audio.GetNumSamples();
            CWaveBuffer buffer;
            if (audio.ReadWave(&buffer, 1, 0)) {
                buffer.SetModify(1);
                if (audio.SaveAs(copy, &buffer)) {
                    if (Count(audio, MakeFourCC("fmt ")) != 1 || Count(audio, MakeFourCC("cue ")) != 0 ||
                        Count(audio, MakeFourCC("LIST")) != 0) {
                        __builtin_trap();
                    }
                }
            }
        }
    }
    std::remove(input.c_str());
    std::remove(copy.c_str());
    return 0;
}
