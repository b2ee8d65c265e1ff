// A wave output device without sound: it consumes the blocks written to it at the rate of their
// format, on a thread of its own that follows the platform's millisecond clock, so that
// playback logic (done notices, positions, end of play) runs in real time where no sound card
// exists. Each open gets its own thread. Never fails to open a valid format.
#pragma once

#include <string>

#include "platform/WaveOut.h"

namespace cx {

class NullWaveOut : public WaveOutDevice {
public:
    static constexpr const char* kDefaultName = "Null Output (no sound card)";

    explicit NullWaveOut(std::string name = kDefaultName) : m_name(std::move(name)) {}
    bool GetCaps(WaveOutCaps& caps) const override;
    WaveResult OpenStream(WaveOut& sink, const WaveFormat& format,
                          std::unique_ptr<WaveOutStream>& stream) override;

private:
    std::string m_name;
};

}  // namespace cx
