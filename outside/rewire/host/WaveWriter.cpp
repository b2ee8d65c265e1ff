#include "outside/rewire/host/WaveWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rewire {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The 44-byte header of a mono 16-bit file holding dataBytes of samples.
std::vector<uint8_t> Header(uint32_t sampleRate, uint32_t dataBytes)
{
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Put32(h, 36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(h, 16);
    Put16(h, 1);               // PCM
    Put16(h, 1);               // mono
    Put32(h, sampleRate);
    Put32(h, sampleRate * 2);  // bytes per second
    Put16(h, 2);               // block align
    Put16(h, 16);              // bits per sample
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    Put32(h, dataBytes);
    return h;
}

}  // namespace

bool WaveWriter::Open(const std::filesystem::path& path, uint32_t sampleRate)
{
    Close();
    m_file = std::fopen(path.c_str(), "w+b");
    if (m_file == nullptr) {
        return false;
    }
    m_samples = 0;
    const auto header = Header(sampleRate, 0);
    // The rate is kept in the header written now; Close only patches the sizes.
    return std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
}

void WaveWriter::Append(const float* samples, uint32_t count)
{
    if (m_file == nullptr || samples == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        const float x = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        Put16(bytes, uint16_t(int16_t(std::lrint(x * 32767.0f))));
    }
    m_samples += std::fwrite(bytes.data(), 1, bytes.size(), m_file) / 2;
}

void WaveWriter::Close()
{
    if (m_file == nullptr) {
        return;
    }
    // A file over 4 GB keeps the largest sizes a header can say.
    const uint64_t data = std::min<uint64_t>(m_samples * 2, 0xFFFFFFFFu - 36);
    std::vector<uint8_t> sizes;
    Put32(sizes, uint32_t(36 + data));
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(sizes.data(), 1, 4, m_file);
    sizes.clear();
    Put32(sizes, uint32_t(data));
    std::fseek(m_file, 40, SEEK_SET);
    std::fwrite(sizes.data(), 1, 4, m_file);
    std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace rewire
