// A mono 16-bit PCM WAVE file written as a host records a channel: samples are appended as
// they come (floats, clipped to -1..1) and the header's sizes are set when the file is closed.
// One thread uses an object; a file that cannot be written is told by Open's result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace rewire {

class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter() { Close(); }
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool Open(const std::filesystem::path& path, uint32_t sampleRate);
    void Append(const float* samples, uint32_t count);
    void Close();
    uint64_t SampleCount() const { return m_samples; }

private:
    std::FILE* m_file = nullptr;
    uint64_t m_samples = 0;
};

}  // namespace rewire
