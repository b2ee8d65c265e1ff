// What the tests that drive the command-line host and the device in another process share:
// waiting for a device notice on the panel's side of the com port, and reading the host's
// transport position. Test threads only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outside/rewire/ReWire.h"
#include "support/PeerProcess.h"

namespace cxtest {

// Waits for a notice of that id on the channel, passing over the others.
inline bool WaitDeviceNotice(RWComHandle panel, uint32_t channel, uint32_t id, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (RWPComWait(panel, channel, 100) != RW_OK) {
            continue;
        }
        uint8_t buffer[64];
        uint32_t size = 0;
        RWPComRead(panel, channel, sizeof buffer, &size, buffer);
        if (size >= 4 && (uint32_t(buffer[0]) | (uint32_t(buffer[1]) << 8)) == id) {
            return true;
        }
    }
    return false;
}

// The host's transport sample position ("status" answered amid event lines); the event lines
// read on the way are kept in events when given.
inline uint64_t HostSample(PeerProcess& host, std::vector<std::string>* events = nullptr)
{
    host.WriteLine("status");
    for (std::string line; !(line = host.ReadLine()).empty();) {
        if (line.rfind("status ", 0) == 0) {
            return std::stoull(line.substr(line.find(" sample ") + 8));
        }
        if (events != nullptr && line.rfind("event ", 0) == 0) {
            events->push_back(line);
        }
    }
    return 0;
}

// Sends a command and returns its answer, the line that starts with the command's word, passing
// over the event lines the host prints meanwhile; "" on time-out.
inline std::string AskHost(PeerProcess& host, const std::string& command)
{
    host.WriteLine(command);
    const std::string word = command.substr(0, command.find(' '));
    for (std::string line; !(line = host.ReadLine()).empty();) {
        if (line.rfind(word, 0) == 0) {
            return line;
        }
    }
    return "";
}

// The samples of a channel file the host wrote (32-bit float WAVE, 44-byte header).
inline std::vector<float> ReadFloatWave(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> samples;
    if (b.size() < 44 || b[20] != 3 || b[34] != 32) {
        ADD_FAILURE() << path << " is not a 32-bit float WAVE file";
        return samples;
    }
    samples.resize((b.size() - 44) / 4);
    std::memcpy(samples.data(), b.data() + 44, samples.size() * 4);
    return samples;
}

}  // namespace cxtest
