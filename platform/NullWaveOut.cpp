#include "platform/NullWaveOut.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace cx {

namespace {
class NullStream : public WaveOutStream {
public:
    NullStream(WaveOut& sink, const WaveFormat& format) : m_sink(sink), m_format(format)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~NullStream() override { Stop(); }

    void Stop() override
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    static constexpr uint32_t kPeriodMs = 5;

    void Run()
    {
        const uint32_t start = GetTickCount();
        uint64_t consumed = 0;  // frames
        std::vector<uint8_t> scratch;
        while (!m_stop) {
            Sleep(kPeriodMs);
            // frames owed = elapsed ms x rate / 1000 (the tick count wraps; the difference does not)
            const uint64_t owed = uint64_t(GetTickCount() - start) * m_format.samplesPerSec / 1000;
            if (owed <= consumed) {
                continue;
            }
            // At most a second per render, so a jump of the clock never asks for a huge buffer.
            const uint64_t frames = std::min<uint64_t>(owed - consumed, m_format.samplesPerSec);
            scratch.resize(frames * m_format.BlockAlign());
            m_sink.Render(scratch.data(), static_cast<uint32_t>(scratch.size()));
            consumed += frames;
        }
    }

    WaveOut& m_sink;
    const WaveFormat m_format;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
}  // namespace

bool NullWaveOut::GetCaps(WaveOutCaps& caps) const
{
    caps.name = m_name;
    caps.channels = 2;
    return true;
}

WaveResult NullWaveOut::OpenStream(WaveOut& sink, const WaveFormat& format, std::unique_ptr<WaveOutStream>& stream)
{
    stream = std::make_unique<NullStream>(sink, format);
    return WaveResult::Ok;
}

}  // namespace cx
