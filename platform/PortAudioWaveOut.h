// The machine's sound cards: PortAudio's output devices, each offered under PortAudio's own
// device name. The library is initialised once per process, at the first enumeration; where it
// cannot be (no sound system), there are no devices. A stream pulls the blocks on PortAudio's
// callback thread and plays silence while none is pending or while paused. Open failures map to
// WaveResult codes (a format the card refuses is BadFormat, a busy card Allocated).
#pragma once

#include <memory>
#include <vector>

#include "platform/WaveOut.h"

namespace cx {

class PortAudioWaveOut : public WaveOutDevice {
public:
    static std::vector<std::shared_ptr<WaveOutDevice>> Enumerate();

    explicit PortAudioWaveOut(int deviceIndex) : m_index(deviceIndex) {}
    bool GetCaps(WaveOutCaps& caps) const override;
    WaveResult OpenStream(WaveOut& sink, const WaveFormat& format,
                          std::unique_ptr<WaveOutStream>& stream) override;

private:
    int m_index;
};

}  // namespace cx
