// A mono WAVE file of 32-bit floats written as a host records a channel: sample n of the file is
// the host's sample n of its transport, so a period is written where the transport was (a jump
// forward leaves silence between, a jump back writes over what was there). The floats are kept
// as the device gave them; the header's sizes are set when the file is closed.
// One thread uses an object; a file that cannot be written is told by Open's result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace rewire {

class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter() { Close(); }
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool Open(const std::filesystem::path& path, uint32_t sampleRate);
    // count samples from sample position at.
    void WriteAt(uint64_t at, const float* samples, uint32_t count);
    void Append(const float* samples, uint32_t count) { WriteAt(m_samples, samples, count); }
    void Close();
    // The file's length in samples (the end of the furthest write).
    uint64_t SampleCount() const { return m_samples; }

private:
    std::FILE* m_file = nullptr;
    uint64_t m_samples = 0;
    std::vector<uint8_t> m_bytes;
};

}  // namespace rewire
