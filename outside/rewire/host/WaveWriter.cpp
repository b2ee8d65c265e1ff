#include "outside/rewire/host/WaveWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The 44-byte header of a mono 32-bit float file holding dataBytes of samples.
std::vector<uint8_t> Header(uint32_t sampleRate, uint32_t dataBytes)
{
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Put32(h, 36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(h, 16);
    Put16(h, 3);               // IEEE float
    Put16(h, 1);               // mono
    Put32(h, sampleRate);
    Put32(h, sampleRate * 4);  // bytes per second
    Put16(h, 4);               // block align
    Put16(h, 32);              // bits per sample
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

void WaveWriter::WriteAt(uint64_t at, const float* samples, uint32_t count)
{
    if (m_file == nullptr || samples == nullptr || count == 0) {
        return;
    }
    if (at > m_samples) {
        // The transport jumped ahead: silence up to where it plays now.
        const std::vector<uint8_t> zeros(4096 * 4, 0);
        std::fseek(m_file, long(44 + m_samples * 4), SEEK_SET);
        for (uint64_t gap = at - m_samples; gap > 0;) {
            const size_t n = size_t(std::min<uint64_t>(gap, 4096));
            std::fwrite(zeros.data(), 4, n, m_file);
            gap -= n;
        }
    }
    m_bytes.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        Put32(m_bytes, bits);
    }
    std::fseek(m_file, long(44 + at * 4), SEEK_SET);
    const size_t written = std::fwrite(m_bytes.data(), 4, count, m_file);
    m_samples = std::max(m_samples, at + written);
}

void WaveWriter::Close()
{
    if (m_file == nullptr) {
        return;
    }
    // A file over 4 GB keeps the largest sizes a header can say.
    const uint64_t data = std::min<uint64_t>(m_samples * 4, 0xFFFFFFFFu - 36);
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
