// The wave output devices a program can choose from, by index (in device order) or by name
// (compared without regard to case). System() is the machine's set: its PortAudio output
// devices, or, where there is none, one null device that consumes samples in real time, so that
// playback runs on a server too. Tests build a set of their own (a capture device, a null
// device) and hand it to the code under test. Any thread may call; Add while others enumerate is
// not supported.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WaveOut.h"

namespace cx {

class WaveOutDevices {
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    // The machine's devices, enumerated once per process.
    static WaveOutDevices& System();

    void Add(std::shared_ptr<WaveOutDevice> device) { m_devices.push_back(std::move(device)); }
    uint32_t GetNumDevs() const { return static_cast<uint32_t>(m_devices.size()); }
    WaveResult GetDevCaps(uint32_t index, WaveOutCaps& caps) const;
    // The names of the devices whose capabilities can be read, in device order.
    std::vector<std::string> Names() const;
    // The first device (with readable capabilities) whose name matches; kNotFound when none.
    uint32_t Find(std::string_view name) const;
    WaveResult Open(uint32_t index, const WaveFormat& format, PostTarget* callback,
                    std::unique_ptr<WaveOut>& out) const;

private:
    std::vector<std::shared_ptr<WaveOutDevice>> m_devices;
};

}  // namespace cx
